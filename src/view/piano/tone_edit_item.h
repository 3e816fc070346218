#pragma once
#include <QGraphicsItem>
#include <QList>
#include <QRectF>

namespace zerlin {

/// The syllable-tone picker over a rap note in lyric edit mode: five buttons (tones 1 to 4 and
/// the neutral tone 5), collapsed to the current tone's glyph unless lyric entry edits its note.
/// Child of its note item; GUI thread only.
class ToneEditItem : public QGraphicsItem {
public:
    enum { Type = UserType + 21 };

    explicit ToneEditItem(QGraphicsItem* parent);

    int type() const override { return Type; }
    int tone() const { return tone_; }
    void SetTone(int tone);
    bool expanded() const { return expanded_; }
    void SetExpanded(bool expanded);
    /// A press on the expanded item: the button under the point becomes the note's pending tone.
    void PickTone(QPointF scene_pos);
    /// Call when edit mode changes.
    void EditModeChanged();
    const QList<QRectF>& buttons() const { return buttons_; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    void PaintButton(QPainter* painter, int index, const QRectF& rect, bool highlighted) const;

    int tone_ = 1;
    QList<QRectF> buttons_;
    bool expanded_ = false;
};

}  // namespace zerlin
