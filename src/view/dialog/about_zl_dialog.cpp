#include "view/dialog/about_zl_dialog.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>

#include "common/app_constants.h"
#include "models/model_provider.h"
#include "view/theme/palette.h"
#include "view/widget/rendered_icon.h"
#include "view/widget/zl_toast.h"

namespace zerlin {

AboutZLDialog::AboutZLDialog(QWidget* parent) : QDialog(parent) {
    // Blocks input to the program's other windows while the dialog is visible, even when it is
    // opened with show() rather than exec().
    setWindowModality(Qt::ApplicationModal);
    // Only the width is fixed; the 254 below is a starting height, and the layout may ask for more
    // if the wrapped notice needs it.
    setFixedWidth(360);
    resize(360, 254);
    // The # selectors match the object names set further down. Renaming a widget there without
    // changing the selector here silently drops its styling.
    setStyleSheet(QStringLiteral(
        "QDialog{background:" THEME_PANEL ";}"
        "#widget{background:" THEME_PANEL ";border-bottom-left-radius:4px;border-bottom-right-radius:4px;}"
        "#version_name_text_label{font-size:10px;color:" THEME_TEXT_DIM ";}"
        "#widget_4 QLabel{font-size:10px;color:" THEME_TEXT_DETAIL ";}"
        "QPushButton{font-size:10px;color:white;background:" THEME_BUTTON_SECONDARY ";border-radius:4px;"
        "padding-left:20px;padding-right:20px;padding-top:5px;padding-bottom:5px;}"));
    // The images are rendered for the pixel density of the dialog's own screen, with the
    // application's value as the fallback. It is read once, so they are not rendered again if the
    // dialog moves to a screen with another ratio.
    const qreal ratio = screen() != nullptr ? screen()->devicePixelRatio() : qApp->devicePixelRatio();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("widget"));
    body->setAttribute(Qt::WA_StyledBackground);
    auto* body_column = new QVBoxLayout(body);
    body_column->setContentsMargins(0, 0, 0, 0);

    auto* top = new QWidget(body);
    top->setObjectName(QStringLiteral("widget_2"));
    auto* top_column = new QVBoxLayout(top);
    top_column->setContentsMargins(0, 30, 0, 0);
    top_column->setSpacing(25);
    auto* head = new QWidget(top);
    head->setObjectName(QStringLiteral("widget_7"));
    head->setFixedHeight(48);
    auto* head_row = new QHBoxLayout(head);
    head_row->setContentsMargins(0, 0, 0, 0);
    head_row->setSpacing(12);
    auto* logo = new QLabel(head);
    logo->setObjectName(QStringLiteral("logo_img"));
    logo->setFixedSize(48, 48);
    logo->setPixmap(RenderedIcon(QStringLiteral(":/img/home/zerlin_logo"), logo->size(), ratio));
    auto* names = new QWidget(head);
    names->setObjectName(QStringLiteral("widget_5"));
    auto* names_column = new QVBoxLayout(names);
    names_column->setContentsMargins(0, 0, 0, 0);
    names_column->setSpacing(4);
    auto* app_name = new QLabel(names);
    app_name->setObjectName(QStringLiteral("app_name_logo_lb_"));
    app_name->setPixmap(RenderedIcon(QStringLiteral(":/img/home/app_name_logo_small"), QSize(120, 12), ratio));
    auto* version = new QLabel(names);
    version->setObjectName(QStringLiteral("version_name_text_label"));
    version->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    version->setText(QStringLiteral("当前版本：") + QCoreApplication::applicationVersion() +
                     QStringLiteral("    build：") + QString::number(kBuildNumber));
    // The stretches above and below keep name and version centred against the 48 px logo; the pair
    // in head_row does the same horizontally for the whole group.
    names_column->addStretch();
    names_column->addWidget(app_name);
    names_column->addWidget(version);
    names_column->addStretch();
    head_row->addStretch();
    head_row->addWidget(logo);
    head_row->addWidget(names);
    head_row->addStretch();
    auto* notice_box = new QWidget(top);
    notice_box->setObjectName(QStringLiteral("widget_4"));
    auto* notice_row = new QHBoxLayout(notice_box);
    notice_row->setContentsMargins(0, 0, 0, 0);
    auto* notice = new QLabel(QStringLiteral("Harbelle·Zerlin 版权归 Harbelle 及其关联公司所有，保留一切权利。"
                                             "Harbelle·Zerlin 名称与标识为 Harbelle 的商标；"
                                             "Marovia 音乐平台的名称为其所有者的商标。"),
                              notice_box);
    notice->setObjectName(QStringLiteral("label_4"));
    notice->setFixedWidth(216);
    notice->setWordWrap(true);
    notice_row->addStretch();
    notice_row->addWidget(notice);
    notice_row->addStretch();
    top_column->addWidget(head);
    top_column->addWidget(notice_box);

