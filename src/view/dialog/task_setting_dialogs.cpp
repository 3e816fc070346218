/*
 * Builds three small dialogs in code, widget by widget, around shared helpers for the buttons and
 * the Beta tag. The first two answer through accept or reject, the second also emitting its option
 * before it accepts. The separation dialog carries more state: StoredFolder fills the path label,
 * ChooseFolder replaces its text, and onPost reads it back, saves it as the next default, emits it
 * with the format and accepts. No task is started here; that is left to the code that listens to
 * the signals.
 */
#include "view/dialog/task_setting_dialogs.h"

#include <QButtonGroup>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "models/model_provider.h"
#include "view/dialog/dialog_look.h"
#include "view/dialog/file_chooser.h"
#include "view/theme/palette.h"
#include "view/widget/zl_toast.h"
#include "models/local_provider.h"

namespace zerlin {
namespace {

using dialog_look::Named;

// Written by onPost and read by StoredFolder, both under kPreferencesGroup. Changing the text
// would leave folders saved so far unread.
constexpr char kSplitExportKey[] = "preferences_export_bgm_split_path";
constexpr char kDialogStyle[] = "QDialog {    background-color: " THEME_PANEL ";}";

// Holds the replacement for the folder dialog in a function-local static, created at the first
// call and shared by all separation dialogs. An empty function means that the real chooser is
// used. It is returned by reference so that SetFolderAnswer can assign to it.
VocalBgmSeparateDialog::FolderAnswer& FolderAnswerHook() {
    static VocalBgmSeparateDialog::FolderAnswer answer;
    return answer;
}

// Gives the dialogs one button look: primary puts the accent colour into %1 of the sheet,
// otherwise the secondary colour goes there. The new button belongs to parent, but the caller
// still has to add it to a layout and connect it.
QPushButton* MakeButton(const QString& text, const char* name, bool primary, QWidget* parent) {
    auto* button = Named(new QPushButton(text, parent), name);
    button->setFixedSize(60, 22);
    // Push buttons in a QDialog are auto-default at first, so Enter could press whichever one has
    // the focus. Turning that off leaves Enter to a button that asks for it, as the separation
    // dialog does with a shortcut.
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton{color:white;font-size:10px;background-color:%1;"
                                         "border-radius:4px;border:none;}")
                              .arg(primary ? QStringLiteral(THEME_ACCENT) : QStringLiteral(THEME_BUTTON_SECONDARY)));
    return button;
}

// top_margin goes into the sheet in pixels and moves the framed tag down inside its label: 1
// beside the vocal-to-MIDI title, 0 beside the separation title.
QLabel* MakeBeta(QWidget* parent, int top_margin) {
    auto* beta = Named(new QLabel(QStringLiteral("Beta"), parent), "beta");
    beta->setMaximumSize(24, 12);
    beta->setAlignment(Qt::AlignCenter);
    beta->setStyleSheet(QStringLiteral("color:red;font-size:8px;border:1px solid red;border-radius:2px;"
                                       "margin-top:%1px;")
                            .arg(top_margin));
    return beta;
}

// Picks the folder to offer first: the saved one if it still exists, else the desktop. For
// example, a saved folder on an unplugged drive fails exists() and the desktop is shown, while the
// setting keeps its old value until the next onPost.
QString StoredFolder() {
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    const QString stored = ModelProvider::GetInstance()->GetSettingString(kPreferencesGroup, kSplitExportKey, desktop);
    // The empty check can't be dropped: QDir takes an empty path as the working directory, which
    // exists, so the empty string would be returned instead of the desktop.
    return !stored.isEmpty() && QDir(stored).exists() ? stored : desktop;
}

}  // namespace

