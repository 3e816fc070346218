/*
 * Shows a title and an optional key text in a small window that hides itself after a while.
 * ShowTip and HideTip control visibility, the hide timer and the fade. The opacity is a Qt
 * property driven by the animation; each change goes out as opacityChanged, which feeds the
 * graphics effect and requests a repaint. HideTip always returns the opacity to 1, so the next
 * showing starts from a known state.
 */
#include "view/widget/zl_tool_tip.h"

#include "view/theme/palette.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QTimer>

namespace zerlin {

ZLToolTip::ZLToolTip(int style, const QString& title, const QString& key_text, QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(windowFlags() | Qt::ToolTip | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    setAutoFillBackground(false);

    title_label_ = new QLabel(this);
    key_label_ = new QLabel(this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->setSpacing(4);
    layout->addWidget(title_label_);
    layout->addWidget(key_label_);

    opacity_effect_ = new QGraphicsOpacityEffect(this);
    opacity_effect_->setOpacity(opacity_);
    setGraphicsEffect(opacity_effect_);
    connect(this, &ZLToolTip::opacityChanged, opacity_effect_, &QGraphicsOpacityEffect::setOpacity);
    connect(this, &ZLToolTip::opacityChanged, this, qOverload<>(&QWidget::update));

    // Transparent for the first five sixths, so only a pointer that stays gets the tip.
    animation_ = new QPropertyAnimation(this, "opacity", this);
    animation_->setEasingCurve(QEasingCurve::OutSine);
    animation_->setDuration(kFadeInMs);
    animation_->setKeyValueAt(0.0, 0.0);
    // The second zero holds the opacity flat; without this key frame it would rise from the very
    // start.
    animation_->setKeyValueAt(5.0 / 6.0, 0.0);
    animation_->setKeyValueAt(1.0, 1.0);

    // The setters write to the labels and resize the window, so they can run only after the labels
    // and the layout exist.
    SetStyle(style);
    SetTitle(title);
    SetKeyText(key_text);

    hide_timer_ = new QTimer(this);
    hide_timer_->setSingleShot(true);
    hide_timer_->setInterval(kHideAfterMs);
    connect(hide_timer_, &QTimer::timeout, this, &ZLToolTip::HideTip);

    hide();
}

// Any style but 0 gets the same label colours. The stored value is read again in ShowTip, so a new
// style changes the fade from the next showing on.
void ZLToolTip::SetStyle(int style) {
    style_ = style;
    if (style == 0) {
        title_label_->setStyleSheet(QStringLiteral("QLabel { color: " THEME_INK_DARK "; }"));
        key_label_->setStyleSheet(QStringLiteral("QLabel { color: " THEME_TEXT_TIP_DARK "; }"));
    } else {
        title_label_->setStyleSheet(QStringLiteral("QLabel { color: " THEME_TIP_TITLE "; }"));
        key_label_->setStyleSheet(QStringLiteral("QLabel { color: " THEME_TEXT_TIP_KEY "; }"));
    }
}

void ZLToolTip::SetTitle(const QString& title) {
    title_label_->setText(title);
    adjustSize();
}

void ZLToolTip::SetKeyText(const QString& key_text) {
    key_label_->setText(key_text);
    // A hidden label drops out of the layout together with the 4 px spacing, so a tip without a
    // key is just as wide as its title needs.
    key_label_->setVisible(!key_text.isEmpty());
    adjustSize();
}

void ZLToolTip::ShowTip() {
    if (isHidden()) {
        if (style_ != 0) {
            // HideTip left the opacity at 1, so it is set to 0 before show(); otherwise the tip
            // would appear opaque for a moment before the fade takes over.
            SetOpacity(0.0);
            animation_->start(QAbstractAnimation::KeepWhenStopped);
        }
        show();
    }
    // Runs for a visible tip as well, so each call gives it the full time again without restarting
    // the fade.
    hide_timer_->start();
}

void ZLToolTip::HideTip() {
    hide();
    // The animation stops before the opacity is reset, as a running one would overwrite the 1 at
    // its next tick. Style 0 relies on this reset, since it never sets the opacity when shown.
    animation_->stop();
    SetOpacity(1.0);
}

void ZLToolTip::SetOpacity(qreal opacity) {
    // While the animation holds at 0, each tick compares 0 with 0, which counts as equal, so no
    // signal or repaint follows.
    if (qFuzzyCompare(opacity, opacity_)) {
        return;
    }
    opacity_ = opacity;
    emit opacityChanged(opacity);
}

void ZLToolTip::mousePressEvent(QMouseEvent* /*event*/) { HideTip(); }

// The window's background is translucent, so the border and fill visible behind the labels come
// from here.
void ZLToolTip::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(theme::Colour(THEME_INK_DARK));
    painter.setBrush(theme::Colour(THEME_TIP_FILL));
    painter.drawRoundedRect(rect(), 2, 2);
}

}  // namespace zerlin
