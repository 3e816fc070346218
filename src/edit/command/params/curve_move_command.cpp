/*
 * Moves stretches of a pattern's curves and can put them back. Add filters the moves, merges the
 * ticks they touch into runs and picks one of two forms. The general form keeps old values per
 * run: redo clears the old places and writes the moved values from that copy, and undo copies the
 * runs back. The shift-only form changes pitch relative to what the curve holds, so it tracks its
 * state in a flag and stores just the values that arithmetic cannot restore. Both forms end by
 * telling the document.
 */
#include "edit/command/params/curve_move_command.h"

#include <QObject>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <iterator>
#include <limits>
#include <utility>

#include "document/document.h"
#include "works/bean/curve_container.h"
#include "works/bean/sing_pattern.h"

namespace zerlin {

namespace {

// Marks a tick without a value. It lies below 0, so a pitch shift leaves it alone.
constexpr float kBlank = -1.0f;

// True when the whole old range lands where it was; the key may still change. A shortened move
// does not count, because its tail must be cleared: 10..20 with a count of 8 leaves ticks 18 and
// 19 blank.
bool InPlace(const CurveMoveCommand::Move& m) {
    return m.new_start == m.old_start && m.count == m.old_end - m.old_start;
}

// Compares bit patterns a block at a time, without a branch per value, so that the common
// all-blank case vectorises; -1 has one bit pattern and no value of another pattern equals it.
bool AllBlank(const float* from, const float* to) {
    constexpr qsizetype kBlock = 256;
    constexpr auto kBlankBits = std::bit_cast<uint32_t>(kBlank);
    while (from != to) {
        const qsizetype n = std::min<qsizetype>(kBlock, to - from);
        uint32_t differ = 0;
        for (qsizetype i = 0; i < n; ++i) {
            // The XOR is zero only for equal bits, and the OR remembers a difference anywhere in
            // the block, so one test after the loop is enough.
            differ |= std::bit_cast<uint32_t>(from[i]) ^ kBlankBits;
        }
        if (differ != 0) {
            return false;
        }
        from += n;
    }
    return true;
}

// A key move's pitch shift and its inverse: pitches in 0..127 move, blanks and the rest stay.
float Shift(float v, float delta) { return v >= 0 && v <= 127 ? v + delta : v; }
// The blank test matters for downward shifts: with a delta of -5, pitch 4 becomes -1 and can no
// longer be told from a blank. Such a value is not shifted back here; AddShift records it instead.
float Unshift(float v, float delta) { return v != kBlank && v >= delta && v <= 127 + delta ? v - delta : v; }

// Compares bits instead of using ==, so 0 and -0 differ and a NaN equals itself.
bool SameBits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

}  // namespace

void CurveMoveCommand::Add(Document& document, const std::shared_ptr<SingPattern>& pattern,
                           const std::vector<Move>& moves, QUndoCommand* parent) {
    // The parent owns the new command, and no other pointer to it is kept, so without a parent
    // there is nothing to attach it to.
    if (!pattern || parent == nullptr) {
        return;
    }
    std::vector<Move> kept;
    std::vector<std::pair<int64_t, int64_t>> ranges;
    kept.reserve(moves.size());
    ranges.reserve(moves.size() * 2);
    for (const Move& m : moves) {
        // Summed in 64 bits, so a start and count that together exceed int are caught by the check
        // below instead of overflowing.
        const int64_t new_end = int64_t{m.new_start} + m.count;
        // A count of 0 passes and merely clears the old range. A count above the old length is
        // refused, since redo would read beyond the values kept for that range.
        if (m.old_start < 0 || m.old_end <= m.old_start || m.new_start < 0 || m.count < 0 ||
            m.count > m.old_end - m.old_start || new_end > std::numeric_limits<int>::max()) {
            continue;
        }
        kept.push_back(m);
        ranges.emplace_back(m.old_start, m.old_end);
        if (m.count > 0) {
            ranges.emplace_back(m.new_start, new_end);
        }
    }
    if (kept.empty()) {
        return;
    }
    // The touched ticks as sorted runs; runs that overlap or touch become one.
    std::sort(ranges.begin(), ranges.end());
    std::vector<Run> runs;
    qsizetype total = 0;
    int64_t run_start = ranges.front().first;
    int64_t run_end = ranges.front().second;
    // The offset is the total length of the runs closed before. Ranges 0..10, 5..15 and 20..30
    // give a run at 0 of length 15 with offset 0, and one at 20 of length 10 with offset 15.
    const auto close_run = [&] {
        runs.push_back(Run{static_cast<int>(run_start), static_cast<int>(run_end - run_start), total});
        total += static_cast<qsizetype>(run_end - run_start);
    };
    for (const auto& [from, to] : ranges) {
        // A new run starts only after a gap. Each move's range therefore lies whole within one
        // run, which lets redo read its values as one contiguous block.
        if (from > run_end) {
            close_run();
            run_start = from;
            run_end = to;
        } else {
            run_end = std::max(run_end, to);
        }
    }
    // The loop closes a run only on meeting the next one, so the last is still open here.
    close_run();

    // A curve is left alone when the moves cannot change it: every move writes back onto its own
    // ticks (and, for pitch, shifts nothing), or the curve is blank over every run, since
    // clearing and carrying blanks leaves blanks.
    const bool in_place = std::all_of(kept.begin(), kept.end(), InPlace);
    const bool shifts = std::any_of(kept.begin(), kept.end(), [](const Move& m) { return m.key_delta != 0; });
    // Moves without a key change drop out here, as in place they would write back what is there.
    if (in_place && shifts) {
        std::vector<Move> shifted;
        std::copy_if(kept.begin(), kept.end(), std::back_inserter(shifted), [](const Move& m) { return m.key_delta != 0; });
        std::sort(shifted.begin(), shifted.end(), [](const Move& a, const Move& b) { return a.old_start < b.old_start; });
        // Overlapping ranges would shift their common ticks twice. They fall through to the
        // general form, which works from old values. After the sort, comparing neighbours is
        // enough to find an overlap.
        const bool apart = std::adjacent_find(shifted.begin(), shifted.end(), [](const Move& a, const Move& b) {
                               return a.old_end > b.old_start;
                           }) == shifted.end();
        if (apart) {
            AddShift(document, pattern, std::move(shifted), parent);
            return;
        }
    }
    const CurveContainer& curves = std::as_const(*pattern->curves());
    std::array<std::vector<float>, CurveContainer::kCurveCount> old_values;
    bool changes = false;
    for (int id = 0; id < CurveContainer::kCurveCount; ++id) {
        // With all moves in place, only the pitch curve can change, and only through a key shift.
        if (in_place && !(id == CurveContainer::kPitchCurve && shifts)) {
            continue;
        }
        const QList<float>& curve = curves.GetCurve(id);
        const qsizetype size = curve.size();
        // Both ends are clamped to the curve's size, so a run wholly past the end is an empty
        // stretch and counts as blank.
        const bool blank = std::all_of(runs.begin(), runs.end(), [&](const Run& run) {
            return AllBlank(curve.constData() + std::min<qsizetype>(run.start, size),
                            curve.constData() + std::min<qsizetype>(qsizetype{run.start} + run.length, size));
        });
        if (blank) {
            continue;
        }
        std::vector<float>& values = old_values[id];
        values.reserve(static_cast<size_t>(total));
        for (const Run& run : runs) {
            // Each run must fill its full length, or the offsets of later runs would be wrong.
            // With 100 ticks in the curve, a run of 90..110 takes 10 values and is padded with 10
            // blanks.
            const qsizetype from = std::min<qsizetype>(run.start, size);
            const qsizetype to = std::min<qsizetype>(qsizetype{run.start} + run.length, size);
            values.insert(values.end(), curve.cbegin() + from, curve.cbegin() + to);
            // Ticks past the end are the blank ones a lengthened pattern starts with.
            values.resize(static_cast<size_t>(run.offset + run.length), kBlank);
        }
        changes = true;
    }
    if (changes) {
        new CurveMoveCommand(document, pattern, std::move(kept), std::move(runs), std::move(old_values), parent);
    }
}

// Tries the shift and its inverse on each value without writing to the curve, noting whether
// anything moves and which values would not come back.
void CurveMoveCommand::AddShift(Document& document, const std::shared_ptr<SingPattern>& pattern,
                                std::vector<Move> moves, QUndoCommand* parent) {
    // One pass over the old values, a block at a time without a branch per value so that it
    // vectorises; only a block holding a value the shift back would not restore is walked again.
    constexpr qsizetype kBlock = 256;
    const QList<float>& curve = std::as_const(*pattern->curves()).GetCurve(CurveContainer::kPitchCurve);
    const qsizetype size = curve.size();
    const float* values = curve.constData();
    std::vector<Kept> unshiftable;
    bool changes = false;
    for (const Move& m : moves) {
        const auto delta = static_cast<float>(m.key_delta);
        const qsizetype end = std::min<qsizetype>(m.old_end, size);
        for (qsizetype from = std::min<qsizetype>(m.old_start, size); from < end; from += kBlock) {
            const qsizetype to = std::min(from + kBlock, end);
            uint32_t moved = 0;
            uint32_t lost = 0;
            for (qsizetype t = from; t < to; ++t) {
                const float shifted = Shift(values[t], delta);
                moved |= std::bit_cast<uint32_t>(shifted) ^ std::bit_cast<uint32_t>(values[t]);
                // Rounding can lose bits, and so can a value outside the pitch range: with a delta
                // of 5, 130 stays put on redo but would return as 125.
                lost |= std::bit_cast<uint32_t>(Unshift(shifted, delta)) ^ std::bit_cast<uint32_t>(values[t]);
            }
            changes = changes || moved != 0;
            if (lost == 0) {
                continue;
            }
            for (qsizetype t = from; t < to; ++t) {
                if (!SameBits(Unshift(Shift(values[t], delta), delta), values[t])) {
                    unshiftable.push_back({static_cast<int>(t), values[t]});
                }
            }
        }
    }
    // Values that would not come back are no reason for a command by themselves; some value has to
    // move.
    if (changes) {
        new CurveMoveCommand(document, pattern, std::move(moves), std::move(unshiftable), parent);
    }
}

CurveMoveCommand::CurveMoveCommand(Document& document, std::shared_ptr<SingPattern> pattern, std::vector<Move> moves,
                                   std::vector<Run> runs, std::array<std::vector<float>, 3> old_values,
                                   QUndoCommand* parent)
    : ZLUndoCommand(document, parent, true, false),
      pattern_(std::move(pattern)),
      moves_(std::move(moves)),
      runs_(std::move(runs)),
      old_values_(std::move(old_values)) {
    setText(QObject::tr("编辑曲线"));
}

// Leaves the runs and old values empty; this form works from the curve itself.
CurveMoveCommand::CurveMoveCommand(Document& document, std::shared_ptr<SingPattern> pattern, std::vector<Move> moves,
                                   std::vector<Kept> kept, QUndoCommand* parent)
    : ZLUndoCommand(document, parent, true, false),
      pattern_(std::move(pattern)),
      moves_(std::move(moves)),
      shift_only_(true),
      unshiftable_(std::move(kept)) {
    setText(QObject::tr("编辑曲线"));
}

const float* CurveMoveCommand::OldValuesAt(int id, int tick) const {
    // Finds the first run starting after the tick and steps back one. This needs sorted runs and a
    // tick inside one of them. With runs at 0 and 20 and offsets 0 and 15, tick 23 reads index 18.
    const auto after = std::upper_bound(runs_.begin(), runs_.end(), tick,
                                        [](int t, const Run& run) { return t < run.start; });
    const Run& run = *(after - 1);
    return old_values_[id].data() + run.offset + (tick - run.start);
}

void CurveMoveCommand::ShiftPitch(bool forward) {
    // The shift is relative, so a second redo without this test would add the delta twice.
    if (shifted_ == forward) {
        return;
    }
    QList<float>& list = pattern_->curves()->GetCurve(CurveContainer::kPitchCurve);
    // Measured on each call, since the curve's length may differ from when the command was made;
    // every access below is clamped to it.
    const qsizetype size = list.size();
    float* curve = list.data();
    for (const Move& m : moves_) {
        const auto delta = static_cast<float>(m.key_delta);
        float* from = curve + std::min<qsizetype>(m.old_start, size);
        float* to = curve + std::min<qsizetype>(m.old_end, size);
        if (forward) {
            std::transform(from, to, from, [delta](float v) { return Shift(v, delta); });
        } else {
            std::transform(from, to, from, [delta](float v) { return Unshift(v, delta); });
        }
    }
    // Must follow the shift back, which has just put wrong values on these ticks.
    if (!forward) {
        for (const Kept& k : unshiftable_) {
            if (k.tick < size) {
                curve[k.tick] = k.value;
            }
        }
    }
    shifted_ = forward;
}

void CurveMoveCommand::ApplyRedo() {
    if (shift_only_) {
        ShiftPitch(true);
        Changed();
        return;
    }
    // Every tick of every run is cleared or written by some move, from the kept old values
    // only, so the result never depends on what the curves hold now: redo may run again.
    // All old places are cleared before any new one is written: a note may land on the ticks
    // another one leaves.
    for (int id = 0; id < CurveContainer::kCurveCount; ++id) {
        // Empty means Add found nothing to change in this curve.
        if (old_values_[id].empty()) {
            continue;
        }
        QList<float>& list = pattern_->curves()->GetCurve(id);
        const qsizetype size = list.size();
        float* curve = list.data();
        for (const Move& m : moves_) {
            // An in-place move rewrites all its ticks below, so clearing them first is needless.
            if (!InPlace(m)) {
                std::fill(curve + std::min<qsizetype>(m.old_start, size), curve + std::min<qsizetype>(m.old_end, size),
                          kBlank);
            }
        }
        // Runs in the given order, so where new places overlap the later move wins.
        for (const Move& m : moves_) {
            const float* in = OldValuesAt(id, m.old_start);
            const qsizetype from = std::min<qsizetype>(m.new_start, size);
            // What would land past the end is dropped: 10 values at tick 95 of a 100-tick curve
            // write only 5.
            const qsizetype to = std::min<qsizetype>(qsizetype{m.new_start} + m.count, size);
            if (id == CurveContainer::kPitchCurve && m.key_delta != 0) {
                const auto delta = static_cast<float>(m.key_delta);
                std::transform(in, in + (to - from), curve + from,
                               [delta](float v) { return Shift(v, delta); });
            } else {
                std::copy(in, in + (to - from), curve + from);
            }
        }
    }
    Changed();
}

void CurveMoveCommand::Changed() const {
    document().Tell({ModelNotice::What::kCurvesChanged, nullptr, pattern_, nullptr});
}

void CurveMoveCommand::ApplyUndo() {
    if (shift_only_) {
        ShiftPitch(false);
        Changed();
        return;
    }
    for (int id = 0; id < CurveContainer::kCurveCount; ++id) {
        if (old_values_[id].empty()) {
            continue;
        }
        QList<float>& list = pattern_->curves()->GetCurve(id);
        const qsizetype size = list.size();
        float* curve = list.data();
        // The runs cover both the cleared and the written ticks and do not overlap, so copying
        // them back in any order restores the curve.
        for (const Run& run : runs_) {
            const qsizetype from = std::min<qsizetype>(run.start, size);
            const qsizetype to = std::min<qsizetype>(qsizetype{run.start} + run.length, size);
            std::copy(old_values_[id].cbegin() + run.offset, old_values_[id].cbegin() + run.offset + (to - from),
                      curve + from);
        }
    }
    Changed();
}

}  // namespace zerlin
