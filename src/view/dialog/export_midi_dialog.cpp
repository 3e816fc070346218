/*
 * Shows a small modal form for a MIDI export and hands the chosen name and folder on through
 * postSettingResult; the export itself is not done here. The constructor builds the widgets, then
 * fills them from the stored folder and the default name. From then on the widgets hold the
 * choices: ChooseFolder changes the folder label, and onPost reads both fields back, checks them,
 * asks before an overwrite, closes the dialog, stores the folder and emits. Modal questions go
 * through replaceable hooks, so tests can run the same path without real dialogs.
 */
#include "view/dialog/export_midi_dialog.h"

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <tuple>
#include <utility>

#include "interchange/audio_export_flow.h"
#include "models/model_provider.h"
#include "view/dialog/common_confirm_dialog.h"
#include "view/dialog/dialog_look.h"
#include "view/dialog/file_chooser.h"
#include "view/theme/palette.h"
#include "view/widget/rendered_icon.h"
#include "view/widget/zl_toast.h"
#include "models/local_provider.h"

namespace zerlin {

namespace {

// Read in the constructor and written in onPost, so both must use the same key or the remembered
// folder is lost.
constexpr char kFolderKey[] = "preferences_export_midi_path";
// Counts the name alone: the ".mid" that onPost appends comes on top.
constexpr int kNameLength = 20;

// The selectors match object names, many of them set through Named in BuildForm, so renaming a
// widget there silently drops its styling.
constexpr char kExportMidiStyle[] =
    "QLabel#label{color:" THEME_TEXT ";font-size:12px;background-color:" THEME_HEAD_BAR ";border-top-left-radius:4px;"
    "border-top-right-radius:4px;}"
    "QWidget#widget{background-color:" THEME_PANEL ";border-bottom-left-radius:4px;border-bottom-right-radius:4px;}"
    "QLabel#label_2,QLabel#label_4{color:" THEME_TEXT_SECONDARY ";font-size:12px;}"
    "QLineEdit#file_name_edit{background-color:" THEME_HEAD_BAR ";border:none;border-radius:4px;color:white;font-size:10px;"
    "padding-left:4px;}"
    "QWidget#widget_9{background-color:" THEME_HEAD_BAR ";border-radius:4px;}"
    "QLabel#file_path_label{color:white;font-size:10px;}"
    "QPushButton#file_save_bt{border:none;background:transparent;}"
    "QPushButton#cancel_bt,QPushButton#post_bt{color:white;font-size:10px;border-radius:4px;}"
    "QPushButton#cancel_bt{background-color:" THEME_BUTTON_SECONDARY ";}"
    "QPushButton#post_bt{background-color:" THEME_ACCENT ";}";

using dialog_look::Named;

// One set of hooks shared by every instance, created on first use. It is returned by reference so
// that the setter can replace it in place.
ExportMidiDialog::ModalSeams& MidiSeams() {
    static ExportMidiDialog::ModalSeams seams;
    return seams;
}

// Qt returns an empty string when it cannot determine the location; onPost then refuses to go on
// until a folder is chosen.
QString DesktopFolder() { return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation); }

}  // namespace

// Replaces both hooks together; passing a default-constructed value brings the real dialogs back.
void ExportMidiDialog::SetModalSeamsForTest(ModalSeams seams) { MidiSeams() = std::move(seams); }

// BuildForm has to come first, because the icon, the connections and the initial texts all use
// widgets it creates.
ExportMidiDialog::ExportMidiDialog(QWidget* parent) : QDialog(parent) {
    BuildForm();
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    // Lets the rounded corners of the title and body show what lies behind instead of a filled
    // rectangle.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    file_save_bt_->setIcon(QIcon(RenderedIcon(QStringLiteral(":/img/tips/open_file"), QSize(14, 14),
                                              devicePixelRatioF())));
    file_save_bt_->setIconSize(QSize(14, 14));

    connect(file_save_bt_, &QPushButton::clicked, this, &ExportMidiDialog::ChooseFolder);
    connect(post_bt_, &QPushButton::clicked, this, &ExportMidiDialog::onPost);
    connect(cancel_bt_, &QPushButton::clicked, this, &ExportMidiDialog::onCancel);

    // A folder that went away since the last export shows the desktop; the setting stays until
    // the next confirmed export.
    QString folder = ModelProvider::GetInstance()->GetSettingString(kPreferencesGroup, kFolderKey, DesktopFolder());
    if (!QDir(folder).exists()) {
        folder = DesktopFolder();
    }
    file_path_label_->setText(folder);

    // The same name the audio export offers, 未命名工程 for a work never saved.
    file_name_edit_->setText(AudioExportFlow::DefaultName().left(kNameLength));
}

