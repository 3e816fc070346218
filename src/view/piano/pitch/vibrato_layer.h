#pragma once
#include <QList>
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
/// rate, phase, fade-in and fade-out) and the wave it produces. Each gesture that changes the
/// vibrato (a new one, a handle released) is one undo step that also writes the wave into the
/// pattern's pitch curve, so what is sung follows at once; letting go of the note writes nothing.
/// Owned by the pitch line editor; GUI thread only.
class VibratoLayer final : public QObject {
    Q_OBJECT
public:
    enum Handle { kAttack, kRelease, kStartEdge, kEndEdge, kBody, kAmplitude, kFrequency, kPhase, kNone };

    VibratoLayer(QGraphicsScene* scene, PianoState* owner);

    void Press(QGraphicsSceneMouseEvent* event);
    void Move(QGraphicsSceneMouseEvent* event);
    void Release(QGraphicsSceneMouseEvent* event);
    void Paint(QPainter* painter);
    /// Lets go of the current note, putting back a drag in progress; writes nothing.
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

    /// The pitch curve under the current note as it was before its vibrato was written there:
    /// each gesture writes the wave over it anew, so ticks the vibrato leaves get it back.
    struct Base {
        std::shared_ptr<SingPattern> pattern;
        std::shared_ptr<Note> note;
        int note_start = 0;
        int note_width = 0;
        int from = 0;            // pattern tick of values[0]
        QList<float> values;     // the curve
        QList<float> ride;       // what an overlaid wave rides on: the curve, else the predicted pitch
        bool overlay = false;    // as the wave was last written
    };

    Geometry Compute() const;
    void UpdateHandles(const Geometry& geometry);
    void Drag(QPointF pos);
    /// The base of the current note, taken from the live curve unless the one held still explains
    /// it (the curve is what `before` wrote over it).
    void TakeBase(const Vibrato& before);
    /// The base over its range with `vibrato`'s wave written in.
    QList<float> Compose(const Vibrato& vibrato, bool overlay) const;
    float WaveAt(const Vibrato& vibrato, int tick, bool overlay) const;
    /// One undo step: the vibrato from `before` to the note's values, and the curve they write.
    void Commit(const std::shared_ptr<Vibrato>& before);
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
    Base base_;
};

}  // namespace zerlin
