/*
 * Lets the user put a vibrato on a note, shape it with handles and write the resulting wave into
 * the pattern's pitch curve. Press selects a note and gives it a vibrato if it has none; Move
 * finds the handle under the pointer or, during a drag, changes the live vibrato. Release calls
 * Commit, which records the vibrato and the curve change as one undo step. The shared base_ holds
 * the curve under the wave, so a later edit replaces the wave instead of adding to it. Geometry,
 * hit areas and painting all derive from the same vibrato values.
 */
#include "view/piano/pitch/vibrato_layer.h"

#include <QFontMetricsF>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QPainter>
#include <QPolygonF>
#include <QUndoCommand>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "document/document.h"
#include "edit/command/params/curve_edit_command.h"
#include "edit/command/params/vibrato_edit_command.h"
#include "view/piano/piano_state.h"
#include "view/piano/piano_widget.h"
#include "view/piano/pitch/pitch_line_editor.h"
#include "view/theme/palette.h"
#include "view/widget/locked_edit.h"
#include "works/bean/note.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/tempo.h"
#include "works/bean/vibrato.h"
#include "works/bean/work.h"

namespace zerlin {

namespace {

// In ticks. Press accepts a position this far outside a note, and TakeBase starts its copy this
// far before it, so the two must agree.
constexpr int kNoteMargin = 20;
// Used where no tempo is found or its bpm is not positive, which keeps the division in WavePitch
// valid.
constexpr double kDefaultBpm = 120;

// A new vibrato: rate 5, depth 1, phase 0, fade-in 0.1 to 0.8, fade-out 0.05 from 1.
void SetDefaults(Vibrato& vibrato, float start, float end) { vibrato.Set(start, end, 5, 1, 0, 0.1f, 0.8f, 0.05f, 1); }

// The upper bound is applied last, so it wins if low exceeds high, a case std::clamp does not
// allow.
float Clamp(double value, double low, double high) {
    return static_cast<float>(std::min(std::max(value, low), high));
}

std::shared_ptr<Vibrato> CopyOf(const std::shared_ptr<Vibrato>& vibrato) { return std::make_shared<Vibrato>(vibrato); }

// Exact comparison is enough: a drag that returns to its press point computes the same floats
// again.
bool SameValues(const Vibrato& a, const Vibrato& b) {
    return a.start_percent() == b.start_percent() && a.end_percent() == b.end_percent() && a.freq() == b.freq() &&
           a.amp() == b.amp() && a.phase() == b.phase() && a.attack_len() == b.attack_len() &&
           a.attack_vol() == b.attack_vol() && a.release_len() == b.release_len() &&
           a.release_vol() == b.release_vol();
}

}  // namespace

namespace {

/// The wave of `v` over `note` at pattern tick `tick`, on the note's centre or, with `overlay`, on
/// `ride`; -1 where there is none.
float WavePitch(const Work& work, const SingPattern& pattern, const Note& note, const Vibrato& v, int tick,
                bool overlay, double ride) {
    // The wave runs from tick h to tick e. A note at 100, 400 wide, with start 0.5 and end 1 gives
    // h = 300, e = 500 and d = 200.
    const int width = note.width_pos();
    const int h = note.start_pos() + static_cast<int>(v.start_percent() * static_cast<float>(width));
    const int e = note.start_pos() + static_cast<int>(v.end_percent() * static_cast<float>(width));
    const int d = e - h;
    // An empty span would divide by zero in the envelope.
    if (width <= 0 || d <= 0) {
        return -1.0f;
    }
    // Both are offsets from h: with d = 200 and fades of 0.25 each, the fade-in ends at w = 50 and
    // the fade-out starts at u = 150.
    const int w = static_cast<int>(v.attack_len() * static_cast<float>(d));
    const int u = static_cast<int>((1.0f - v.release_len()) * static_cast<float>(d));
    const double i = tick;
    double envelope = v.attack_vol();
    // Three linear parts. With h = 300, w = 50, u = 150, e = 500 and levels 0.8 and 1, tick 325
    // gives 0.4, tick 400 gives 0.9 and tick 475 gives 0.5. Without a fade-in, w is 0 and the
    // first branch is skipped; without a fade-out, h + u equals e and the last one is; each would
    // otherwise divide by zero.
    if (w > 0 && tick <= h + w) {
        envelope = (i - h) * v.attack_vol() / w;
    } else if (tick < h + u || h + u == e) {
        // When the fades meet there is no stretch to interpolate over, so the attack level stays.
        if (u != w) {
            envelope = v.attack_vol() + (v.release_vol() - v.attack_vol()) * (i - h - w) / (u - w);
        }
    } else {
        envelope = v.release_vol() * (e - i) / (e - (h + u));
    }
    // The tempo is looked up by song tick, hence the pattern's offset; the other ticks here count
    // from the pattern.
    const auto tempo = work.GetTempoByTick(pattern.real_pos() + tick);
    const double bpm = tempo && tempo->bpm() > 0 ? tempo->bpm() : kDefaultBpm;
    const double pi = std::numbers::pi;
    // The cycle count refers to the whole note, not the vibrato's span: rate 5 at 120 bpm makes 5
    // * 60 / 120 = 2.5 cycles across the note's width. A phase of 1 shifts the wave by half a
    // cycle.
    const double s = std::sin(v.phase() * pi + v.freq() * 60.0 / bpm * 2 * pi * (i - h) / width);
    // amp is the full height from trough to crest: depth 1 swings 0.5 semitone to each side.
    const double offset = v.amp() * 0.5 * s * envelope;
    if (!overlay) {
        // A key's row spans one semitone, so key 60 is centred on 60.5.
        return static_cast<float>(note.key_index() + 0.5 + offset);
    }
    // Unvoiced and undrawn: nothing for the wave to ride on.
    if (ride < 0) {
        return -1.0f;
    }
    return static_cast<float>(ride + offset);
}

/// The drawn pitch at `tick`, else the predicted one.
double RideAt(const Work& work, const SingPattern& pattern, int tick) {
    const QList<float>& curve = pattern.GetCurve(0);
    // An erased tick holds -1 and so falls through to the prediction, like a tick past the end of
    // the curve. The result can still be negative.
    const double drawn = tick >= 0 && tick < curve.size() ? curve[tick] : -1.0;
    return drawn >= 0 ? drawn : work.GetRenderedCurveValue(pattern.pattern_id(), 0, tick);
}

}  // namespace

// Takes the ride from the live curve, whereas WaveAt prefers the values held in base_.
float VibratoWavePitch(const Work& work, const SingPattern& pattern, const Note& note, int tick, bool overlay) {
    return WavePitch(work, pattern, note, note.vibrato_values(), tick, overlay,
                     overlay ? RideAt(work, pattern, tick) : -1.0);
}

VibratoLayer::VibratoLayer(QGraphicsScene* scene, PianoState* owner)
    : QObject(scene), owner_(owner), scene_(scene), press_vibrato_(std::make_shared<Vibrato>()) {
    connect(owner_, &PianoState::SnClearState, this, &VibratoLayer::Reset);
}

int VibratoLayer::TickAt(double x) const {
    // Measures from the pattern that owns the selected note, so a drag keeps its origin even if
    // the roll opens another.
    const int real_pos = current_pattern_ ? current_pattern_->real_pos() : owner_->pattern()->real_pos();
    return static_cast<int>(x / owner_->PixelsPerTick()) - real_pos;
}

void VibratoLayer::Repaint() const {
    if (scene_ != nullptr) {
        scene_->update();
    }
}

// The restore needs the note, so it comes before the selection is dropped. Clearing base_ makes
// the next selection copy the curve afresh.
void VibratoLayer::Reset() {
    if (dragging_ && current_note_) {
        // The drag wrote the live vibrato; its step would have come with the release.
        LockedEdit(owner_->document(), [&] { current_note_->vibrato()->Assign(press_vibrato_); });
        Repaint();
    }
    current_note_.reset();
    current_pattern_.reset();
    base_ = Base{};
    active_handle_ = kNone;
    dragging_ = false;
}

// ==== Geometry

VibratoLayer::Geometry VibratoLayer::Compute() const {
    // Needs a selected note and its pattern; callers check both. The edges are truncated to ticks
    // as in WavePitch, so the box lines up with the wave.
    const Note& note = *current_note_;
    const Vibrato& v = *note.vibrato();
    const double px = owner_->PixelsPerTick();
    const double row = owner_->RowHeight();
    const int real_pos = current_pattern_->real_pos();
    const auto width = static_cast<float>(note.width_pos());
    Geometry g;
    g.x1 = (real_pos + note.start_pos() + static_cast<int>(v.start_percent() * width)) * px;
    g.x2 = (real_pos + note.start_pos() + static_cast<int>(v.end_percent() * width)) * px;
    // The box is amp rows high around the note's centre: key 60, depth 1 and rows of 10 give top
    // 670 and bottom 680.
    g.top = (128.0 - (note.key_index() + 0.5 + v.amp() / 2.0)) * row;
    g.bottom = (128.0 - (note.key_index() + 0.5 - v.amp() / 2.0)) * row;
    const double span = g.x2 - g.x1;
    const double height = g.bottom - g.top;
    // Fade lengths are fractions of the box's width and levels fractions of its height: between
    // 670 and 680, a level of 0.8 lies at y = 672.
    g.attack = QPointF(g.x1 + v.attack_len() * span, g.bottom - v.attack_vol() * height);
    g.release = QPointF(g.x2 - v.release_len() * span, g.bottom - v.release_vol() * height);
    return g;
}

void VibratoLayer::UpdateHandles(const Geometry& g) {
    const auto centred = [](QPointF centre, double size) {
        return QRectF(centre.x() - size / 2, centre.y() - size / 2, size, size);
    };
    const double height = g.bottom - g.top;
    handle_rects_[kSlotAttack] = centred(g.attack, 6);
    handle_rects_[kSlotRelease] = centred(g.release, 6);
    // The knobs keep their size when amp is 0 and the box is flat, so the depth can still be
    // dragged up again.
    handle_rects_[kSlotAmplitude] = centred(QPointF(g.x1 + (g.x2 - g.x1) / 2, g.top), 10);
    handle_rects_[kSlotPhase] = centred(QPointF(g.x1, g.bottom), 10);
    handle_rects_[kSlotFrequency] = centred(QPointF(g.x2, g.bottom), 10);
    handle_rects_[kSlotStart] = QRectF(g.x1 - 1.5, g.top, 3, height);
    handle_rects_[kSlotEnd] = QRectF(g.x2 - 1.5, g.top, 3, height);
    handle_rects_[kSlotBody] = QRectF(g.x1, g.top, g.x2 - g.x1, height);
}

// ==== Mouse

void VibratoLayer::Press(QGraphicsSceneMouseEvent* event) {
    if (!owner_->HasPattern()) {
        return;
    }
    const auto& pattern = owner_->pattern();
    const QPointF pos = event->scenePos();
    // The inner max keeps the upper bound from falling below 0 for an empty pattern, which
    // std::clamp does not allow.
    const int t = std::clamp(static_cast<int>(pos.x() / owner_->PixelsPerTick()) - pattern->real_pos(), 0,
                             std::max(0, pattern->real_dur() - 1));
    std::shared_ptr<Note> candidate;
    for (int i = 0; i < pattern->GetNoteCount(); ++i) {
        const auto& note = pattern->GetNote(i);
        if (note->start_pos() - kNoteMargin <= t && t <= note->start_pos() + note->width_pos() + kNoteMargin) {
            candidate = note;
            break;
        }
    }
    // Neighbouring notes can both claim a position. With notes at 100 to 200 and 210 to 300, tick
    // 205 fits both; the loop takes the first, but the selected note wins here, so its handles
    // stay reachable.
    if (current_note_ && current_pattern_ == pattern && current_note_->start_pos() - kNoteMargin < t &&
        t < current_note_->start_pos() + current_note_->width_pos() + kNoteMargin) {
        candidate = current_note_;
    }
    const double depth = current_note_ ? current_note_->vibrato()->amp() : 1.0;
    const double q = 128.0 - pos.y() / owner_->RowHeight();
    // The pointer must be within the depth plus 0.2 semitone of the key: for key 60 and depth 1,
    // between 58.8 and 61.2.
    if (candidate && (q - depth >= candidate->key_index() + 0.2 || candidate->key_index() - 0.2 >= q + depth)) {
        candidate.reset();
    }
    if (candidate != current_note_) {
        current_note_ = candidate;
        current_pattern_ = candidate ? pattern : nullptr;
        base_ = Base{};
        if (current_note_) {
            // TakeBase reads the selected note and pattern, so both are set first. The emptied
            // base_ forces a new copy.
            TakeBase(current_note_->vibrato_values());
        }
        // Handles found over the previous note mean nothing on this one.
        active_handle_ = kNone;
    }
    if (current_note_) {
        if (!current_note_->HasVibrato()) {
            auto before = std::make_shared<Vibrato>();
            // Start equal to end is an empty span, for which WavePitch gives -1, so composing this
            // state leaves the base curve as it is.
            SetDefaults(*before, 0.5f, 0.5f);
            const auto& vibrato = current_note_->vibrato();
            LockedEdit(owner_->document(), [&] {
                // The vibrato runs from the pressed tick to the note's end: tick 300 on a note at
                // 100, 400 wide, starts it at 0.5.
                SetDefaults(*vibrato, static_cast<float>(t - current_note_->start_pos()) /
                                          static_cast<float>(current_note_->width_pos()), 1);
            });
            Commit(before);
        }
        // The handle comes from the last hover in Move. It was just cleared if the note changed,
        // so the press that selects a note cannot also start a drag.
        if (active_handle_ != kNone) {
            press_position_ = pos;
            // Drag computes from these values, Commit uses them as the old state and Reset puts
            // them back.
            press_vibrato_ = CopyOf(current_note_->vibrato());
            dragging_ = true;
        }
    }
    Repaint();
}

void VibratoLayer::Move(QGraphicsSceneMouseEvent* event) {
    if (!current_note_ || !current_pattern_) {
        return;
    }
    const QPointF pos = event->scenePos();
    if (dragging_) {
        Drag(pos);
    } else {
        UpdateHandles(Compute());
        // The first hit wins, so the small handles come before the edges they overlap, and the
        // body, which covers the inside of the box, comes last.
        static constexpr std::pair<Slot, Handle> kOrder[] = {
            {kSlotFrequency, kFrequency}, {kSlotPhase, kPhase}, {kSlotAmplitude, kAmplitude},
            {kSlotAttack, kAttack},       {kSlotRelease, kRelease}, {kSlotStart, kStartEdge},
            {kSlotEnd, kEndEdge},         {kSlotBody, kBody}};
        active_handle_ = kNone;
        for (const auto& [slot, handle] : kOrder) {
            if (handle_rects_[slot].contains(pos)) {
                active_handle_ = handle;
                break;
            }
        }
        if (owner_->view() != nullptr) {
            Qt::CursorShape shape = Qt::ArrowCursor;
            switch (active_handle_) {
                case kStartEdge: case kEndEdge: case kFrequency: case kPhase: shape = Qt::SizeHorCursor; break;
                case kAmplitude: shape = Qt::SizeVerCursor; break;
                case kBody: shape = Qt::SizeAllCursor; break;
                default: break;
            }
            owner_->view()->viewport()->setCursor(shape);
        }
    }
    Repaint();
}

void VibratoLayer::Drag(QPointF pos) {
    // Most handles add the whole distance since the press to the pressed values, so rounding does
    // not build up and going back to the press point restores them.
    const Vibrato& p = *press_vibrato_;
    Vibrato& v = *current_note_->vibrato();
    const Geometry g = Compute();
    const double span = g.x2 - g.x1;
    const double row = owner_->RowHeight();
    const double dx = pos.x() - press_position_.x();
    const double dy = press_position_.y() - pos.y();
    const double width = current_note_->width_pos();
    // Height of the box at the press: depth 2 with rows of 10 is 20 pixels, so moving up by 10
    // raises a level by 0.5. It is 0 for a flat box, where levels cannot be set by height.
    const double level_scale = p.amp() * row;
    // The drag writes the live vibrato, which the rendering threads read; its command comes at the release.
    const DocumentLock lock = owner_->document().Lock();
    switch (active_handle_) {
        case kAttack:
            if (span > 0) {
                // Each fade is limited to what the other leaves, so they cannot overlap: with a
                // fade-out of 0.3, the fade-in stops at 0.7.
                v.set_attack_len(Clamp(p.attack_len() + dx / span, 0, 1 - v.release_len()));
            }
            if (level_scale > 0) {
                v.set_attack_vol(Clamp(p.attack_vol() + dy / level_scale, 0, 1));
            }
            break;
        case kRelease:
            if (span > 0) {
                v.set_release_len(Clamp(p.release_len() - dx / span, 0, 1 - v.attack_len()));
            }
            if (level_scale > 0) {
                v.set_release_vol(Clamp(p.release_vol() + dy / level_scale, 0, 1));
            }
            break;
        case kStartEdge:
            // The edges follow the pointer's tick itself, not the distance from the press, and are
            // held within the note.
            v.set_start_percent(Clamp((TickAt(pos.x()) - current_note_->start_pos()) / width, 0, 1));
            break;
        case kEndEdge:
            v.set_end_percent(Clamp((TickAt(pos.x()) - current_note_->start_pos()) / width, 0, 1));
            break;
        case kBody: {
            const double delta = (TickAt(pos.x()) - TickAt(press_position_.x())) / width;
            // Both edges move or neither does, which keeps the length: from 0.25 to 0.75, a shift
            // of 0.3 would end at 1.05, so the last accepted position stays.
            if (p.start_percent() + delta >= 0 && p.end_percent() + delta <= 1) {
                v.set_start_percent(static_cast<float>(p.start_percent() + delta));
                v.set_end_percent(static_cast<float>(p.end_percent() + delta));
            }
            break;
        }
        // One row of movement changes the depth by one semitone.
        case kAmplitude: v.set_amp(Clamp(p.amp() + dy / row, 0, 4)); break;
        // 20 pixels count as one unit of rate or phase: 40 to the right takes rate 5 to 7.
        case kFrequency: v.set_freq(Clamp(p.freq() + dx / 20, 3, 20)); break;
        case kPhase: v.set_phase(Clamp(p.phase() + dx / 20, -1, 1)); break;
        default: break;
    }
}

void VibratoLayer::Release(QGraphicsSceneMouseEvent* /*event*/) {
    if (dragging_ && current_note_) {
        dragging_ = false;
        // The live vibrato already has its final values; Commit still has to write the curve and
        // record both.
        Commit(CopyOf(press_vibrato_));
    }
    dragging_ = false;
    Repaint();
}

// ==== Writing the wave

void VibratoLayer::TakeBase(const Vibrato& before) {
    // Keeps in base_ the curve as it was without this layer's wave. `before` is the vibrato whose
    // wave the live curve should still hold, so it must be called before the new wave is written.
    const auto work = owner_->document().work();
    if (!current_note_ || !current_pattern_ || !work) {
        base_ = Base{};
        return;
    }
    const Note& note = *current_note_;
    const QList<float>& curve = current_pattern_->GetCurve(0);
    // A new vibrato may start up to the press margin before its note; the handles keep it inside.
    const int from = std::max(0, note.start_pos() - kNoteMargin);
    // Inclusive and cut at the end of the curve: a note at 100, 400 wide, covers ticks 80 to 500,
    // 421 values.
    const int to = std::min<int>(note.start_pos() + note.width_pos(), static_cast<int>(curve.size()) - 1);
    const bool same_place = base_.pattern == current_pattern_ && base_.note == current_note_ &&
                            base_.note_start == note.start_pos() && base_.note_width == note.width_pos() &&
                            base_.from == from && base_.values.size() == std::max(0, to - from + 1);
    // If the base plus the old wave gives exactly the live curve, nothing else has changed it and
    // the base still holds. base_.overlay is the mode that wave was written in, which may differ
    // from the current setting.
    if (same_place && curve.mid(from, base_.values.size()) == Compose(before, base_.overlay)) {
        return;
    }
    // Anything else changed the curve here (or this note is new to the layer): what is there now
    // is the base, a wave written earlier included.
    base_.pattern = current_pattern_;
    base_.note = current_note_;
    base_.note_start = note.start_pos();
    base_.note_width = note.width_pos();
    base_.from = from;
    base_.values = to >= from ? curve.mid(from, to - from + 1) : QList<float>();
    base_.ride.clear();
    base_.ride.reserve(base_.values.size());
    for (int i = 0; i < base_.values.size(); ++i) {
        // Stored now because RideAt reads the live curve: once the wave is written there, a later
        // overlay would ride on the wave itself.
        base_.ride.append(static_cast<float>(RideAt(*work, *current_pattern_, from + i)));
    }
    base_.overlay = owner_->vibrato_overlay();
}

float VibratoLayer::WaveAt(const Vibrato& vibrato, int tick, bool overlay) const {
    const auto work = owner_->document().work();
    if (!work || !current_note_ || !current_pattern_) {
        return -1.0f;
    }
    const int at = tick - base_.from;
    // Ticks outside the base have no stored ride and fall back to the live curve.
    const bool held = base_.note == current_note_ && at >= 0 && at < base_.ride.size();
    const double ride = !overlay ? -1.0 : held ? base_.ride[at] : RideAt(*work, *current_pattern_, tick);
    return WavePitch(*work, *current_pattern_, *current_note_, vibrato, tick, overlay, ride);
}

QList<float> VibratoLayer::Compose(const Vibrato& vibrato, bool overlay) const {
    QList<float> values = base_.values;
    if (!current_note_) {
        return values;
    }
    // The wave covers [h, e] of the note, as the handles show it.
    const int width = current_note_->width_pos();
    const int h = current_note_->start_pos() + static_cast<int>(vibrato.start_percent() * static_cast<float>(width));
    const int e = current_note_->start_pos() + static_cast<int>(vibrato.end_percent() * static_cast<float>(width));
    // Index i stands for tick base_.from + i: with from = 80, a wave from 300 to 500 fills indices
    // 220 to 420. Ticks outside it, or without a wave pitch, keep their base value.
    for (int i = std::max(0, h - base_.from); i < values.size() && base_.from + i <= e; ++i) {
        const float pitch = WaveAt(vibrato, base_.from + i, overlay);
        if (pitch >= 0) {
            values[i] = pitch;
        }
    }
    return values;
}

void VibratoLayer::Commit(const std::shared_ptr<Vibrato>& before) {
    const auto note = current_note_;
    const auto pattern = current_pattern_;
    const auto work = owner_->document().work();
    if (!note || !pattern || !work) {
        return;
    }
    note->vibrato()->Dump();
    // Must run before the new wave is composed or written, as it compares the live curve with the
    // old vibrato's wave.
    TakeBase(*before);
    const bool overlay = owner_->vibrato_overlay();
    const QList<float> new_values = Compose(note->vibrato_values(), overlay);
    // Remembers the mode of this wave so that the next TakeBase can compose it again and recognise
    // it.
    base_.overlay = overlay;
    QList<float>& curve = pattern->GetCurve(0);
    const QList<float> old_values = curve.mid(base_.from, new_values.size());
    // A handle pressed and let go where it was is no edit.
    if (SameValues(*before, note->vibrato_values()) && new_values == old_values) {
        return;
    }
    auto* group = new QUndoCommand(tr("编辑颤音"));
    // Both commands take the group as parent, which owns them and undoes the vibrato and the curve
    // in one step.
    new VibratoEditCommand(owner_->document(), pattern, note, before, CopyOf(note->vibrato()), group);
    if (new_values != old_values) {
        {
            const DocumentLock lock = owner_->document().Lock();
            for (int i = 0; i < new_values.size(); ++i) {
                // base_.values was cut at the end of the curve, so the index stays in range.
                curve[base_.from + i] = new_values[i];
            }
        }
        new CurveEditCommand(owner_->document(), pattern, base_.from, 0, old_values, new_values, group);
    }
    owner_->document().Execute(group);
    Repaint();
    RequestPitchRendering();
}

// ==== Painting

void VibratoLayer::Paint(QPainter* painter) {
    // The selection outlives a change of the open pattern, but its handles belong only over their
    // own.
    if (!current_note_ || current_pattern_ != owner_->pattern() || !current_note_->HasVibrato()) {
        return;
    }
    const auto work = owner_->document().work();
    const Geometry g = Compute();
    UpdateHandles(g);
    const QColor line = theme::Colour(THEME_VIBRATO_LINE);
    const QColor translucent = theme::Colour(THEME_VIBRATO_HANDLE_ACTIVE);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(QPen(line, 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(handle_rects_[kSlotBody]);

    if (work) {
        const double px = owner_->PixelsPerTick();
        const double row = owner_->RowHeight();
        QList<QPointF> points;
        for (double x = g.x1; x <= g.x2; x += 1) {
            const int tick = std::max(0, static_cast<int>(x / px) - current_pattern_->real_pos());
            // Uses the live vibrato over the stored ride, so a drag previews its wave before the
            // curve is written.
            const float pitch = WaveAt(current_note_->vibrato_values(), tick, owner_->vibrato_overlay());
            if (pitch >= 0) {
                points.append(QPointF(x, (128.0 - pitch) * row));
            }
        }
        // Qt takes the points in pairs, 0 to 1 and 2 to 3, so the wave appears dashed.
        painter->drawLines(points);
    }

    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);
    painter->setBrush(translucent);
    // Fills the envelope's outline: zero at both bottom corners, rising to the attack and release
    // levels.
    painter->drawPolygon(QPolygonF({g.attack, g.release, QPointF(g.x2, g.bottom), QPointF(g.x1, g.bottom)}));

    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setBrush(line);
    const double height = g.bottom - g.top;
    painter->drawRect(QRectF(g.x1 - 1, g.top - 1.5, 2, height + 3));
    painter->drawRect(QRectF(g.x2 - 1, g.top - 1.5, 2, height + 3));

    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QPen(Qt::white, 1));
    painter->setBrush(active_handle_ == kAttack ? translucent : line);
    // The radii, 3 here and 5 for the knobs below, match the 6 and 10 wide hit areas in
    // UpdateHandles and need to change with them.
    painter->drawEllipse(g.attack, 3, 3);
    painter->setBrush(active_handle_ == kRelease ? translucent : line);
    painter->drawEllipse(g.release, 3, 3);

    painter->setPen(Qt::NoPen);
    const QColor knob = theme::Colour(THEME_VIBRATO_KNOB);
    const QColor knob_active = theme::Colour(THEME_VIBRATO_KNOB_ACTIVE);
    painter->setBrush(active_handle_ == kAmplitude ? knob_active : knob);
    painter->drawEllipse(QPointF(g.x1 + (g.x2 - g.x1) / 2, g.top), 5, 5);
    painter->setBrush(active_handle_ == kPhase ? knob_active : knob);
    painter->drawEllipse(QPointF(g.x1, g.bottom), 5, 5);
    painter->setBrush(active_handle_ == kFrequency ? knob_active : knob);
    painter->drawEllipse(QPointF(g.x2, g.bottom), 5, 5);

    PaintLabel(painter, g);
    painter->restore();
}

void VibratoLayer::PaintLabel(QPainter* painter, const Geometry& g) const {
    const Vibrato& v = *current_note_->vibrato();
    const auto number = [](float value) { return QString::number(value, 'f', 2); };
    QString text;
    switch (active_handle_) {
        case kAttack:
            text = QStringLiteral("起冲 (") + number(v.attack_len()) + QStringLiteral(", ") +
                   number(v.attack_vol()) + QStringLiteral(")");
            break;
        case kRelease:
            text = QStringLiteral("消去 (") + number(v.release_len()) + QStringLiteral(", ") +
                   number(v.release_vol()) + QStringLiteral(")");
            break;
        case kAmplitude: text = tr("振幅：") + number(v.amp()); break;
        case kFrequency: text = tr("频率：") + number(v.freq()); break;
        case kPhase: text = tr("相位：") + number(v.phase()); break;
        // The edges, the body and no handle have no label; returning here leaves the painter
        // untouched.
        default: return;
    }
    painter->setRenderHint(QPainter::TextAntialiasing, true);
    QFont font = painter->font();
    font.setPointSizeF(12.8);
    painter->setFont(font);
    // Leaves 5 units on each side of the text: an advance of 70 makes the box 80 wide, starting 40
    // left of the middle.
    const double width = QFontMetricsF(font).horizontalAdvance(text) + 10;
    const QRectF box(g.x1 + (g.x2 - g.x1) / 2 - width / 2, g.top - 46, width, 23);
    painter->setPen(Qt::NoPen);
    painter->setBrush(theme::Colour(THEME_SHADE));
    painter->drawRoundedRect(box, 3, 3);
    // The pen, brush and font set here are undone by the restore in Paint.
    painter->setPen(Qt::white);
    painter->drawText(box, Qt::AlignCenter, text);
}

}  // namespace zerlin