// Emits no signal of its own. The caller learns the choice from the dialog's result: accepted
// means that the user wants to pick another file, rejected covers the cancel button, Escape and
// closing the window.
DryLimitDialog::DryLimitDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("zerlin__DryLimitDialog"));
    setFixedSize(340, 120);
    setWindowTitle(QStringLiteral("提示"));
    setStyleSheet(QLatin1String(kDialogStyle));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* outer = Named(new QVBoxLayout(this), "verticalLayout");
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* body = Named(new QWidget(this), "widget");
    body->setMaximumWidth(340);
    body->setAttribute(Qt::WA_StyledBackground);
    // The sheet names #widget so that the background and the rounded corners stay on this box;
    // without a selector they would also apply to the label and the buttons inside it.
    body->setStyleSheet(QStringLiteral("QWidget#widget{background-color:" THEME_PANEL ";border:none;"
                                       "border-bottom-left-radius:4px;border-bottom-right-radius:4px;}"));
    auto* column = Named(new QVBoxLayout(body), "verticalLayout_2");
    auto* text = Named(new QLabel(QStringLiteral("仅支持5~300s之间的音频文件"), body), "label_4");
    text->setAlignment(Qt::AlignCenter);
    text->setFrameShape(QFrame::NoFrame);
    text->setStyleSheet(QStringLiteral("color:white;"));
    auto* buttons_row = Named(new QWidget(body), "widget_3");
    buttons_row->setMaximumHeight(54);
    buttons_row->setStyleSheet(QStringLiteral("border:none;"));
    auto* buttons = Named(new QHBoxLayout(buttons_row), "horizontalLayout_10");
    buttons->setContentsMargins(140, 12, 12, 12);
    auto* cancel = MakeButton(QStringLiteral("取消"), "cancel_bt", false, buttons_row);
    auto* post = MakeButton(QStringLiteral("重选文件"), "post_bt", true, buttons_row);
    buttons->addWidget(cancel);
    buttons->addWidget(post);
    column->addWidget(text);
    column->addWidget(buttons_row);
    outer->addWidget(body);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(post, &QPushButton::clicked, this, &QDialog::accept);
}

DryToMidiDialog::DryToMidiDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("zerlin__DryToMidiDialog"));
    // The height is the 40 px header plus the 200 px body, so the three numbers have to change
    // together.
    setFixedSize(340, 240);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setStyleSheet(QLatin1String(kDialogStyle));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);

    auto* outer = Named(new QVBoxLayout(this), "verticalLayout");
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);

    auto* head = Named(new QWidget(this), "widget_5");
    head->setFixedHeight(40);
    head->setAttribute(Qt::WA_StyledBackground);
    head->setStyleSheet(QStringLiteral("QWidget#widget_5{border:none;background-color:" THEME_HEAD_BAR ";}"));
    auto* head_row = Named(new QHBoxLayout(head), "horizontalLayout_2");
    head_row->setSpacing(0);
    // Of the 340 px these margins leave 110 for the title, at most 60 wide, and the tag, at most
    // 24.
    head_row->setContentsMargins(130, 0, 100, 0);
    auto* title = Named(new QLabel(QStringLiteral("人声转midi"), head), "label");
    title->setMaximumSize(60, 30);
    title->setMinimumHeight(30);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("color:white;font-size:12px;background-color:" THEME_HEAD_BAR ";"
                                        "border-top-left-radius:4px;border-top-right-radius:4px;"));
    head_row->addWidget(title);
    head_row->addWidget(MakeBeta(head, 1));

    auto* body = Named(new QWidget(this), "widget");
    body->setFixedHeight(200);
    body->setMaximumWidth(340);
    body->setAttribute(Qt::WA_StyledBackground);
    body->setStyleSheet(QStringLiteral("QWidget#widget{background-color:" THEME_PANEL ";border:none;"
                                       "border-bottom-left-radius:4px;border-bottom-right-radius:4px;}"));
    auto* column = Named(new QVBoxLayout(body), "verticalLayout_3");
    // Takes the style's default margins so that the right and bottom ones survive;
    // setContentsMargins can only set all four at once.
    const QMargins style_margins = column->contentsMargins();
    column->setContentsMargins(12, 0, style_margins.right(), style_margins.bottom());

    auto* intro = Named(new QWidget(body), "widget_4");
    auto* intro_row = Named(new QHBoxLayout(intro), "horizontalLayout");
    // Here the style's left and top margins are kept and the other two cleared.
    const QMargins intro_margins = intro_row->contentsMargins();
    intro_row->setContentsMargins(intro_margins.left(), intro_margins.top(), 0, 0);
    auto* picture = Named(new QLabel(intro), "dry_image_label");
    picture->setFixedSize(41, 64);
    picture->setPixmap(QPixmap(QStringLiteral(":/img/dialog/vocal_to_midi")));
    // Stretches the picture to the 41 by 64 label without keeping its proportions.
    picture->setScaledContents(true);
    auto* texts = Named(new QWidget(intro), "widget_2");
    auto* texts_column = Named(new QVBoxLayout(texts), "verticalLayout_2");
    auto* headline = Named(new QLabel(QStringLiteral("将人声音频转换为可编辑的MIDI片段"), texts), "label_2");
    headline->setStyleSheet(QStringLiteral("color:white;font-size:14px;"));
    auto* limits = Named(new QLabel(QStringLiteral(" · 仅支持中文\n · 仅支持人声音频"), texts), "label_3");
    limits->setStyleSheet(QStringLiteral("color:grey;"));
    texts_column->addWidget(headline);
    texts_column->addWidget(limits);
    intro_row->addWidget(picture);
    intro_row->addWidget(texts);

    radio_button_ = Named(new QRadioButton(QStringLiteral("应用人声音高线"), body), "radioButton");
    radio_button_->setStyleSheet(QStringLiteral(
        "QRadioButton{color:white;font-size:12px;spacing:8px;padding-left:12px;}"
        "QRadioButton::indicator{width:16px;height:16px;}"
        "QRadioButton::indicator:checked{image:url(:/img/tips/cb_checked_marovia);}"
        "QRadioButton::indicator:unchecked{image:url(:/img/tips/uncheck_fade1);}"));
    radio_button_->setChecked(true);
    // A lone radio button can be clicked off; in an exclusive group it stays selected.
    auto* option_group = new QButtonGroup(this);
    option_group->setExclusive(true);
    // The group doesn't take ownership: the button stays a child of body, and the group is a child
    // of the dialog.
    option_group->addButton(radio_button_);

    auto* quota = Named(new QLabel(QStringLiteral("用户每日拥有2次人声转midi机会"), body), "label_4");
    quota->setStyleSheet(QStringLiteral("color:grey;font-size:8px;padding-left:12px;"));

    auto* buttons_row = Named(new QWidget(body), "widget_3");
    buttons_row->setMaximumHeight(54);
    buttons_row->setStyleSheet(QStringLiteral("border:none;"));
    auto* buttons = Named(new QHBoxLayout(buttons_row), "horizontalLayout_10");
    buttons->setContentsMargins(150, 12, 0, 12);
    auto* cancel = MakeButton(QStringLiteral("取消"), "cancel_bt", false, buttons_row);
    auto* post = MakeButton(QStringLiteral("开始转换"), "post_bt", true, buttons_row);
    buttons->addWidget(cancel);
    buttons->addWidget(post);

    column->addWidget(intro);
    column->addWidget(radio_button_);
    column->addWidget(quota);
    column->addWidget(buttons_row);
    outer->addWidget(head);
    outer->addWidget(body);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The option is read at the moment of the click and sent before accept(), so directly
    // connected slots run before the dialog closes. Cancel and Escape send nothing.
    connect(post, &QPushButton::clicked, this, [this] {
        emit StartCovert(radio_button_->isChecked());
        accept();
    });
    connect(radio_button_, &QRadioButton::toggled, this, [](bool) {});
    quota->setText(QStringLiteral("用户每日拥有2次人声转midi机会"));
    quota->update();
}

