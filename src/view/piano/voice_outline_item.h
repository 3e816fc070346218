#pragma once
#include <QGraphicsItem>

namespace zerlin {

class PianoState;

/// The rendered voice of the open pattern, drawn as a loudness outline in a band behind its
/// notes. Below every note and invisible to the mouse (its shape is empty), so the tools see
/// the roll as if it were not there. Owned by the piano scene; GUI thread only.
class VoiceOutlineItem final : public QGraphicsItem {
public:
    enum { Type = UserType + 7 };
    static constexpr double kZValue = -1.0;
    /// Rows the band reaches beyond the highest and lowest note.
    static constexpr double kMarginRows = 2.0;

    explicit VoiceOutlineItem(PianoState* controller);

    int type() const override { return Type; }
    /// The pattern's stretch over all 128 rows; follows the pattern and the zoom.
    void UpdateGeometry();
    /// The band the outline fills, in scene coordinates: around the open pattern's notes.
    QRectF Band() const;

    QRectF boundingRect() const override { return rect_; }
    QPainterPath shape() const override { return {}; }
    bool contains(const QPointF& /*point*/) const override { return false; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QRectF PatternRect() const;

    PianoState* controller_;
    QRectF rect_;
};

}  // namespace zerlin
