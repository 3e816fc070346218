#include "view/dialog/file_chooser.h"

#include <QFileDialog>

#include <utility>

namespace zerlin {

namespace {

FileChooser::Answer& InstalledAnswer() {
    static FileChooser::Answer answer;
    return answer;
}

FileChooser::SaveAnswer& InstalledSaveAnswer() {
    static FileChooser::SaveAnswer answer;
    return answer;
}

}  // namespace

QString FileChooser::OpenFile(QWidget* parent, const QString& title, const QString& folder, const QString& filter) {
    if (const Answer& answer = InstalledAnswer()) {
        return answer(parent, title, folder, filter);
    }
    return QFileDialog::getOpenFileName(parent, title, folder, filter);
}

void FileChooser::SetAnswer(Answer answer) { InstalledAnswer() = std::move(answer); }

QString FileChooser::SaveFile(QWidget* parent, const QString& caption, const QString& folder, const QString& filter,
                              const QString& default_suffix) {
    if (const SaveAnswer& answer = InstalledSaveAnswer()) {
        return answer(parent, caption, folder, filter);
    }
    QFileDialog dialog(parent, caption, folder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(default_suffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().constFirst();
}

void FileChooser::SetSaveAnswer(SaveAnswer answer) { InstalledSaveAnswer() = std::move(answer); }

}  // namespace zerlin