    auto* buttons = new QWidget(body);
    buttons->setObjectName(QStringLiteral("widget_3"));
    auto* button_row = new QHBoxLayout(buttons);
    button_row->setContentsMargins(20, 0, 20, 0);
    button_row->setSpacing(15);
    auto* bt3 = new QPushButton(QStringLiteral("开源组件法律声明"), buttons);
    bt3->setObjectName(QStringLiteral("bt3"));
    auto* bt1 = new QPushButton(QStringLiteral("用户协议"), buttons);
    bt1->setObjectName(QStringLiteral("bt1"));
    auto* bt2 = new QPushButton(QStringLiteral("隐私政策"), buttons);
    bt2->setObjectName(QStringLiteral("bt2"));
    for (QPushButton* button : {bt1, bt2, bt3}) {
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then
        // press one of them, opening a web page and closing the dialog.
        button->setAutoDefault(false);
    }
    button_row->addStretch();
    button_row->addWidget(bt3);
    button_row->addWidget(bt1);
    button_row->addWidget(bt2);
    button_row->addStretch();

    body_column->addWidget(top);
    body_column->addStretch();
    body_column->addWidget(buttons);
    body_column->addSpacing(20);
    outer->addWidget(body);

    setWindowTitle(QStringLiteral("关于Harbelle · Zerlin"));
    // Closing destroys the object, and that includes accept() and Escape. The dialog must
    // therefore be created with new, and a caller must not use its pointer after it has closed.
    setAttribute(Qt::WA_DeleteOnClose);
    connect(bt1, &QPushButton::clicked, this, &AboutZLDialog::onUserAgreementClick);
    connect(bt2, &QPushButton::clicked, this, &AboutZLDialog::onPrivacyPolicyClick);
    connect(bt3, &QPushButton::clicked, this, &AboutZLDialog::onOpenSourceNoticesClick);
    bt3->hide();
}

void AboutZLDialog::onUserAgreementClick() {
    // Hands the address to the desktop's own handler and does not wait for the page, so the dialog
    // closes right away. The constant is read as Latin-1, so other characters in it would have to
    // be percent-encoded.
    QDesktopServices::openUrl(QUrl(QString::fromLatin1(kUserAgreementUrl)));
    accept();
}

void AboutZLDialog::onPrivacyPolicyClick() {
    QDesktopServices::openUrl(QUrl(QString::fromLatin1(kPrivacyPolicyUrl)));
    accept();
}

void AboutZLDialog::onOpenSourceNoticesClick() {}

void AboutZLDialog::keyPressEvent(QKeyEvent* event) {
    // The base class goes first so that Escape still closes the dialog. Auto-repeat is filtered
    // out afterwards, so holding the key down acts once rather than showing a stream of toasts.
    QDialog::keyPressEvent(event);
    if (event->isAutoRepeat() || event->key() != Qt::Key_1) {
        return;
    }
    ZLToast::GetInstance()->ShowToast(0, tr("已开启limiter"));
    // Pressing the key again writes true again; it is not a toggle, and nothing in this dialog
    // switches the setting off.
    ModelProvider::GetInstance()->SetSetting("preferences", "preferences peak limiter", true);
}

}  // namespace zerlin