VocalBgmSeparateDialog::VocalBgmSeparateDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("zerlin__VocalBgmSeparateDialog"));
    resize(360, 240);
    setMinimumSize(360, 220);
    // Equal minimum and maximum widths pin the width at 360, while the height can move between 220
    // and 244.
    setMaximumSize(360, 244);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    // Without this the window's own background would fill the corners that the body's 4 px radius
    // leaves free.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);

    auto* outer = Named(new QVBoxLayout(this), "verticalLayout");
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);

    auto* head = Named(new QWidget(this), "widget_4");
    head->setMaximumHeight(30);
    head->setAttribute(Qt::WA_StyledBackground);
    head->setStyleSheet(QStringLiteral("QWidget#widget_4{border:none;background-color:" THEME_HEAD_BAR ";}"));
    auto* head_row = Named(new QHBoxLayout(head), "horizontalLayout_4");
    head_row->setSpacing(0);
    // Leaves 140 of the 360 px for the title and the tag together.
    head_row->setContentsMargins(120, 0, 100, 0);
    auto* title = Named(new QLabel(QStringLiteral("人声伴奏分离"), head), "label");
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("color:white;font-size:12px;background-color:" THEME_HEAD_BAR ";"
                                        "border-top-left-radius:4px;border-top-right-radius:4px;"));
    head_row->addWidget(title);
    head_row->addWidget(MakeBeta(head, 0));

    auto* body = Named(new QWidget(this), "widget");
    body->setAttribute(Qt::WA_StyledBackground);
    body->setStyleSheet(QStringLiteral("QWidget#widget{background-color:" THEME_PANEL ";"
                                       "border-bottom-left-radius:4px;border-bottom-right-radius:4px;}"));
    auto* body_column = Named(new QVBoxLayout(body), "verticalLayout_2");
    body_column->setSpacing(0);
    body_column->setContentsMargins(0, 0, 0, 0);

    auto* settings = Named(new QWidget(body), "widget_2");
    auto* settings_column = Named(new QVBoxLayout(settings), "verticalLayout_3");
    settings_column->setSpacing(20);
    settings_column->setContentsMargins(20, 20, 20, 10);

    const QString radio_style = QStringLiteral(
        "QRadioButton{color:white;font-size:12px;spacing:4px;}"
        "QRadioButton::indicator{width:16px;height:16px;}"
        "QRadioButton::indicator:checked{image:url(:/img/tips/radio_check1);}"
        "QRadioButton::indicator:unchecked{image:url(:/img/tips/radio_uncheck1);}");
    auto* format_row = Named(new QWidget(settings), "file_name_widget");
    auto* format_layout = Named(new QHBoxLayout(format_row), "horizontalLayout");
    format_layout->setSpacing(10);
    format_layout->setContentsMargins(0, 0, 100, 0);
    auto* format_label = Named(new QLabel(QStringLiteral("音频输出格式"), format_row), "label_2");
    format_label->setFixedWidth(80);
    format_label->setStyleSheet(QStringLiteral("color:" THEME_TEXT_CAPTION ";font-size:12px;"));
    mp3_button_ = Named(new QRadioButton(QStringLiteral(".MP3"), format_row), "radioButton_2");
    wav_button_ = Named(new QRadioButton(QStringLiteral(".WAV"), format_row), "radioButton");
    mp3_button_->setStyleSheet(radio_style);
    wav_button_->setStyleSheet(radio_style);
    // Radio buttons with the same parent exclude each other by default, so checking one clears the
    // other and no button group is needed. This holds only while both are children of format_row.
    // Checking one here makes sure that a format is chosen from the start.
    mp3_button_->setChecked(true);
    format_layout->addWidget(format_label);
    format_layout->addWidget(mp3_button_);
    format_layout->addWidget(wav_button_);

    auto* line = Named(new QFrame(settings), "line");
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setStyleSheet(QStringLiteral("color:" THEME_DIVIDER ";"));

    auto* folder_row = Named(new QWidget(settings), "file_sel_widget");
    auto* folder_layout = Named(new QHBoxLayout(folder_row), "horizontalLayout_2");
    folder_layout->setSpacing(10);
    folder_layout->setContentsMargins(0, 0, 0, 0);
    auto* folder_label = Named(new QLabel(QStringLiteral("存储位置"), folder_row), "label_4");
    folder_label->setFixedWidth(50);
    folder_label->setStyleSheet(QStringLiteral("color:" THEME_TEXT_CAPTION ";font-size:12px;"));
    auto* path_box = Named(new QWidget(folder_row), "widget_9");
    path_box->setAttribute(Qt::WA_StyledBackground);
    path_box->setStyleSheet(QStringLiteral("QWidget#widget_9{background-color:" THEME_HEAD_BAR ";border-radius:4px;}"));
    auto* path_layout = Named(new QHBoxLayout(path_box), "horizontalLayout_3");
    path_layout->setSpacing(7);
    path_layout->setContentsMargins(4, 3, 4, 3);
    file_path_label_ = Named(new QLabel(path_box), "file_path_label");
    file_path_label_->setStyleSheet(QStringLiteral("color:" THEME_TEXT_SECONDARY ";font-size:10px;"));
    auto* choose = Named(new QPushButton(path_box), "file_save_bt");
    choose->setFixedSize(14, 14);
    choose->setAutoDefault(false);
    choose->setFlat(true);
    choose->setCursor(Qt::PointingHandCursor);
    const qreal ratio = devicePixelRatioF();
    // The size is in logical pixels and the ratio picks the sharpness: at a ratio of 2 the icon is
    // rendered for 28 by 28 device pixels and still drawn as 14 by 14. The ratio is read once,
    // when the dialog is built.
    QPixmap icon = QIcon(QStringLiteral(":/img/tips/open_file")).pixmap(QSize(14, 14), ratio);
    choose->setIcon(QIcon(icon));
    choose->setIconSize(QSize(14, 14));
    // The stretch gives the path all the width that the fixed 14 px button leaves.
    path_layout->addWidget(file_path_label_, 1);
    path_layout->addWidget(choose);
    folder_layout->addWidget(folder_label);
    folder_layout->addWidget(path_box, 1, Qt::AlignVCenter);

    settings_column->addWidget(format_row);
    settings_column->addWidget(line);
    settings_column->addWidget(folder_row);

    auto* quota = Named(new QLabel(QStringLiteral("用户每日拥有2次人声伴奏分离机会"), body), "label_3");
    quota->setStyleSheet(QStringLiteral("color:" THEME_TEXT_CAPTION ";font-size:10px;padding-left:20px;"));

    auto* buttons_row = Named(new QWidget(body), "widget_3");
    auto* buttons = Named(new QHBoxLayout(buttons_row), "horizontalLayout_10");
    const QMargins margins = buttons->contentsMargins();
    buttons->setContentsMargins(margins.left(), margins.top(), margins.right(), 24);
    auto* cancel = MakeButton(QStringLiteral("取消"), "cancel_bt", false, buttons_row);
    post_button_ = MakeButton(QStringLiteral("确认"), "post_bt", true, buttons_row);
    buttons->addWidget(cancel);
    buttons->addWidget(post_button_);

    body_column->addWidget(settings);
    body_column->addWidget(quota);
    // Right alignment keeps the row at its preferred width instead of stretching it across the
    // dialog.
    body_column->addWidget(buttons_row, 0, Qt::AlignRight | Qt::AlignVCenter);
    outer->addWidget(head);
    outer->addWidget(body);

    connect(choose, &QPushButton::clicked, this, &VocalBgmSeparateDialog::ChooseFolder);
    connect(post_button_, &QPushButton::clicked, this, &VocalBgmSeparateDialog::onPost);
    connect(cancel, &QPushButton::clicked, this, &VocalBgmSeparateDialog::onCancel);
    connect(mp3_button_, &QRadioButton::toggled, this, [](bool) {});
    connect(wav_button_, &QRadioButton::toggled, this, [](bool) {});
    // The label is also where the chosen folder is kept: ChooseFolder and onPost take the path
    // from its text. It must therefore hold the plain, full path; shortening it for display would
    // change the folder that is saved and emitted.
    file_path_label_->setText(StoredFolder());
    // Return confirms although the buttons are not auto-default. Key_Return is the main key; the
    // keypad's Enter is a different key in Qt. A later setText on the button would replace this
    // shortcut, since Qt derives a new one from the text.
    post_button_->setShortcut(QKeySequence(Qt::Key_Return));
}

