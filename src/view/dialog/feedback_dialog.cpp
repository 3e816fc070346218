/*
 * Shows a short text with a contact label that works as a link. The constructor builds the form
 * and installs the dialog as event filter on that label; from then on eventFilter sees the label's
 * events first and turns a left press into a call that opens the customer service address.
 */
#include "view/dialog/feedback_dialog.h"

#include <QDesktopServices>
#include <QLabel>
#include <QMouseEvent>
#include <QUrl>
#include <QVBoxLayout>

#include "common/app_constants.h"
#include "view/theme/palette.h"

namespace zerlin {

FeedbackDialog::FeedbackDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("反馈"));
    setFixedSize(360, 180);
    auto* outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout"));
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("widget"));
    body->setAttribute(Qt::WA_StyledBackground);
    body->setStyleSheet(QStringLiteral(
        "#widget{background:" THEME_PANEL ";border-bottom-left-radius:4px;border-bottom-right-radius:4px;}"));
    auto* column = new QVBoxLayout(body);
    column->setObjectName(QStringLiteral("verticalLayout_2"));
    column->setContentsMargins(0, 30, 0, 30);
    column->setSpacing(0);
    auto* text = new QLabel(QStringLiteral("<html><head/><body><p>如您在使用过程中有任何建议或问题，</p>"
                                           "<p>可点击下方链接，咨询Harbelle官方客服。</p></body></html>"),
                            body);
    text->setObjectName(QStringLiteral("label_2"));
    text->setStyleSheet(QStringLiteral("font-size:10px;color:white;"));
    text->setAlignment(Qt::AlignCenter);
    contact_lb_ = new QLabel(QStringLiteral("联系我们"), body);
    contact_lb_->setObjectName(QStringLiteral("contact_lb_"));
    contact_lb_->setStyleSheet(QStringLiteral("font-size:10px;color:" THEME_FOCUS ";"));
    contact_lb_->setAlignment(Qt::AlignCenter);
    contact_lb_->setCursor(Qt::PointingHandCursor);
    column->addWidget(text);
    column->addWidget(contact_lb_);
    outer->addWidget(body);

    // The dialog has to be created with new: closing it deletes it, which an object on the stack
    // would not survive.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("反馈"));
    // QLabel has no clicked signal, so the press is caught through the filter instead.
    contact_lb_->installEventFilter(this);
}

// The event type is tested before the cast, since only then is the event known to be a
// QMouseEvent. A left press returns true and does not reach the label; a right press or another
// kind of event goes on to QDialog.
bool FeedbackDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == contact_lb_ && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        QDesktopServices::openUrl(QUrl(QString::fromLatin1(kCustomerServiceUrl)));
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace zerlin
