// The work's stores of what the synthesis service predicted for its singing patterns: merging a
// fragment's replies, clearing them, reading them, and fitting the stores to edited patterns.
#include <glog/logging.h>

#include <QStringList>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "ai/engine/fragment_feature.h"
#include "works/bean/curve_container.h"
#include "works/bean/note.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/work.h"

namespace zerlin {

namespace {

constexpr int kFramesPerSecond = 200;
constexpr float kNoValue = -1.0f;

// Where a fragment lies on its pattern's tick grid, with the times the spreading needs.
struct FragmentSpan {
    int real_pos = 0;
    int real_dur = 0;
    double pattern_start = 0.0;  // seconds of real_pos
    double pattern_end = 0.0;    // seconds of real_pos + real_dur
    double first_start = 0.0;    // the first syllable, seconds from the pattern start
    double last_start = 0.0;     // the last syllable, seconds from the pattern start
};

FragmentSpan SpanOf(const Work& work, const FragmentFeature& fragment) {
    FragmentSpan span;
    span.real_pos = fragment.real_pos();
    span.real_dur = fragment.real_dur();
    span.pattern_start = work.TickToSecond(span.real_pos);
    span.pattern_end = work.TickToSecond(span.real_pos + span.real_dur);
    span.first_start = fragment.GetStartSeconds();
    const auto last = fragment.LastSyllable();
    span.last_start = last ? last->GetStartTime() : span.first_start;
    return span;
}

// The fragment starts at its first fade when it has one, else at its first syllable.
double SungStart(const FragmentFeature& fragment, const FragmentSpan& span) {
    return fragment.fade_start1() > static_cast<double>(FLT_EPSILON) ? fragment.fade_start1() : span.first_start;
}

// Ticks (from real_pos) that a fragment's replies cover, both ends included.
std::pair<int, int> TickRange(const Work& work, const FragmentFeature& fragment, const FragmentSpan& span) {
    const int first = std::max(0, work.SecondToTick(span.pattern_start + SungStart(fragment, span)) - span.real_pos);
    const int last = span.pattern_start + span.last_start > span.pattern_end
                         ? span.real_dur
                         : work.SecondToTick(span.pattern_start + span.last_start) - span.real_pos;
    return {first, last};
}

// Spreads a series of 200-per-second frames, frame 0 at the first syllable, over the ticks of the
// range, interpolating between frames; writes only existing slots.
template <typename Series>
void SpreadFrames(const Work& work, const FragmentSpan& span, std::pair<int, int> range, const Series& frames,
                  std::vector<float>& store) {
    const int n = frames.size();
    if (n == 0) {
        return;
    }
    const double frame0 = span.pattern_start + span.first_start;
    const int end = std::min(range.second, static_cast<int>(store.size()) - 1);
    for (int t = range.first; t <= end; ++t) {
        const double s = work.TickToSecond(span.real_pos + t) - frame0;
        float value;
        if (s < 0.0) {
            value = frames[0];
        } else {
            const double lo = std::floor(s * kFramesPerSecond);
            const double hi = std::ceil(s * kFramesPerSecond);
            if (hi >= n) {
                value = frames[n - 1];
            } else {
                const int l = static_cast<int>(lo);
                const float step = frames[static_cast<int>(hi)] - frames[l];
                value = static_cast<float>(frames[l] + (s - lo / kFramesPerSecond) * kFramesPerSecond * step);
            }
        }
        store[static_cast<size_t>(t)] = value;
    }
}

// The MIDI number of a control pitch; 0 for a pitch that has none (0 Hz or below, not finite).
float MidiOfHz(float hz) {
    if (!std::isfinite(hz) || hz <= 0.0f) {
        return 0.0f;
    }
    return static_cast<float>(std::round(12.0 * std::log2(hz / 440.0)) + 69.0);
}

// Writes `value` into slots first .. last (both included) below `limit`.
void FillSlots(std::vector<float>& store, int first, int last, size_t limit, float value) {
    const int end = static_cast<int>(std::min(limit, store.size())) - 1;
    for (int t = std::max(first, 0); t <= std::min(last, end); ++t) {
        store[static_cast<size_t>(t)] = value;
    }
}

}  // namespace

// ==== Merging replies

void Work::ApplyBaseMetadata(const std::shared_ptr<FragmentFeature>& fragment) {
    if (!fragment || fragment->syllables().isEmpty()) {
        return;
    }
    const bool rap = fragment->is_rap();
    const auto& rap_reply = fragment->rap_metadata_reply();
    const auto& base_reply = fragment->base_metadata_reply();
    if (rap ? !rap_reply : !base_reply) {
        return;
    }
    const auto& f0s = rap ? rap_reply->f0s() : base_reply->f0s();
    const auto& phones = rap ? rap_reply->predictedphones() : base_reply->predictedphones();
    const FragmentSpan span = SpanOf(*this, *fragment);
    const PatternID& id = fragment->pattern_id();

    std::lock_guard<std::mutex> lock(params_mutex_.mutex);
    SpreadFrames(*this, span, TickRange(*this, *fragment, span), f0s, rendered_pitches_[id]);

    // Three predicted phones per sung syllable, the first starting its consonant; one per silence.
    QHash<const Note*, int>& lens = consonant_lens_[id.pattern_ptr_id()];
    int k = 0;
    for (const auto& syllable : fragment->syllables()) {
        if (syllable->IsSilence()) {
            k += 1;
            continue;
        }
        if (k < phones.size() && syllable->source_note() != nullptr) {
            const double consonant = span.pattern_start + span.first_start + phones.Get(k).starttimeinsec();
            lens[syllable->source_note()] =
                SecondToTick(span.pattern_start + syllable->GetStartTime()) - SecondToTick(consonant);
        }
        k += 3;
    }

    if (!rap) {
        return;
    }
    QHash<const Note*, std::pair<float, float>>& pitches = rap_pitches_[id.pattern_ptr_id()];
    const auto& controls = rap_reply->ctrlinfos();
    for (int j = 0; j < fragment->syllables().size() && j < controls.size(); ++j) {
        const auto& syllable = fragment->syllables()[j];
        if (syllable->IsSilence() || syllable->source_note() == nullptr) {
            continue;
        }
        const float left = MidiOfHz(controls.Get(j).leftpitch());
        pitches[syllable->source_note()] = {left, MidiOfHz(controls.Get(j).rightpitch())};
        LOG(INFO) << "Left pitch " << left;
    }
}

void Work::ApplyAdditionMetadata(const std::shared_ptr<FragmentFeature>& fragment) {
    if (!fragment || fragment->syllables().isEmpty() || !fragment->addition_metadata_reply()) {
        return;
    }
    const FragmentSpan span = SpanOf(*this, *fragment);
    std::lock_guard<std::mutex> lock(params_mutex_.mutex);
    SpreadFrames(*this, span, TickRange(*this, *fragment, span), fragment->addition_metadata_reply()->energy(),
                 rendered_additions_[fragment->pattern_id()]);
}

// ==== Clearing

void Work::ResetRenderedPitch(const PatternID& id) {
    std::lock_guard<std::mutex> lock(params_mutex_.mutex);
    const auto found = rendered_pitches_.find(id);
    if (found != rendered_pitches_.end()) {
        std::fill(found->second.begin(), found->second.end(), kNoValue);
    }
}

void Work::ClearFragmentAdditions(const std::shared_ptr<FragmentFeature>& fragment) {
    if (!fragment || fragment->syllables().isEmpty()) {
        return;
    }
    const FragmentSpan span = SpanOf(*this, *fragment);
    const int first = SecondToTick(span.first_start + span.pattern_start) - span.real_pos;
    const int last = span.pattern_start + span.last_start > span.pattern_end
                         ? span.real_dur
                         : SecondToTick(span.pattern_start + span.last_start) - span.real_pos;
    std::lock_guard<std::mutex> lock(params_mutex_.mutex);
    std::vector<float>& additions = rendered_additions_[fragment->pattern_id()];
    FillSlots(additions, first, last, additions.size(), kNoValue);
}

void Work::ClearFragmentPitch(const std::shared_ptr<FragmentFeature>& fragment) {
    if (!fragment || fragment->syllables().isEmpty()) {
        return;
    }
    const FragmentSpan span = SpanOf(*this, *fragment);
    const int first = SecondToTick(SungStart(*fragment, span) + span.pattern_start) - span.real_pos;
    const int last = SecondToTick(span.pattern_start + span.last_start) - span.real_pos;
    const PatternID& id = fragment->pattern_id();

    std::lock_guard<std::mutex> lock(params_mutex_.mutex);
    std::vector<float>& pitches = rendered_pitches_[id];
    if (pitches.empty()) {
        return;
    }
    // 0 Hz, like a silent frame: no pitch until the fragment is rendered again.
    FillSlots(pitches, first, last, static_cast<size_t>(std::max(span.real_dur, 0)), 0.0f);
    QHash<const Note*, int>& lens = consonant_lens_[id.pattern_ptr_id()];
    for (const auto& syllable : fragment->syllables()) {
        if (!syllable->IsSilence() && syllable->source_note() != nullptr) {
            lens[syllable->source_note()] = 0;
        }
    }
}

// ==== Reading

float Work::GetRenderedCurveValue(const PatternID& id, int kind, int index) const {
    if (kind != CurveContainer::kPitchCurve && kind != CurveContainer::kEnergyCurve) {
        return kNoValue;
    }
    std::lock_guard<std::mutex> lock(params_mutex_.mutex);
    const auto& store = kind == CurveContainer::kPitchCurve ? rendered_pitches_ : rendered_additions_;
    const auto it = store.find(id);
    if (it == store.end() || index < 0 || static_cast<size_t>(index) >= it->second.size()) {
        return kNoValue;
    }
    const float value = it->second[static_cast<size_t>(index)];
    if (kind == CurveContainer::kEnergyCurve) {
        return value;
    }
    return value > 0.0f ? static_cast<float>(HzToPitch(value)) : kNoValue;
}

QStringList Work::GetEditedParamNames() const {
    struct Param {
        int curve;
        const char* name;
        float low;
        float high;
    };
    static const Param kParams[] = {
        {CurveContainer::kPitchCurve, "音高", 0.0f, 127.0f},
        {CurveContainer::kEnergyCurve, "力度", 0.0f, 1.0f},
        {CurveContainer::kVolumeCurve, "音量", 0.0f, 2.0f},
    };
    QList<std::shared_ptr<SingPattern>> patterns;
    for (const std::shared_ptr<Pattern>& pattern : GetAllSingPatterns()) {
        if (auto sing = std::dynamic_pointer_cast<SingPattern>(pattern)) {
            patterns.append(sing);
        }
    }
    QStringList names;
    for (const Param& param : kParams) {
        const bool edited = std::any_of(patterns.cbegin(), patterns.cend(), [&](const auto& pattern) {
            const QList<float>& curve = pattern->curves()->GetCurve(param.curve);
            return std::any_of(curve.cbegin(), curve.cend(),
                               [&](float v) { return v > param.low && v < param.high; });
        });
        if (edited) {
            names.append(QString::fromUtf8(param.name));
        }
    }
    return names;
}

// ==== Copying into notes

namespace {

// Hands every note of the pattern its value from the pattern's hash (`missing` when it has none);
// nothing when the hash is empty. The hash is copied under the lock, the notes written outside it.
template <typename Value, typename Setter>
void CopyIntoNotes(std::mutex& mutex, std::map<qint64, QHash<const Note*, Value>>& store,
                   const std::shared_ptr<SingPattern>& pattern, Value missing, Setter set) {
    if (!pattern) {
        return;
    }
    QHash<const Note*, Value> values;
    {
        std::lock_guard<std::mutex> lock(mutex);
        values = store[pattern->pattern_id().pattern_ptr_id()];
    }
    if (values.isEmpty()) {
        return;
    }
    for (int i = 0; i < pattern->GetNoteCount(); ++i) {
        Note& note = *pattern->GetNote(i);
        set(note, values.value(&note, missing));
    }
}

}  // namespace

void Work::UpdateNoteConsonantLens(const std::shared_ptr<SingPattern>& pattern) {
    CopyIntoNotes(params_mutex_.mutex, consonant_lens_, pattern, 0, [](Note& note, int len) {
        note.set_consonant_len(len);
    });
}

void Work::UpdateNoteRapPitches(const std::shared_ptr<SingPattern>& pattern) {
    CopyIntoNotes(params_mutex_.mutex, rap_pitches_, pattern, std::pair<float, float>{0.0f, 0.0f},
                  [](Note& note, std::pair<float, float> pitches) {
                      note.set_computed_left_pitch(pitches.first);
                      note.set_computed_right_pitch(pitches.second);
                  });
}

// ==== Fitting the stores to the patterns

namespace {

// Entries for exactly the current notes: kept values for notes already there, `fresh` for new
// ones, or `first_time` for every note when the hash was empty.
template <typename Value>
void FitToNotes(QHash<const Note*, Value>& hash, const QList<const Note*>& notes, Value fresh, Value first_time) {
    if (hash.isEmpty()) {
        for (const Note* note : notes) {
            hash.insert(note, first_time);
        }
        return;
    }
    QHash<const Note*, Value> fitted;
    for (const Note* note : notes) {
        fitted.insert(note, hash.value(note, fresh));
    }
    if (fitted != hash) {
        hash = std::move(fitted);
    }
}

}  // namespace

void Work::ResetParams() {
    LOG(INFO) << "zerlin::Work::ResetParams";
    const QList<PatternID> ids = GetAllPatternIds();
    struct SingInfo {
        std::shared_ptr<SingPattern> pattern;
        PatternID id;
        QList<const Note*> notes;
    };
    QList<SingInfo> sing_patterns;
    for (const std::shared_ptr<Pattern>& pattern : GetAllSingPatterns()) {
        auto sing = std::dynamic_pointer_cast<SingPattern>(pattern);
        if (!sing) {
            continue;
        }
        SingInfo info{sing, sing->pattern_id(), {}};
        for (int i = 0; i < sing->GetNoteCount(); ++i) {
            info.notes.append(sing->GetNote(i).get());
        }
        sing_patterns.append(std::move(info));
    }

    std::lock_guard<std::mutex> lock(params_mutex_.mutex);
    QList<PatternID> gone;
    for (const auto& [key, pitches] : rendered_pitches_) {
        if (!ids.contains(key)) {
            gone.append(key);
        }
    }
    for (const PatternID& key : gone) {
        LOG(INFO) << "Remove pattern " << key;
        consonant_lens_.erase(key.pattern_ptr_id());
        rap_pitches_.erase(key.pattern_ptr_id());
        rendered_pitches_.erase(key);
        rendered_additions_.erase(key);
    }

    for (const SingInfo& info : sing_patterns) {
        const qint64 key = info.id.pattern_ptr_id();
        FitToNotes(consonant_lens_[key], info.notes, 0, 0);
        FitToNotes(rap_pitches_[key], info.notes, std::pair<float, float>{0.0f, 0.0f},
                   std::pair<float, float>{-1.0f, -1.0f});

        std::vector<float>& pitches = rendered_pitches_[info.id];
        std::vector<float>& additions = rendered_additions_[info.id];
        const size_t size = static_cast<size_t>(std::max(info.pattern->real_dur(), 0)) + 1;
        // A pattern whose stores were just erased (it moved to another track, or the audio engine
        // renumbered it) needs its vectors back even when its range did not change, or no reply
        // could ever be merged into it again.
        if (info.pattern->is_range_changed() || pitches.size() != size || additions.size() != size) {
            LOG(INFO) << "Old size " << pitches.size() << ", new size " << size;
            pitches.resize(size, kNoValue);
            additions.resize(size, kNoValue);
            info.pattern->set_is_range_changed(false);
        }
    }
}

}  // namespace zerlin
