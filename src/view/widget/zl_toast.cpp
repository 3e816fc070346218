/*
 * Shows short messages one after another in a single window. ShowToast either displays a text at
 * once or queues it, depending on busy_, which stays set from the display until the fade-out has
 * ended. DisplayToast fills and sizes the window and starts the fade-in and the display timer; the
 * timer calls dismiss(), whose fade-out ends by taking the next text from the queue. The close
 * button takes a shortcut to the same point without a fade.
 */
#include "view/widget/zl_toast.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "view/theme/palette.h"
#include "view/widget/screen_util.h"

namespace zerlin {

namespace {

constexpr int kIconSize = 20;

// The size is in logical pixels and the ratio scales it for the screen: 20 at a ratio of 2 asks
// for a 40 by 40 pixmap, which keeps the icon sharp.
QPixmap RenderIcon(const QString& name, qreal ratio) {
    return QIcon(name).pixmap(QSize(kIconSize, kIconSize), ratio);
}

}  // namespace

ZLToast::ZLToast(QWidget* parent)
    : QWidget(parent), font_metrics_(QFont(QStringLiteral("Microsoft YaHei"), 14)) {
    setObjectName(QStringLiteral("zerlin__ZlToast"));
    setWindowTitle(QStringLiteral("提示"));
    resize(96, 40);
    setMinimumSize(96, 40);
    setMaximumSize(kMaxTextWidth, QWIDGETSIZE_MAX);
    setWindowFlags(windowFlags() | Qt::Tool | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);

    auto* outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout_2"));
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    frame_ = new QFrame(this);
    frame_->setObjectName(QStringLiteral("frame"));
    frame_->setFrameShape(QFrame::StyledPanel);
    frame_->setFrameShadow(QFrame::Raised);
    frame_->setStyleSheet(QStringLiteral("background-color:" THEME_BUTTON_SECONDARY ";\nborder-radius:4px;"));
    outer->addWidget(frame_);

    auto* row = new QHBoxLayout(frame_);
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(16);
    const QMargins margins = row->contentsMargins();
    row->setContentsMargins(margins.left(), 10, margins.right(), 10);
    icon_label_ = new QLabel(frame_);
    icon_label_->setObjectName(QStringLiteral("tips_img"));
    icon_label_->setFixedSize(kIconSize, kIconSize);
    text_label_ = new QLabel(frame_);
    text_label_->setObjectName(QStringLiteral("content_text"));
    text_label_->setMaximumWidth(kMaxTextWidth);
    text_label_->setStyleSheet(QStringLiteral("color:white;\nfont-size:14px;"));
    text_label_->setAlignment(Qt::AlignCenter);
    text_label_->setWordWrap(true);
    close_button_ = new QPushButton(frame_);
    close_button_->setObjectName(QStringLiteral("close_bt"));
    close_button_->setMinimumSize(0, 0);
    close_button_->setMaximumSize(10, 10);
    close_button_->setIcon(QIcon(QStringLiteral(":/img/tips/close")));
    close_button_->setIconSize(QSize(kIconSize, kIconSize));
    row->addWidget(icon_label_);
    row->addWidget(text_label_);
    row->addWidget(close_button_);
    connect(close_button_, &QPushButton::clicked, this, &ZLToast::OnCloseClicked);

    const qreal ratio = devicePixelRatioF();
    info_icon_ = RenderIcon(QStringLiteral(":/img/tips/info"), ratio);
    success_icon_ = RenderIcon(QStringLiteral(":/img/tips/right"), ratio);
    error_icon_ = RenderIcon(QStringLiteral(":/img/tips/error"), ratio);

    display_timer_ = new QTimer(this);
    display_timer_->setSingleShot(true);
    connect(display_timer_, &QTimer::timeout, this, &ZLToast::dismiss);
}

ZLToast::~ZLToast() = default;

// The size counts UTF-16 units, so a common Chinese character counts as one. The limits are
// exclusive: 9 gives 1500, 10 gives 2250 and 20 gives 3000.
int ZLToast::DisplayTimeMs(const QString& text) {
    if (text.size() < 10) return 1500;
    if (text.size() < 20) return 2250;
    return 3000;
}

void ZLToast::ShowToast(int type, QString text) {
    if (!busy_) {
        DisplayToast(type, std::move(text));
        return;
    }
    // The queue is searched by text alone, so a repeated message keeps its first place and its
    // first type.
    for (const Message& waiting : std::as_const(pending_)) {
        if (waiting.text == text) {
            return;
        }
    }
    if (text == text_label_->text()) {
        return;
    }
    pending_.append({type, std::move(text)});
}

void ZLToast::DisplayToast(int type, QString text) {
    if (text.isEmpty()) {
        return;
    }
    busy_ = true;
    // Marks this as a new message, so that a fade-out begun for the one before can tell it no
    // longer owns the window.
    ++shown_serial_;
    text.remove(QStringLiteral("grpc"), Qt::CaseSensitive);
    text_label_->setText(text);
    shown_type_ = type;
    icon_label_->setPixmap(IconOfType(type));

    const int width = font_metrics_.boundingRect(text).width();
    // The label gets a fixed width from the measured text: 100 px becomes 105, while 600 px
    // becomes 480 and the text wraps onto more lines.
    text_label_->setFixedWidth(width <= kMaxTextWidth ? width + 5 : kMaxTextWidth);
    // The order matters: the frame takes its size from the label's new width, the window copies
    // the frame, and the position is then computed from the window's final size.
    frame_->adjustSize();
    setFixedSize(frame_->size());
    move(ScreenUtil::GetInstance()->GetToastPos(this->width(), height()));
    FadeIn();
}

void ZLToast::FadeIn() {
    // Starting the fade before show() puts the opacity at 0 first, so the window does not flash up
    // fully opaque.
    StartFade(0.0, 1.0);
    show();
    // The time runs from the start of the fade-in, so a 1500 ms display includes the 200 ms fade.
    display_timer_->start(DisplayTimeMs(text_label_->text()));
}

// Reached from the display timer and open to callers as a slot. A call during a running fade-out
// is ignored, so the end of one message is handled once. busy_ stays set during the fade, so texts
// arriving then are queued.
void ZLToast::dismiss() {
    if (fade_out_ != nullptr) {
        return;
    }
    fade_out_ = StartFade(1.0, 0.0);
    // Captured by value and compared at the end of the fade: if message 7 was fading and the
    // counter has reached 8, the window is left to message 8.
    const quint64 serial = shown_serial_;
    connect(fade_out_, &QPropertyAnimation::finished, this, [this, serial] {
        // The close button may have moved on to the next message meanwhile: leave that one alone.
        fade_out_ = nullptr;
        if (serial != shown_serial_) {
            return;
        }
        hide();
        // Must be cleared before the next text is taken, because DisplayToast sets it again; the
        // other way round a visible message would count as idle.
        busy_ = false;
        ShowNextQueued();
    });
}

// Does not check busy_ itself, so a caller has to finish the current message first, as both
// callers here do.
void ZLToast::ShowNextQueued() {
    if (pending_.isEmpty()) {
        return;
    }
    const Message next = pending_.takeFirst();
    DisplayToast(next.type, next.text);
}

void ZLToast::CloseToast() {
    display_timer_->stop();
    emit releaseAnim();
    fade_out_ = nullptr;
    close();
}

QString ZLToast::CurrentText() const { return busy_ ? text_label_->text() : QString(); }

void ZLToast::paintEvent(QPaintEvent* /*event*/) {
    // Only the rounded dark frame shows; the window itself stays clear.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::Colour(THEME_TRANSPARENT));
    painter.drawRect(rect());
}

void ZLToast::OnCloseClicked() {
    // Otherwise the timer would still fire and fade a window that is already hidden when nothing
    // is waiting.
    display_timer_->stop();
    if (fade_out_ != nullptr) {
        fade_out_->stop();  // deletes itself; its end never comes
        // The stopped animation is deleted later, not at once, so the pointer is cleared by hand;
        // if it stayed set, dismiss() would take the fade for a running one and return.
        fade_out_ = nullptr;
    }
    busy_ = false;
    hide();
    // A fade stopped halfway leaves the window partly transparent, so full opacity is restored.
    setWindowOpacity(1.0);
    ShowNextQueued();
}

// Makes a new animation for each fade. It deletes itself when it stops, so the returned pointer
// must not be kept without a guard; fade_out_ is a QPointer for that reason.
QPropertyAnimation* ZLToast::StartFade(double from, double to) {
    auto* animation = new QPropertyAnimation(this, "windowOpacity", this);
    animation->setDuration(kFadeMs);
    animation->setStartValue(from);
    animation->setEndValue(to);
    // Lets one signal stop whatever fades are running, including fade-ins, to which no pointer is
    // kept.
    connect(this, &ZLToast::releaseAnim, animation, &QPropertyAnimation::stop);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return animation;
}

QPixmap ZLToast::IconOfType(int type) const {
    switch (type) {
        case 0:
        case 2:
            return success_icon_;
        case 1:
            return info_icon_;
        case 3:
            return error_icon_;
        default:
            // A null pixmap clears the label, but its fixed 20 px width still takes up room in the
            // row.
            return {};
    }
}

}  // namespace zerlin
