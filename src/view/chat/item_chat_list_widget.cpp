/*
 * Draws one chat message: an avatar, the text and, for answers, two rating buttons shown while the
 * mouse is over the bubble. The constructor builds the widgets, then fills them from the message
 * and measures the text, so the list can ask for the height at once. The avatar arrives later from
 * an asynchronous load, guarded by a counter against outdated results. Rating clicks go out as a
 * signal, while the check marks are drawn from the flags of the shared ChatInfo, which the bubble
 * reads again whenever it is told to refresh.
 */
#include "view/chat/item_chat_list_widget.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/account/user_account.h"
#include "common/log_line.h"
#include "models/network/chat_info.h"
#include "util/app_paths.h"
#include "view/widget/scaled_image_loader.h"
#include "view/theme/palette.h"

namespace zerlin {
namespace {

constexpr int kAvatarSize = 30;
constexpr int kLineBreakHeight = 25;

QPushButton* RatingButton(const char* name, const QString& image, const QString& checked_image, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setCheckable(true);
    button->setFixedSize(18, 18);
    button->setCursor(Qt::PointingHandCursor);
    // The two-argument arg() fills both places in one pass, so a %2 inside the first path would
    // not be replaced. The checked rule makes the picture follow the button's state.
    button->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;image:url(%1);}"
                                         "QPushButton:checked{image:url(%2);}")
                              .arg(image, checked_image));
    return button;
}

}  // namespace

ItemChatListWidget::ItemChatListWidget(std::shared_ptr<ChatInfo> message, QWidget* parent)
    : QWidget(parent), message_(std::move(message)) {
    // BuildForm comes first: InitItem works on the widgets it creates.
    BuildForm();
    InitItem();
}

void ItemChatListWidget::BuildForm() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    parent_ = new QWidget(this);
    parent_->setObjectName(QStringLiteral("parent_"));
    parent_->setAttribute(Qt::WA_StyledBackground);
    outer->addWidget(parent_);
    auto* row = new QHBoxLayout(parent_);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    avatar_lb_ = new QLabel(parent_);
    avatar_lb_->setObjectName(QStringLiteral("avatar_lb_"));
    avatar_lb_->setFixedSize(kAvatarSize, kAvatarSize);
    row->addWidget(avatar_lb_, 0, Qt::AlignTop);
    auto* text_column = new QVBoxLayout();
    text_column->setSpacing(4);
    content_lb_ = new QLabel(parent_);
    content_lb_->setObjectName(QStringLiteral("content_lb_"));
    content_lb_->setStyleSheet(QStringLiteral("color:white;font-size:14px;letter-spacing:1px;background:transparent;"));
    content_lb_->setWordWrap(true);
    content_lb_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    content_lb_->setTextFormat(Qt::RichText);
    // Answers may carry links: they are shown, never opened from here.
    content_lb_->setOpenExternalLinks(false);
    content_lb_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text_column->addWidget(content_lb_);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    like_btn_ = RatingButton("like_btn_", QStringLiteral(":/img/chat/like_hover"), QStringLiteral(":/img/chat/like_press"),
                             parent_);
    dis_like_btn_ = RatingButton("dis_like_btn_", QStringLiteral(":/img/chat/dis_like_hover"),
                                 QStringLiteral(":/img/chat/dis_like_press"), parent_);
    buttons->addWidget(like_btn_);
    buttons->addWidget(dis_like_btn_);
    buttons->addStretch(1);
    text_column->addLayout(buttons);
    text_column->addStretch(1);
    row->addLayout(text_column, 1);
    resize(kInitialWidth, height());
}

