/*
 * Builds three frameless notices from one shared frame: the consent question, the first-work
 * notice and the closed-account message. BuildFrame sets up the window and hands back the body's
 * layout, and each constructor then fills that body and wires its buttons. The dialogs store no
 * decision themselves; the caller learns the outcome from the dialog result or, for the first-work
 * notice, also from haveShowClick. Since the frame sets WA_DeleteOnClose, they must be created
 * with new.
 */
#include "view/home/agreement_dialogs.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "common/app_constants.h"
#include "view/theme/palette.h"

namespace zerlin {

namespace {

// The THEME_ names have to be string literals, because the compiler joins them with their
// neighbours. This style and the grey one differ only in the background, so the button keeps its
// size when the tick switches them.
constexpr char kAgreeEnabledStyle[] =
    "QPushButton{background:" THEME_ACCENT ";color:" THEME_TEXT ";font-size:10px;border-radius:4px;padding:5px 20px 5px 20px;}";
constexpr char kAgreeGreyStyle[] =
    "QPushButton{background:" THEME_HANDLE ";color:" THEME_TEXT ";font-size:10px;border-radius:4px;padding:5px 20px 5px 20px;}";
constexpr char kCheckBoxStyle[] =
    "QCheckBox{color:" THEME_TEXT ";font-size:10px;}"
    "QCheckBox::indicator{width:12px;height:12px;border:1px solid " THEME_TEXT_FAINT ";border-radius:2px;}"
    "QCheckBox::indicator:checked{border:none;image:url(:/img/tips/cb_checked_marovia);}";
constexpr char kLinkStyle[] = "QPushButton{color:" THEME_LINK ";font-size:10px;border:none;background:transparent;}";

/// The frame every notice shares: a 30-pixel dark title bar above the body. Returns the body's
/// layout.
QVBoxLayout* BuildFrame(QDialog* dialog, const QString& title) {
    // The hint is added to the existing flags, so that the flags QDialog set for itself survive.
    dialog->setWindowFlags(dialog->windowFlags() | Qt::FramelessWindowHint);
    dialog->setAttribute(Qt::WA_TranslucentBackground);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* title_bar = new QLabel(title, dialog);
    title_bar->setObjectName(QStringLiteral("title_label"));
    title_bar->setFixedHeight(30);
    title_bar->setContentsMargins(12, 0, 12, 0);
    title_bar->setStyleSheet(QStringLiteral("background:" THEME_HEAD_BAR ";color:" THEME_TEXT ";font-size:12px;"));
    outer->addWidget(title_bar);
    auto* body = new QWidget(dialog);
    // The dialog itself is translucent, so the body has to paint its own background, or what lies
    // behind the window would show through.
    body->setAttribute(Qt::WA_StyledBackground);
    // The rule has no selector and therefore reaches the body's children too; a child that wants
    // another background, such as the link buttons with their transparent one, sets it in its own
    // sheet.
    body->setStyleSheet(QStringLiteral("background:" THEME_PANEL ";"));
    outer->addWidget(body, 1);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(16, 12, 16, 12);
    return layout;
}

// The style text goes through QLatin1String, so it must stay plain ASCII or Latin-1; the label
// text is a QString and may hold anything.
QLabel* WrappedText(const QString& text, QWidget* parent, const char* style) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setStyleSheet(QLatin1String(style));
    return label;
}

}  // namespace

UserAgreementDialog::UserAgreementDialog(QWidget* parent) : QDialog(parent) {
    setModal(true);
    setFixedSize(360, 216);
    QVBoxLayout* layout = BuildFrame(this, QStringLiteral("用户协议与隐私政策"));
    // The layout was created on the body widget, so its parentWidget() is the body, which becomes
    // the parent of the controls below.
    QWidget* body = layout->parentWidget();
    layout->addWidget(WrappedText(
        QStringLiteral("欢迎使用Harbelle·Zerlin！用户协议于2025年8月27日更新，请充分阅读并勾选同意后继续。"), body,
        "color:" THEME_TEXT ";font-size:12px;"));

    auto* consent = new QHBoxLayout;
    consent->setSpacing(2);
    agree_box_ = new QCheckBox(QStringLiteral("我已阅读并同意"), body);
    agree_box_->setStyleSheet(QLatin1String(kCheckBoxStyle));
    auto* agreement = new QPushButton(QStringLiteral("用户协议"), body);
    agreement->setStyleSheet(QLatin1String(kLinkStyle));
    agreement->setCursor(Qt::PointingHandCursor);
    auto* and_label = new QLabel(QStringLiteral("和"), body);
    and_label->setStyleSheet(QStringLiteral("color:" THEME_TEXT ";font-size:10px;"));
    auto* privacy = new QPushButton(QStringLiteral("隐私政策"), body);
    privacy->setStyleSheet(QLatin1String(kLinkStyle));
    privacy->setCursor(Qt::PointingHandCursor);
    consent->addWidget(agree_box_);
    consent->addWidget(agreement);
    consent->addWidget(and_label);
    consent->addWidget(privacy);
    consent->addStretch();
    layout->addLayout(consent);
    layout->addStretch();

    auto* buttons = new QHBoxLayout;
    auto* bt2 = new QPushButton(QStringLiteral("不同意并退出"), body);
    bt2->setStyleSheet(QStringLiteral(
        "QPushButton{background:" THEME_BUTTON_SECONDARY ";color:" THEME_TEXT ";font-size:10px;border-radius:4px;padding:5px 20px 5px 20px;}"));
    agree_button_ = new QPushButton(QStringLiteral("同意并继续"), body);
    agree_button_->setStyleSheet(QLatin1String(kAgreeGreyStyle));
    // Push buttons inside a QDialog are auto-default unless told otherwise. Turning that off keeps
    // the dialog from choosing either of these as the button that Enter presses, so Enter does not
    // agree or quit by itself.
    for (QPushButton* button : {agree_button_, bt2}) {
        button->setAutoDefault(false);
    }
    buttons->addStretch();
    buttons->addWidget(bt2);
    buttons->addWidget(agree_button_);
    layout->addLayout(buttons);

    connect(agree_button_, &QPushButton::clicked, this, &UserAgreementDialog::onAgreeClick);
    connect(bt2, &QPushButton::clicked, this, &UserAgreementDialog::onDeclineClick);
    connect(agreement, &QPushButton::clicked, this, &UserAgreementDialog::onAgreementClick);
    connect(privacy, &QPushButton::clicked, this, &UserAgreementDialog::onPrivacyClick);
    connect(agree_box_, &QCheckBox::toggled, this, &UserAgreementDialog::onAgreeBoxToggled);
}