// Applies to dialogs already open as well as later ones, because the hook is looked up at each
// click. It stays in force until the next call; passing an empty function brings the real chooser
// back.
void VocalBgmSeparateDialog::SetFolderAnswer(FolderAnswer answer) { FolderAnswerHook() = std::move(answer); }

// Starts from the folder now shown and changes just the label. The setting is written in onPost,
// so a folder chosen here is forgotten if the dialog is then cancelled.
void VocalBgmSeparateDialog::ChooseFolder() {
    const QString start = file_path_label_->text();
    const QString folder =
        FolderAnswerHook() ? FolderAnswerHook()(start)
                           : FileChooser::ChooseFolder(nullptr, QStringLiteral("选择导出目录"), start);
    // An empty answer counts as no choice and leaves the current folder in place.
    if (!folder.isEmpty()) {
        file_path_label_->setText(folder);
    }
}

// Validates, saves, emits and closes, in that order. With "/music/out" shown and MP3 selected, the
// folder is stored as the next default and listeners get ("/music/out", "mp3"). Since the slot is
// public, it can also be called without a click on the button.
void VocalBgmSeparateDialog::onPost() {
    const QString folder = file_path_label_->text();
    // The label can be empty when the system reports no desktop folder, as StoredFolder then has
    // nothing to fall back on. Returning here keeps the dialog open so that the user can choose
    // one.
    if (folder.isEmpty()) {
        ZLToast::GetInstance()->ShowToast(ZLToast::kInfo, QStringLiteral("路径不能为空哦"));
        return;
    }
    ModelProvider::GetInstance()->SetSetting(kPreferencesGroup, kSplitExportKey, folder);
    // Testing one button is enough, because the pair is exclusive: MP3 off means WAV on.
    emit postSettingResult(folder, mp3_button_->isChecked() ? QStringLiteral("mp3") : QStringLiteral("wav"));
    accept();
}

// Neither saves the folder nor emits postSettingResult; callers see just the rejected result.
void VocalBgmSeparateDialog::onCancel() { reject(); }

}  // namespace zerlin
