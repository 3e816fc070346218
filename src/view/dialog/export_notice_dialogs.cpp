/*
 * Builds the two modal boxes that stand before an export: the notice about the AI label and the
 * responsibility statement for a version without it. Both are assembled from the same helpers for
 * frame, title, body and buttons, and both answer through the QDialog result alone. In the notice,
 * reject means a request for the version without the label, not a cancelled export. In the
 * statement the tick box gates acceptance: its toggled signal recolours the agree button, while
 * the click handler tests the box itself and shows a toast if it is clear.
 */
#include "view/dialog/export_notice_dialogs.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "common/app_constants.h"
#include "view/theme/palette.h"
#include "view/widget/zl_toast.h"

namespace zerlin {

namespace {

// The THEME_ names must be macros for string literals, since the compiler joins them with the text
// around them. Without a selector the rules fall on the label they are set on.
constexpr char kTitleStyle[] =
    "background-color:" THEME_HEAD_BAR ";color:" THEME_TEXT ";font-size:12px;border-top-left-radius:4px;"
    "border-top-right-radius:4px;";
// The #body selector keeps the panel colour and corners on the body widget; without it the rules
// would also reach the labels and buttons inside. The name has to match the one set in AddBody.
constexpr char kBodyStyle[] =
    "#body{background-color:" THEME_PANEL ";border-bottom-left-radius:4px;border-bottom-right-radius:4px;}";
constexpr char kGreyButton[] =
    "QPushButton{color:" THEME_TEXT_CANCEL ";background-color:" THEME_BUTTON_SECONDARY ";border:none;border-radius:4px;font-size:14px;}";
constexpr char kRedButton[] =
    "QPushButton{color:" THEME_TEXT ";background-color:" THEME_ACCENT ";border:none;border-radius:4px;font-size:14px;}";

QLabel* AddTitle(QDialog* dialog, QVBoxLayout* column, const QString& text) {
    auto* title = new QLabel(text, dialog);
    title->setObjectName(QStringLiteral("label"));
    // Equal limits pin the bar to 36 pixels, and the body, added with stretch 1, takes the rest:
    // 196 - 36 = 160 in the notice, 212 - 36 = 176 in the statement.
    title->setMaximumHeight(36);
    title->setMinimumHeight(36);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QString::fromLatin1(kTitleStyle));
    column->addWidget(title);
    return title;
}

QWidget* AddBody(QDialog* dialog, QVBoxLayout* column) {
    auto* body = new QWidget(dialog);
    body->setObjectName(QStringLiteral("body"));
    body->setAttribute(Qt::WA_StyledBackground);
    body->setStyleSheet(QString::fromLatin1(kBodyStyle));
    column->addWidget(body, 1);
    return body;
}

QPushButton* MakeButton(const QString& text, const QString& name, bool red, QSize size, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFixedSize(size);
    // Qt makes push buttons in a dialog auto-default, so Enter could press one of them. With this
    // off, Enter does not pick a default button for the user.
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QString::fromLatin1(red ? kRedButton : kGreyButton));
    return button;
}

// Must run before the dialog is shown, because setWindowFlags hides a visible window. The present
// flags are kept and the frameless one is added; the transparent window background lets the
// rounded corners of title and body show, which would otherwise sit on an opaque rectangle.
void SetUpFrame(QDialog* dialog, QSize size) {
    dialog->setWindowFlags(dialog->windowFlags() | Qt::FramelessWindowHint);
    dialog->setAttribute(Qt::WA_TranslucentBackground);
    dialog->setModal(true);
    dialog->setFixedSize(size);
}

}  // namespace

ExportHintDialog::ExportHintDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("zerlin__ExportHintDialog"));
    SetUpFrame(this, QSize(340, 196));
    auto* column = new QVBoxLayout(this);
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);
    title_label_ = AddTitle(this, column, tr("导出须知"));
    QWidget* body = AddBody(this, column);
    auto* body_column = new QVBoxLayout(body);
    body_column->setContentsMargins(20, 10, 20, 20);
    body_label_ = new QLabel(
        tr("您即将导出的内容由人工智能技术生成，包含了表明其AI来源的显式标识，如您需要导出无标识版本，请点击下方按钮进行选择"),
        body);
    body_label_->setObjectName(QStringLiteral("label_2"));
    body_label_->setWordWrap(true);
    body_label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    body_label_->setStyleSheet(QStringLiteral("color:" THEME_TEXT ";font-size:12px;line-height:110%;"));
    body_column->addWidget(body_label_, 1);
    auto* buttons = new QWidget(body);
    buttons->setObjectName(QStringLiteral("widget_3"));
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    unlabelled_button_ = MakeButton(tr("导出无AI标识版本"), QStringLiteral("btn_1"), false, QSize(140, 30), buttons);
    export_button_ = MakeButton(tr("直接导出"), QStringLiteral("btn_2"), true, QSize(140, 30), buttons);
    row->addSpacing(7);
    row->addWidget(unlabelled_button_);
    row->addSpacing(27);
    row->addWidget(export_button_);
    row->addSpacing(7);
    body_column->addWidget(buttons);
    // The caller cannot tell this button from Escape, since both end in reject(); whatever follows
    // a 0 has to suit both.
    connect(unlabelled_button_, &QPushButton::clicked, this, &QDialog::reject);
    connect(export_button_, &QPushButton::clicked, this, &QDialog::accept);
}

