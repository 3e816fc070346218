#pragma once
#include <QObject>
#include <QPointF>
#include <QRectF>

#include <array>
#include <memory>

class QGraphicsScene;
class QGraphicsSceneMouseEvent;
class QPainter;

namespace zerlin {

class Note;
class PianoState;
class SingPattern;
class Vibrato;
class Work;

/// The pitch of a note's vibrato wave at pattern tick `tick`: the note's centre (key + 0.5) plus
/// the enveloped wave, or with `overlay` the wave on the drawn pitch (the predicted pitch where
/// nothing is drawn). -1 when there is no wave (an empty span or a zero-width note) or, with
/// `overlay`, no pitch to ride on.
float VibratoWavePitch(const Work& work, const SingPattern& pattern, const Note& note, int tick, bool overlay);

/// The vibrato tool: handles over the current note's vibrato (start and end edges, body, depth,
/// rate, phase, fade-in and fade-out), the wave it produces, and the bake of that wave into the
/// pattern's pitch curve when the user moves on to another note. Owned by the pitch line editor;
/// GUI thread only.
class VibratoLayer final : public QObject {
    Q_OBJECT
public:
    enum Handle { kAttack, kRelease, kStartEdge, kEndEdge, kBody, kAmplitude, kFrequency, kPhase, kNone };

    VibratoLayer(QGraphicsScene* scene, PianoState* owner);

    void Press(QGraphicsSceneMouseEvent* event);
    void Move(QGraphicsSceneMouseEvent* event);
    void Release(QGraphicsSceneMouseEvent* event);
    void Paint(QPainter* painter);
    /// Bakes the current note, if any, and lets it go.
    void Reset();

    const std::shared_ptr<Note>& current_note() const { return current_note_; }
    int active_handle() const { return active_handle_; }

private:
    // Slots of handle_rects_.
    enum Slot { kSlotAttack, kSlotRelease, kSlotAmplitude, kSlotFrequency, kSlotPhase, kSlotStart, kSlotEnd, kSlotBody };
    struct Geometry {
        double x1 = 0;
        double x2 = 0;
        double top = 0;
        double bottom = 0;
        QPointF attack;
        QPointF release;
    };

    Geometry Compute() const;
    void UpdateHandles(const Geometry& geometry);
    void Drag(QPointF pos);
    void Bake();
    void PaintLabel(QPainter* painter, const Geometry& geometry) const;
    /// Pattern-relative tick of a scene x.
    int TickAt(double x) const;
    void Repaint() const;

    PianoState* owner_;
    QGraphicsScene* scene_;
    std::shared_ptr<Note> current_note_;
    // The pattern the current note belongs to: a bake after a pattern switch still goes there.
    std::shared_ptr<SingPattern> current_pattern_;
    std::array<QRectF, 8> handle_rects_;
    bool dragging_ = false;
    QPointF press_position_;
    std::shared_ptr<Vibrato> press_vibrato_;
    int active_handle_ = kNone;
};

}  // namespace zerlin
