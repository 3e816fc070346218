/*
 * Watches a target widget's events and decides when its tip appears. Pointer moves inside the hit
 * area show the tip; moving out of that area, leaving the widget or losing focus hides it. The tip
 * window is created on the first need and then reused. For style 1 a press hides the tip and sets
 * suppressed_, which keeps it away until one of those hiding events clears the flag.
 */
#include "view/widget/zl_tool_tiper.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

#include <cmath>

#include "view/widget/zl_tool_tip.h"

namespace zerlin {

ZLToolTiper::ZLToolTiper(QWidget* target, int style, const QString& title, const QString& key_text)
    : QObject(target),
      style_(style),
      title_(title),
      key_text_(key_text),
      hit_test_([](QWidget* w, const QPoint& pos) { return w->rect().contains(pos); }),
      anchor_rect_([](QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->mapToGlobal(w->rect().bottomRight())); }),
      target_(target) {
    target->installEventFilter(this);
    // Moves without a pressed button must reach the target.
    target->setAttribute(Qt::WA_MouseTracking);
}

ZLToolTiper::~ZLToolTiper() {
    // Null when the target's own destruction takes this child along; still set when the tiper is
    // deleted alone, and then the filter has to come off.
    if (target_) {
        target_->removeEventFilter(this);
    }
    if (tip_ != nullptr) {
        // The tip is created without a parent, so nothing else would delete it.
        tip_->deleteLater();
    }
}

ZLToolTip* ZLToolTiper::tip() const {
    if (tip_ == nullptr) {
        tip_ = new ZLToolTip(style_, title_, key_text_, nullptr);
    }
    return tip_;
}

void ZLToolTiper::SetTitle(const QString& title) {
    title_ = title;
    if (tip_ != nullptr) {
        tip_->SetTitle(title);
    }
}

// For a 60 by 20 tip and an 80 by 20 anchor at (100, 50), the centre x is 139, so the left edge is
// 110; the top moves to 54, the bottom row is 73, and the tip goes to (110, 73).
void ZLToolTiper::PlaceTip(QWidget* tip, const QRect& anchor) {
    QRect r = tip->rect();
    r.moveCenter(anchor.center());
    r.moveTop(anchor.top() + 4);
    tip->move(r.bottomLeft());
}

bool ZLToolTiper::eventFilter(QObject* watched, QEvent* event) {
    auto* target = qobject_cast<QWidget*>(parent());
    if (target == nullptr || watched != target) {
        return QObject::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (style_ == 1 && tip_ != nullptr && tip_->isVisible()) {
            // Without this flag the next small pointer move would bring the tip straight back.
            suppressed_ = true;
            tip_->HideTip();
        }
        break;
    case QEvent::MouseMove: {
        const QPointF p = static_cast<QMouseEvent*>(event)->position();
        const QPoint point(static_cast<int>(std::round(p.x())), static_cast<int>(std::round(p.y())));
        if (!hit_test_(target, point)) {
            if (tip_ != nullptr) {
                tip_->HideTip();
            }
            // tip() creates the window here if needed, so tip_ is not null in the branch below.
            // The flag is tested first, so a suppressed move builds nothing.
            suppressed_ = false;
        } else if (!suppressed_ && !tip()->isVisible()) {
            tip_->ShowTip();
            PlaceTip(tip_, anchor_rect_(target));
        }
        break;
    }
    case QEvent::Leave:
    case QEvent::FocusOut:
        if (tip_ != nullptr) {
            tip_->HideTip();
        }
        suppressed_ = false;
        break;
    default:
        break;
    }
    // The events are only observed; returning false lets the target handle them as usual.
    return false;
}

}  // namespace zerlin
