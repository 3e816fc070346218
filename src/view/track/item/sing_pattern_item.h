#pragma once
#include "view/track/item/base_pattern_item.h"

namespace zerlin {

class SingPattern;

/// A singing pattern on the arrangement's time line. GUI thread only.
class SingPatternItem final : public BasePatternItem {
public:
    SingPatternItem(TrackState* state, std::shared_ptr<Track> track, std::shared_ptr<Pattern> pattern,
                    QGraphicsItem* parent = nullptr);

    std::shared_ptr<SingPattern> GetSingPattern() const;
    /// "合成中 60%", "等待合成", "合成失败 2/5"; empty when every fragment is rendered or there is none.
    QString ProgressText() const;
    /// The hover text: the state of each kind of fragment and the cause of a failure.
    QString RenderTip() const;
    /// Where the progress text goes: the right of the part of `frame` that the view painting
    /// through `widget` (its viewport) shows, so a pattern running off-screen still shows it.
    QRectF ProgressTextRect(const QRectF& frame, const QWidget* widget) const;
    /// Repaints the strip of the progress text, when there is one: the view scrolled.
    void UpdateProgressText();

protected:
    /// Jumps the piano roll to the clicked tick and to the pitch at the click's height.
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    /// The rendered voice, the note thumbnails, the rendering-state bar and its progress.
    void PaintContent(const QRectF& frame, QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget,
                      bool silenced) override;

    int ModelRealPos() const override;
    int ModelPlayPos() const override;
    int ModelLength() const override;

private:
    /// A bar under each fragment in the colour of its state, and the progress text while not all
    /// are rendered; only while not silenced.
    void PaintRenderingState(const QRectF& frame, QPainter* painter, const QWidget* widget) const;
    /// The part of `frame` the view painting through `widget` shows; all of it outside a view.
    QRectF VisiblePart(const QRectF& frame, const QWidget* widget) const;
    /// The loudness of what the engine holds for the pattern, behind the note thumbnails.
    void PaintVoice(const QRectF& frame, QPainter* painter, const QStyleOptionGraphicsItem* option) const;
};

}  // namespace zerlin
