#pragma once
#include "view/track/item/base_pattern_item.h"

namespace zerlin {

class SingPattern;

/// A singing pattern on the arrangement's time line. GUI thread only.
class SingPatternItem final : public BasePatternItem {
public:
    using BasePatternItem::BasePatternItem;

    std::shared_ptr<SingPattern> GetSingPattern() const;

protected:
    /// Jumps the piano roll to the clicked tick and to the pitch at the click's height.
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;
    /// Note thumbnails and the rendering-state bar.
    void PaintContent(const QRectF& frame, QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget,
                      bool silenced) override;

    int ModelRealPos() const override;
    int ModelPlayPos() const override;
    int ModelLength() const override;

private:
    /// White stretches can play, black ones wait for rendering, red ones wait for a rendering
    /// that failed; only while not silenced.
    void PaintRenderingState(const QRectF& frame, QPainter* painter) const;
};

}  // namespace zerlin