void ExportMidiDialog::BuildForm() {
    setObjectName(QStringLiteral("ExportMidiDialog"));
    setWindowTitle(tr("导出MIDI"));
    setModal(true);
    setFixedSize(360, 191);
    setStyleSheet(QString::fromLatin1(kExportMidiStyle));

    auto* body_column = dialog_look::AddTitleAndBody(this, tr("MIDI 导出设置"), QMargins(0, 0, 0, 0));
    QWidget* const body = body_column->parentWidget();

    auto* fields = Named(new QWidget(body), "widget_2");
    // After margins of 30 and 10 and the spacing of 20, 101 leaves 41 pixels for the two rows,
    // about 20 each.
    fields->setFixedHeight(101);
    auto* fields_column = Named(new QVBoxLayout(fields), "verticalLayout_3");
    fields_column->setSpacing(20);
    fields_column->setContentsMargins(40, 30, 40, 10);

    auto* name_row_widget = Named(new QWidget(fields), "file_name_widget");
    auto* name_row = Named(new QHBoxLayout(name_row_widget), "horizontalLayout");
    name_row->setContentsMargins(0, 0, 0, 0);
    name_row->setSpacing(10);
    auto* name_caption = Named(new QLabel(tr("文件名称"), name_row_widget), "label_2");
    name_caption->setFixedWidth(50);
    file_name_edit_ = Named(new QLineEdit(name_row_widget), "file_name_edit");
    file_name_edit_->setMaxLength(kNameLength);
    name_row->addWidget(name_caption);
    name_row->addWidget(file_name_edit_, 1);
    fields_column->addWidget(name_row_widget);

    auto* folder_row_widget = Named(new QWidget(fields), "file_sel_widget");
    auto* folder_row = Named(new QHBoxLayout(folder_row_widget), "horizontalLayout_2");
    folder_row->setContentsMargins(0, 0, 0, 0);
    folder_row->setSpacing(10);
    auto* folder_caption = Named(new QLabel(tr("存储位置"), folder_row_widget), "label_4");
    // Same width as the name caption, so that both fields start at the same x.
    folder_caption->setFixedWidth(50);
    auto* folder_box = Named(new QWidget(folder_row_widget), "widget_9");
    folder_box->setAttribute(Qt::WA_StyledBackground);
    auto* folder_box_row = Named(new QHBoxLayout(folder_box), "horizontalLayout_9");
    folder_box_row->setSpacing(7);
    folder_box_row->setContentsMargins(4, 3, 4, 3);
    file_path_label_ = Named(new QLabel(folder_box), "file_path_label");
    file_save_bt_ = Named(new QPushButton(folder_box), "file_save_bt");
    file_save_bt_->setFixedSize(14, 14);
    // Push buttons in a QDialog are auto-default; without this, Return in the name field could
    // open the folder chooser.
    file_save_bt_->setAutoDefault(false);
    folder_box_row->addWidget(file_path_label_, 1);
    folder_box_row->addWidget(file_save_bt_);
    folder_row->addWidget(folder_caption);
    folder_row->addWidget(folder_box, 1, Qt::AlignVCenter);
    fields_column->addWidget(folder_row_widget);
    body_column->addWidget(fields);

    auto* buttons_widget = Named(new QWidget(body), "widget_3");
    auto* buttons = Named(new QHBoxLayout(buttons_widget), "horizontalLayout_3");
    buttons->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    buttons->setContentsMargins(0, 0, 40, 0);
    buttons->setSpacing(20);
    // The order matters: the cancel button comes first in the returned pair, and swapping the two
    // would make cancel export.
    std::tie(cancel_bt_, post_bt_) = dialog_look::AddCancelPostButtons(buttons, buttons_widget, QSize(60, 22));
    post_bt_->setShortcut(QKeySequence(Qt::Key_Return));
    body_column->addWidget(buttons_widget, 1);
}

void ExportMidiDialog::ChooseFolder() {
    const QString start = file_path_label_->text();
    const QString folder =
        MidiSeams().choose_folder
            ? MidiSeams().choose_folder(start)
            : FileChooser::ChooseFolder(nullptr, tr("选择导出目录"), start);
    // An empty answer keeps the current folder. A new one changes only the label and reaches the
    // settings in onPost.
    if (!folder.isEmpty()) {
        file_path_label_->setText(folder);
    }
}

// Each early return leaves the dialog open with its fields untouched, so the user can correct them
// and confirm again.
void ExportMidiDialog::onPost() {
    const QString name = file_name_edit_->text();
    const QString folder = file_path_label_->text();
    if (name.isEmpty() || folder.isEmpty()) {
        ZLToast::GetInstance()->ShowToast(ZLToast::kInfo, tr("路径或文件名不能为空哦"));
        return;
    }
    // Folder "/music" and name "Song" give "/music/Song.mid". The path serves only the overwrite
    // check; the signal carries the bare name and the folder.
    const QString path = folder + QDir::separator() + name + QStringLiteral(".mid");
    if (QFile::exists(path)) {
        // The question has no parent, so it is deleted here. exec() runs its own event loop, in
        // which the question might already be destroyed; the QPointer is then null and the delete
        // does nothing.
        QPointer<QDialog> question = new CommonConfirmDialog(nullptr);
        const int answer = MidiSeams().run ? MidiSeams().run(question) : question->exec();
        delete question.data();
        // 0 is QDialog::Rejected; any other result goes on with the overwrite.
        if (answer == 0) {
            return;
        }
    }
    // Hides the dialog before receivers of the signal run. Deletion on close is deferred to the
    // event loop, so emitting from this object below still works.
    accept();
    // Stored before the export runs, so a failed export still remembers the folder.
    ModelProvider::GetInstance()->SetSetting(kPreferencesGroup, kFolderKey, folder);
    emit postSettingResult(name, folder);
}

// Stores nothing and emits no result, so a folder picked in this session is forgotten.
void ExportMidiDialog::onCancel() { reject(); }

}  // namespace zerlin