ExportNoTagDialog::ExportNoTagDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("zerlin__ExportNoTagDialog"));
    SetUpFrame(this, QSize(410, 212));
    auto* column = new QVBoxLayout(this);
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);
    title_label_ = AddTitle(this, column, tr("责任声明"));
    QWidget* body = AddBody(this, column);
    auto* body_column = new QVBoxLayout(body);
    body_column->setContentsMargins(0, 10, 0, 20);
    body_label_ = new QLabel(tr("您即将导出未标明显式标识AI来源的作品，\n导出即表示您完全同意并遵守以下协议，请阅读并勾选"), body);
    body_label_->setObjectName(QStringLiteral("label_2"));
    body_label_->setAlignment(Qt::AlignCenter);
    body_label_->setStyleSheet(QStringLiteral("color:" THEME_TEXT ";font-size:12px;line-height:110%;padding-top:10px;"));
    body_column->addWidget(body_label_, 1);

    auto* agree_row = new QWidget(body);
    agree_row->setObjectName(QStringLiteral("widget1"));
    auto* agree_layout = new QHBoxLayout(agree_row);
    agree_layout->setSpacing(2);
    agree_layout->setContentsMargins(20, 0, 0, 0);
    check_box_ = new QCheckBox(tr("我已阅读并同意"), agree_row);
    check_box_->setObjectName(QStringLiteral("checkBox"));
    check_box_->setStyleSheet(QStringLiteral(
        "QCheckBox{font-size:12px;color:" THEME_TEXT_SOFT ";}"
        "QCheckBox::indicator{width:16px;height:16px;}"
        "QCheckBox::indicator:unchecked{image:url(:/img/tips/check_box_uncheck);}"
        "QCheckBox::indicator:checked{image:url(:/img/tips/check_box_check);}"));
    statement_button_ = new QPushButton(tr("《生成内容使用责任声明》"), agree_row);
    statement_button_->setObjectName(QStringLiteral("btn_1"));
    statement_button_->setAutoDefault(false);
    statement_button_->setCursor(Qt::PointingHandCursor);
    statement_button_->setStyleSheet(QStringLiteral(
        "QPushButton{color:" THEME_ACCENT ";font-size:12px;background:transparent;border:none;padding-top:2px;}"));
    agree_layout->addWidget(check_box_);
    agree_layout->addWidget(statement_button_);
    agree_layout->addSpacing(138);
    agree_layout->addStretch();
    body_column->addWidget(agree_row);
    body_column->addSpacing(16);

    auto* buttons = new QFrame(body);
    buttons->setObjectName(QStringLiteral("frame_2"));
    auto* row = new QHBoxLayout(buttons);
    row->setSpacing(15);
    row->setContentsMargins(0, 0, 30, 0);
    row->addSpacing(127);
    cancel_button_ = MakeButton(tr("取消"), QStringLiteral("btn_2"), false, QSize(110, 30), buttons);
    // Starts grey to match the clear box but stays enabled, so a click without the tick still
    // reaches OnAgreeAndExport and gets an explanation.
    agree_button_ = MakeButton(tr("同意并导出"), QStringLiteral("btn_3"), false, QSize(110, 30), buttons);
    row->addWidget(cancel_button_);
    row->addWidget(agree_button_);
    body_column->addWidget(buttons);

    connect(statement_button_, &QPushButton::clicked, this, &ExportNoTagDialog::OpenStatement);
    connect(cancel_button_, &QPushButton::clicked, this, &QDialog::reject);
    connect(agree_button_, &QPushButton::clicked, this, &ExportNoTagDialog::OnAgreeAndExport);
    // toggled also fires when code changes the box, not just on a click, so the button colour
    // follows the box in either case.
    connect(check_box_, &QCheckBox::toggled, this, &ExportNoTagDialog::OnAgreeToggled);
}

// Leaves the dialog open and the tick as it is; accepting does not depend on the statement having
// been opened.
void ExportNoTagDialog::OpenStatement() {
    QDesktopServices::openUrl(QUrl(QString::fromLatin1(kUnlabelledExportNoticeUrl)));
}

// Returning without accept() leaves exec() running, so the user can tick the box and click again.
// The button's colour plays no part in the decision.
void ExportNoTagDialog::OnAgreeAndExport() {
    if (!check_box_->isChecked()) {
        ZLToast::GetInstance()->ShowToast(ZLToast::kInfo, tr("请阅读并勾选责任声明"));
        return;
    }
    accept();
}

void ExportNoTagDialog::OnAgreeToggled(bool ticked) {
    agree_button_->setStyleSheet(QString::fromLatin1(ticked ? kRedButton : kGreyButton));
}

}  // namespace zerlin