void ItemChatListWidget::InitItem() {
    // Both start hidden and appear on hover. For the user's own line they stay unconnected, and
    // enterEvent doesn't show them.
    like_btn_->hide();
    dis_like_btn_->hide();
    if (!message_->is_self()) {
        RefreshLikeState();
        connect(like_btn_, &QPushButton::clicked, this, [this] { OnLikeClicked(true); });
        connect(dis_like_btn_, &QPushButton::clicked, this, [this] { OnLikeClicked(false); });
    } else {
        parent_->setStyleSheet(QStringLiteral("#parent_{background-color:" THEME_ROW_SHADE ";}"));
    }
    LoadAvatar();

    // The user's own line is plain text: escaped, so "1<2" shows as typed. Answers stay rich text.
    const QString content = message_->is_self() ? message_->content().toHtmlEscaped() : message_->content();
    // pre-wrap keeps line breaks and runs of spaces, which rich text would otherwise fold into
    // single blanks.
    content_lb_->setText(QStringLiteral("<p style='line-height:25px; width:100% ; white-space: pre-wrap; '>") + content +
                         QStringLiteral("</p>"));
    content_lb_->adjustSize();
    // The paragraph wrapper holds no line break, so this counts those of the message alone. Three
    // of them, as in the welcome message, add 3 * 25 = 75 pixels to the label's own height.
    const int breaks = static_cast<int>(content_lb_->text().count(QLatin1Char('\n')));
    text_height_ = content_lb_->height() + kLineBreakHeight * breaks;
    ZL_LOG_DEBUG("LOG_CAT_APP") << "chat item new line count: " << breaks;
    ZL_LOG_DEBUG("LOG_CAT_APP") << "chat item height: " << text_height_;
}

// The user's picture comes from the path in the message. An answer's picture is looked up by
// chatter id among the local head images, and the avatar stays blank if there is none yet;
// RefreshChatterAvatar tries again later.
void ItemChatListWidget::LoadAvatar() {
    QString path;
    if (message_->is_self()) {
        path = message_->avatar_path();
    } else if (const auto chatter = UserAccount::GetInstance()->GetChatter(message_->chatter_id())) {
        // Just the part after the last slash is used: "a/b/c.png" gives "c.png" in the head image
        // folder.
        const QString name = chatter->image().section(QLatin1Char('/'), -1);
        const QString candidate = QDir(AppPaths::HeadImgDir()).filePath(name);
        // With an empty name the candidate would be the folder itself, hence both tests.
        if (!name.isEmpty() && QFileInfo(candidate).isFile()) {
            path = candidate;
        }
    }
    // Raised before the early return as well, so clearing the avatar also cancels a load still
    // running. If load 1 finishes after load 2 has started, its 1 no longer equals 2 and the
    // picture is dropped.
    const int generation = ++avatar_generation_;
    if (path.isEmpty()) {
        avatar_lb_->clear();
        return;
    }
    // Decoded off the GUI thread at the size shown: a server's picture may be of any size.
    const qreal ratio = devicePixelRatioF();
    // The size is asked for in device pixels: 30 x 30 at a ratio of 2 makes 60 x 60. Setting the
    // same ratio on the pixmap brings it back to 30 on screen.
    LoadScaledImage(path, avatar_lb_->size() * ratio, Qt::KeepAspectRatioByExpanding, this,
                    [this, generation, ratio](const QImage& image) {
                        if (generation != avatar_generation_) {
                            return;
                        }
                        if (image.isNull()) {
                            avatar_lb_->clear();
                            return;
                        }
                        QPixmap pixmap = QPixmap::fromImage(image);
                        pixmap.setDevicePixelRatio(ratio);
                        avatar_lb_->setPixmap(pixmap);
                    });
}

// Bubbles of other chatters and the user's own lines ignore the call, so their pictures aren't
// loaded again.
void ItemChatListWidget::RefreshChatterAvatar(QString id) {
    if (!message_->is_self() && message_->chatter_id() == id) {
        LoadAvatar();
    }
}

void ItemChatListWidget::RefreshLikeState() {
    like_btn_->setChecked(message_->is_liked());
    dis_like_btn_->setChecked(message_->is_disliked());
}

// A click on a rating that is already set clears its flag in the message here, without a signal.
// Otherwise the request goes out and the flags are left alone; the presenter has the view refresh
// this bubble when the service confirms.
void ItemChatListWidget::OnLikeClicked(bool like) {
    const bool already = like ? message_->is_liked() : message_->is_disliked();
    if (already) {
        if (like) {
            message_->set_is_liked(false);
        } else {
            message_->set_is_disliked(false);
        }
    } else {
        emit SnClickLike(like, message_);
    }
    // The check marks show what the service accepted, not the click itself.
    RefreshLikeState();
}

void ItemChatListWidget::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    // hide_feedback is set on the welcome message, which is an answer by its side of the chat but
    // can't be rated.
    if (!message_->is_self() && !message_->hide_feedback()) {
        like_btn_->show();
        dis_like_btn_->show();
    }
}

void ItemChatListWidget::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // Hides both without asking whose message it is: hiding a hidden button does nothing.
    like_btn_->hide();
    dis_like_btn_->hide();
}

}  // namespace zerlin
