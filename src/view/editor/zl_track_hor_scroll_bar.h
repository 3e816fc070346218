#pragma once
#include "view/editor/base_scrollbar.h"

namespace zerlin {

class Document;

/// The arrangement view's horizontal bar: taller, scale dragging on, and its handle shows a
/// miniature of the tracks' patterns. GUI thread only.
class ZLTrackHorScrollBar final : public BaseScrollbar {
    Q_OBJECT
public:
    /// Draws the tracks of `document`'s work.
    ZLTrackHorScrollBar(Document& document, QWidget* parent);

    QSize sizeHint() const override { return {10, 30}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Document& document_;
};

}  // namespace zerlin
