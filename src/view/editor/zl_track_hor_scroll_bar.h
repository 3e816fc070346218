#pragma once
#include "view/editor/base_scrollbar.h"

namespace zerlin {

/// The arrangement view's horizontal bar: taller, scale dragging on, and its handle shows a
/// miniature of the tracks' patterns. GUI thread only.
class ZLTrackHorScrollBar final : public BaseScrollbar {
    Q_OBJECT
public:
    explicit ZLTrackHorScrollBar(QWidget* parent);

    QSize sizeHint() const override { return {10, 30}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace zerlin
