#pragma once

#include <QList>

#include <memory>
#include <string>

#include "ai/engine/quantified_syllable.h"
#include "works/bean/pattern_id.h"

namespace zerlin {

class CurveContainer;
struct QuantifiedFragment;

/// A singing pattern turned into timed syllables in seconds from the pattern start, with the
/// pattern's identity, rap settings, model ids and curves on the 5 ms frame grid. Made by
/// QuantifyScore on the rendering thread and read by the splitter; plain data, no locks.
struct QuantifiedScore {
    /// Seconds of silence kept before the first syllable in the curves, and after the last.
    static constexpr double kCurveHead = 0.8;
    static constexpr double kCurveTail = 0.3;

    /// Cuts the score into fragments of at most about 6.2 s, at long rests where it can and with a
    /// cross-faded overlap where it cannot. Empty for a null score or one without syllables.
    /// Defined with the splitter (split_util.cpp).
    static QList<std::shared_ptr<QuantifiedFragment>> BuildFragments(const std::shared_ptr<QuantifiedScore>& score);

    /// Seconds: the syllables' durations added in order.
    double Duration() const;
    /// Curve `id` (0 pitch in Hz, 1 energy, 2 volume); empty without curves or for a bad id.
    QList<float> GetCurve(int id) const;
    /// The span the curves cover, in seconds from the pattern start.
    double CurveWindowStart() const { return lead - kCurveHead; }
    double CurveWindowEnd() const { return Duration() + lead + kCurveTail; }

    QList<std::shared_ptr<QuantifiedSyllable>> syllables;
    /// Frame 0 lies at CurveWindowStart(); null when the score is empty or the window was bad.
    std::shared_ptr<CurveContainer> curves;
    /// Seconds from the pattern start to the first event.
    double lead = 0;
    bool is_rap = false;
    bool use_note_pitch = false;
    /// The pattern's real_pos in seconds from the start of the work.
    double real_start_time = 0;
    int real_pos = 0;
    int real_dur = 0;
    PatternID pattern_id;
    std::string phone_align_model_id;
    std::string pitch_model_id;
    std::string power_model_id;
    std::string energy_model_id;
    std::string wave_model_id;
};

}  // namespace zerlin