void UserAgreementDialog::onAgreeClick() {
    // The constructor gives the button its grey style but does not disable it; that happens only
    // when the box is toggled. Until the first toggle, this test is what stops a click from
    // accepting without the tick.
    if (agree_box_->isChecked()) {
        accept();
    }
}

void UserAgreementDialog::onDeclineClick() { reject(); }

void UserAgreementDialog::onAgreementClick() { QDesktopServices::openUrl(QUrl(QLatin1String(kUserAgreementUrl))); }

void UserAgreementDialog::onPrivacyClick() { QDesktopServices::openUrl(QUrl(QLatin1String(kPrivacyPolicyUrl))); }

void UserAgreementDialog::onAgreeBoxToggled(bool checked) {
    // Style and enabled state change together: ticking gives the accent colour and a working
    // button, unticking gives grey and a disabled one.
    agree_button_->setStyleSheet(QLatin1String(checked ? kAgreeEnabledStyle : kAgreeGreyStyle));
    agree_button_->setEnabled(checked);
}

FirstWorkNoticeDialog::FirstWorkNoticeDialog(QWidget* parent) : QDialog(parent) {
    setFixedSize(360, 260);
    QVBoxLayout* layout = BuildFrame(this, QStringLiteral("实名与深度合成提示"));
    // BuildFrame has already added the frameless hint, so this must extend windowFlags() and not
    // replace it.
    setWindowFlags(windowFlags() | Qt::Tool);
    QWidget* body = layout->parentWidget();
    layout->addWidget(WrappedText(
        QStringLiteral("请注意：您的实名注册手机号将被记录，仅当用户通过本软件歌声深度合成技术制作违法或不良内容时，"
                       "本系统为履行如实记录及举报义务时所用，不会侵犯正常使用者隐私。根据法律规定，您的作品应当在显著"
                       "位置标明其所使用的深度合成技术。"),
        body, "color:" THEME_TEXT ";font-size:12px;"));
    layout->addStretch();
    auto* row = new QHBoxLayout;
    auto* confirm = new QPushButton(QStringLiteral("我已知悉"), body);
    confirm->setFixedSize(60, 20);
    confirm->setAutoDefault(false);
    confirm->setStyleSheet(
        QStringLiteral("QPushButton{background:" THEME_ACCENT ";color:" THEME_TEXT ";font-size:10px;border-radius:4px;}"));
    row->addStretch();
    row->addWidget(confirm);
    layout->addLayout(row);
    // Read once per account: a notice before every new work taught users to click it away.
    connect(confirm, &QPushButton::clicked, this, [this] {
        // Accepting does not destroy the dialog at once: exec() returns, or the deferred deletion
        // runs, only after this handler has finished. The signal can therefore still be sent from
        // a living object.
        accept();
        emit haveShowClick();
    });
}

BlackUserDialog::BlackUserDialog(QWidget* parent) : QDialog(parent) {
    // Only the height is fixed; the width starts at 400 and may change.
    resize(400, 361);
    setFixedHeight(361);
    QVBoxLayout* layout = BuildFrame(this, QStringLiteral("账号已关闭"));
    QWidget* body = layout->parentWidget();
    layout->addWidget(WrappedText(
        QStringLiteral("您好，\n\nZerlin一直致力于为我们的用户提供优质服务与体验。我们发现您的账号存在异常。为此，我们暂停了"
                       "您的账户使用。\n\n敬上，\n             Harbelle·Zerlin 开发组"),
        body, "color:" THEME_TEXT_MUTED ";font-size:10px;"));
    auto* contact = new QLabel(QStringLiteral("如需疑问，请扫描下方二维码联系我们解决，感谢！"), body);
    contact->setStyleSheet(QStringLiteral("color:" THEME_TEXT_FAINT ";font-size:10px;margin-left:16px;"));
    layout->addWidget(contact);
    auto* qr = new QLabel(body);
    qr->setFixedSize(90, 90);
    // Passing the screen's ratio keeps the code sharp on scaled displays: at a ratio of 2 the 90
    // by 90 label can be filled from 180 by 180 pixels.
    qr->setPixmap(QIcon(QStringLiteral(":/img/tips/contact_we_qr")).pixmap(QSize(90, 90), devicePixelRatioF()));
    layout->addWidget(qr, 0, Qt::AlignHCenter);
    auto* ok = new QPushButton(QStringLiteral("确定"), body);
    ok->setFixedSize(60, 22);
    ok->setStyleSheet(
        QStringLiteral("QPushButton{background:" THEME_ACCENT ";color:" THEME_TEXT ";font-size:10px;border-radius:4px;}"));
    layout->addWidget(ok, 0, Qt::AlignHCenter);
    connect(ok, &QPushButton::clicked, this, &BlackUserDialog::onPost);
}

void BlackUserDialog::onPost() { accept(); }

}  // namespace zerlin
