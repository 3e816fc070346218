/*
 * The account button: avatar, name or login prompt, and a logout icon shown while the pointer is
 * over the button. RefreshLoginState reads UserAccount and brings picture, text and sizes in line
 * with it; it runs once from the constructor and has to be called again when the account changes.
 * The hover handlers ask UserAccount afresh each time. The logout icon is a plain label, so its
 * clicks are caught by an event filter and leave as a signal.
 */
#include "view/widget/login_button.h"

#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>

#include "app/account/user_account.h"
#include "util/app_paths.h"
#include "view/singer/avatar_icon.h"
#include "view/theme/palette.h"
#include "view/widget/scaled_image_loader.h"

namespace zerlin {

namespace {

// The music platform's own default pictures: showing ours looks the same and needs no file.
constexpr const char* kPlatformDefaultAvatars[] = {
    "oJ2sagsHHMcNat-lSmPxow==/109951163323784694.jpg",
    "SUeqMM8HOIpHv9Nhl9qt9w==/109951165647004069.jpg",
};

}  // namespace

LoginButton::LoginButton(QWidget* parent)
    : QPushButton(parent),
      prompt_(QStringLiteral("点击登录账户")),
      logout_label_style_(QStringLiteral("background:transparent;")),
      name_label_style_(QStringLiteral(
          "background:transparent;border:none;border-radius:0px;color:" THEME_TEXT_ACCOUNT ";font-size:12px;")) {
    // The button is drawn by its avatar and labels only, over the page's dark frame.
    setStyleSheet(QStringLiteral("QPushButton{background:transparent;border:none;}"));
    avatar_ = new AvatarIcon(this);
    avatar_->SetMargin(1);
    avatar_->SetBorderColor(theme::Colour(THEME_HANDLE));
    default_avatar_ = QPixmap(QStringLiteral(":/img/home/login_default"));

    layout_ = new QHBoxLayout();
    layout_->setContentsMargins(18, 0, 10, 0);
    layout_->setSpacing(0);
    avatar_->setFixedSize(32, 32);
    avatar_->setScaledContents(true);
    avatar_->setPixmap(default_avatar_);
    layout_->addWidget(avatar_, 0, Qt::AlignVCenter);
    layout_->addSpacing(5);

    logout_label_ = new QLabel(this);
    logout_label_->setFixedSize(30, 30);
    logout_icon_ = QIcon(QStringLiteral(":/img/home/login_out")).pixmap(30, 30);
    logout_label_->setPixmap(logout_icon_);
    logout_label_->hide();
    // A QLabel has no clicked signal, so eventFilter watches its mouse presses instead.
    logout_label_->installEventFilter(this);
    logout_label_->setStyleSheet(logout_label_style_);

    name_label_ = new QLabel(this);
    name_label_->setStyleSheet(name_label_style_);
    name_label_->setText(prompt_);
    layout_->addWidget(name_label_, 0, Qt::AlignVCenter);
    layout_->addSpacing(2);
    setLayout(layout_);
    // Comes last because it uses the labels, the layout, the prompt and the default picture set up
    // above. It also resizes the parent widget, so that already happens during construction.
    RefreshLoginState();
}

QLabel* LoginButton::avatar() const { return avatar_; }

void LoginButton::RefreshLoginState() {
    RefreshAvatar();
    UserAccount* account = UserAccount::GetInstance();
    const bool logged_in = account->IsLogin();
    QString text = logged_in ? account->GetName() : prompt_;
    const QFontMetrics metrics(name_label_->font());
    int w = metrics.boundingRect(text).width();
    if (logged_in) {
        // addWidget moves a widget that is already in the layout, so repeated refreshes do not add
        // it twice. The label stays hidden until enterEvent shows it, and takes no room until
        // then.
        layout_->addWidget(logout_label_, 0, Qt::AlignVCenter);
        if (w > max_name_width_) {
            const QString dots = QStringLiteral("...");
            const int e = metrics.boundingRect(dots).width();
            QString shortened;
            for (const QChar ch : text) {
                // The width is tested before each append, so the last character taken may reach or
                // pass the limit, and the chop below drops it again. With a maximum of 100, dots
                // of 10 and characters of 12 px, the loop stops at 8 characters (96 px); 7 remain,
                // and 84 + 10 = 94 px fits.
                if (metrics.boundingRect(shortened).width() >= max_name_width_ - e) {
                    break;
                }
                shortened.append(ch);
            }
            shortened.chop(1);
            text = shortened + dots;
            w = max_name_width_;
        }
        name_label_->setText(text);
        name_label_->setFixedWidth(w);
        name_label_->adjustSize();
        if (parentWidget() != nullptr) {
            // Besides the name, the layout needs 18 + 32 + 5 + 2 + 10 = 67 px, and 30 more for the
            // logout icon: 97 of the 100 px added here. Without the icon, 80 px are enough.
            parentWidget()->setFixedSize(name_label_->width() + 100, 50);
        }
    } else {
        layout_->removeWidget(logout_label_);
        logout_label_->hide();
        name_label_->setText(prompt_);
        name_label_->setFixedWidth(w);
        name_label_->adjustSize();
        if (parentWidget() != nullptr) {
            parentWidget()->setFixedSize(name_label_->width() + 80, 50);
        }
    }
}

// Shows the default picture at once and replaces it only when a cached file of the account's
// avatar loads. Nothing is downloaded here: without the file the default stays until a later
// refresh finds it.
void LoginButton::RefreshAvatar() {
    UserAccount* account = UserAccount::GetInstance();
    const QString url = account->GetAvatarImgUrl();
    bool platform_default = false;
    for (const char* name : kPlatformDefaultAvatars) {
        // Only the end of the address is compared, so the same picture matches whatever host
        // serves it.
        platform_default = platform_default || url.endsWith(QLatin1String(name));
    }
    // Raised before the early returns, so that a load still running from an earlier refresh is
    // dropped even when this one starts none, for example after a logout.
    const int generation = ++avatar_generation_;
    avatar_->setPixmap(default_avatar_);
    if (!account->IsLogin() || platform_default || url.isEmpty()) {
        return;
    }
    const QString cached = AppPaths::HeadImgDir() + QDir::separator() + AppPaths::FileNameOfPath(url);
    if (!QFile::exists(cached)) {
        return;
    }
    // The label stretches its picture to the square it fills.
    const qreal ratio = devicePixelRatioF();
    // Asks for device pixels: at a ratio of 1.5 the 32 px avatar needs a 48 px image. Setting the
    // ratio on the pixmap below brings it back to 32 logical pixels.
    LoadScaledImage(cached, avatar_->size() * ratio, Qt::IgnoreAspectRatio, this,
                    [this, generation, ratio](const QImage& image) {
                        // An outdated result would show the previous account's picture; a null
                        // image leaves the default in place.
                        if (generation != avatar_generation_ || image.isNull()) {
                            return;
                        }
                        QPixmap pixmap = QPixmap::fromImage(image);
                        pixmap.setDevicePixelRatio(ratio);
                        avatar_->setPixmap(pixmap);
                    });
}

void LoginButton::enterEvent(QEnterEvent* event) {
    if (UserAccount::GetInstance()->IsLogin()) {
        // Enabled again because leaveEvent disables the label when it hides it.
        logout_label_->setEnabled(true);
        logout_label_->show();
    }
    QPushButton::enterEvent(event);
}

void LoginButton::leaveEvent(QEvent* event) {
    // After a logout under the pointer there is nothing to do here, since RefreshLoginState has
    // already hidden the label.
    if (UserAccount::GetInstance()->IsLogin() && logout_label_->isVisible()) {
        logout_label_->setEnabled(false);
        logout_label_->hide();
    }
    QPushButton::leaveEvent(event);
}

bool LoginButton::eventFilter(QObject* object, QEvent* event) {
    // The type is tested before the cast, which is valid only for mouse events.
    if (object == logout_label_ && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        emit SnLogoutClickedByLoginBt();
        // Consumes the press; otherwise the label would pass it on to the button around it, and a
        // logout would also press the button.
        return true;
    }
    return QPushButton::eventFilter(object, event);
}

}  // namespace zerlin
