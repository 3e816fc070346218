/*
 * Asks for a file or folder path with a QFileDialog and returns an empty string when the user
 * cancels. Opening and saving first look for an installed answer function, kept in one static for
 * each of the two, and call it in place of the dialog; choosing a folder goes straight to the
 * dialog. The dialogs run here pass through LocalizeColumns, which puts a proxy model over the
 * file list to reword two of its columns.
 */
#include "view/dialog/file_chooser.h"

#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>

#include <utility>

namespace zerlin {

namespace {

// Created at first use and empty until SetAnswer fills it. It lasts as long as the process, so an
// answer stays in force until it is replaced.
FileChooser::Answer& InstalledAnswer() {
    static FileChooser::Answer answer;
    return answer;
}

FileChooser::SaveAnswer& InstalledSaveAnswer() {
    static FileChooser::SaveAnswer answer;
    return answer;
}

/// The file list's type and date columns in Chinese; everything else as the file model has it.
class ChineseFileColumns final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    // Column numbers follow QFileSystemModel, where 2 is the type and 3 the date. A folder in
    // column 2 gives 文件夹, while a plain file there falls through to the base class. Roles other
    // than the display text still come from the source.
    QVariant data(const QModelIndex& index, int role) const override {
        constexpr int kTypeColumn = 2;
        constexpr int kDateColumn = 3;
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role == Qt::DisplayRole && files != nullptr &&
            (index.column() == kTypeColumn || index.column() == kDateColumn)) {
            // The file model understands just its own indexes, so the proxy's index is translated
            // before lastModified or isDir gets it.
            const QModelIndex source = mapToSource(index);
            if (index.column() == kDateColumn) {
                return QLocale(QLocale::Chinese, QLocale::China)
                    .toString(files->lastModified(source), QLocale::ShortFormat);
            }
            if (files->isDir(source)) {
                return QFileDialog::tr("文件夹");
            }
        }
        return QIdentityProxyModel::data(index, role);
    }
};

}  // namespace

void FileChooser::LocalizeColumns(QFileDialog* dialog) {
    if (dialog != nullptr) {
        dialog->setProxyModel(new ChineseFileColumns(dialog));
    }
}

QString FileChooser::StartFolder(const QString& stored, QStandardPaths::StandardLocation fallback) {
    // The empty path is ruled out first because QDir reads it as the current directory, which
    // would pass the exists() test.
    if (!stored.isEmpty() && QDir(stored).exists()) {
        return stored;
    }
    const QString standard = QStandardPaths::writableLocation(fallback);
    if (!standard.isEmpty() && QDir(standard).exists()) {
        return standard;
    }
    return QDir::homePath();
}

QString FileChooser::OpenFile(QWidget* parent, const QString& title, const QString& folder, const QString& filter) {
    if (const Answer& answer = InstalledAnswer()) {
        return answer(parent, title, folder, filter);
    }
    QFileDialog dialog(parent, title, folder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    LocalizeColumns(&dialog);
    // The list is tested too, because constFirst() needs at least one element.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().constFirst();
}

void FileChooser::SetAnswer(Answer answer) { InstalledAnswer() = std::move(answer); }

QString FileChooser::SaveFile(QWidget* parent, const QString& caption, const QString& folder, const QString& filter,
                              const QString& default_suffix) {
    if (const SaveAnswer& answer = InstalledSaveAnswer()) {
        return answer(parent, caption, folder, filter);
    }
    QFileDialog dialog(parent, caption, folder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // With the suffix `mid`, a typed `song` becomes `song.mid`, and a name that already has a
    // suffix keeps it. An installed answer is not given the suffix; its path is returned as it is.
    dialog.setDefaultSuffix(default_suffix);
    LocalizeColumns(&dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().constFirst();
}

void FileChooser::SetSaveAnswer(SaveAnswer answer) { InstalledSaveAnswer() = std::move(answer); }

QString FileChooser::ChooseFolder(QWidget* parent, const QString& caption, const QString& start) {
    QFileDialog dialog(parent, caption, start);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    LocalizeColumns(&dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().constFirst();
}

}  // namespace zerlin
