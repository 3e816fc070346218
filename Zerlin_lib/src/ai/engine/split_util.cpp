#include "ai/engine/split_util.h"

#include <glog/logging.h>

#include <QChar>
#include <QString>

#include <algorithm>
#include <cmath>

#include "ai/engine/frame_util.h"
#include "ai/engine/note_feature.h"
#include "ai/engine/syllable_feature.h"
#include "util/pinyin/pinyin.h"

DEFINE_double(min_insert_breath_in_sec, 0.3, "Min second to insert breath");

namespace zerlin {
namespace {

// One synthesis call sings about this much.
constexpr double kWindow = 6.2;
// A rest longer than this separates groups that are cut on their own.
constexpr double kLongRest = 0.99;
// The service takes at most this many syllables of a short group.
constexpr qsizetype kMaxSyllables = 99;
// Silence before a fragment's first syllable, unless the previous fragment ends closer.
constexpr double kHeadGap = 0.8;
// The flag may lower the shortest breath, never raise it.
constexpr double kShortestBreath = 0.3;
// A breath syllable must leave this much of the silence before it.
constexpr double kBreathMargin = 0.105;

// A run of syllables between long rests; `lead` is where its first syllable starts.
struct Group {
    double lead = 0;
    QList<std::shared_ptr<QuantifiedSyllable>> syllables;
};

QList<Group> MakeGroups(const QuantifiedScore& score) {
    QList<Group> groups;
    double time = score.lead;
    const qsizetype count = score.syllables.size();
    for (qsizetype i = 0; i < count; ++i) {
        const std::shared_ptr<QuantifiedSyllable>& syllable = score.syllables[i];
        if (i == 0) {
            groups.append(Group{time, {}});
        }
        const double duration = syllable->Duration();
        time += duration;
        if (syllable->IsRest() && duration > kLongRest) {
            if (i + 1 < count) {
                // Only a group that has syllables is kept; an empty one just moves on.
                if (groups.last().syllables.isEmpty()) {
                    groups.last().lead = time;
                } else {
                    groups.append(Group{time, {}});
                }
            }
            continue;
        }
        groups.last().syllables.append(syllable);
    }
    groups.removeIf([](const Group& group) { return group.syllables.isEmpty(); });
    return groups;
}

double Duration(const QList<std::shared_ptr<QuantifiedSyllable>>& syllables) {
    double sum = 0;
    for (const auto& syllable : syllables) {
        sum += syllable->Duration();
    }
    return sum;
}

// Appends the fragments of one group to `out`.
class GroupCutter {
public:
    GroupCutter(const Group& group, QList<std::shared_ptr<QuantifiedFragment>>& out) : group_(group), out_(out) {}

    void Cut() {
        const auto& syllables = group_.syllables;
        if (syllables.size() == 1) {
            QuantifiedFragment& fragment = Open();
            fragment.syllables = syllables;
            fragment.start = group_.lead;
        } else if (Duration(syllables) < kWindow) {
            CutShort();
        } else {
            CutInWindows();
        }
    }

private:
    QuantifiedFragment& Open() {
        out_.append(std::make_shared<QuantifiedFragment>());
        return *out_.last();
    }

    // The whole group in one fragment, without a rest at either end.
    void CutShort() {
        const auto& syllables = group_.syllables;
        QuantifiedFragment& fragment = Open();
        fragment.start = group_.lead;
        const qsizetype last = syllables.size() - 1;
        for (qsizetype i = 0; i <= last && fragment.syllables.size() < kMaxSyllables; ++i) {
            if ((i == 0 || i == last) && syllables[i]->IsRest()) {
                continue;
            }
            fragment.syllables.append(syllables[i]);
        }
    }

    // Windows of 6.2 s from the first syllable of each fragment on. A window that ends inside a
    // rest is cut there; one that ends inside a sung syllable is cut back at the fragment's last
    // rest, or else cut at the next rest, or else overlaps the next fragment by two syllables with
    // a cross-fade over the first of them.
    void CutInWindows() {
        const auto& syllables = group_.syllables;
        const qsizetype last = syllables.size() - 1;
        QuantifiedFragment* fragment = &Open();
        double syllable_start = group_.lead;
        double window_end = group_.lead + kWindow;
        qsizetype i = 0;
        while (i <= last) {
            const std::shared_ptr<QuantifiedSyllable>& syllable = syllables[i];
            fragment->syllables.append(syllable);
            if (i == last) {
                if (syllable->IsRest()) {
                    fragment->syllables.removeLast();
                }
                fragment->start = window_end - kWindow;
                return;
            }
            double syllable_end = syllable_start + syllable->Duration();
            if (window_end < syllable_start || syllable_end < window_end) {
                syllable_start = syllable_end;
                ++i;
                continue;
            }
            if (syllable->IsRest()) {
                fragment->syllables.removeLast();
                fragment->start = window_end - kWindow;
                fragment = &Open();
                window_end = syllable_end + kWindow;
                syllable_start = syllable_end;
                ++i;
                continue;
            }
            if (const qsizetype back = CutBackAtRest(*fragment, window_end); back >= 0) {
                fragment = &Open();
                syllable_start -= Duration(syllables.mid(i - back, back));
                window_end = syllable_start + kWindow;
                i -= back;
                continue;
            }
            fragment->start = window_end - kWindow;
            const std::shared_ptr<QuantifiedSyllable>& next = syllables[i + 1];
            if (i + 1 == last) {
                if (!next->IsRest()) {
                    fragment->syllables.append(next);
                }
                return;
            }
            if (next->IsRest()) {
                fragment = &Open();
                syllable_end += next->Duration();
                window_end = syllable_end + kWindow;
                syllable_start = syllable_end;
                i += 2;
                continue;
            }
            if (fragment->syllables.size() == 1) {
                // A single syllable longer than the window cannot overlap its own fragment: starting
                // the next fragment with it again would never end. Close the fragment after it.
                fragment = &Open();
                window_end = syllable_end + kWindow;
                syllable_start = syllable_end;
                ++i;
                continue;
            }
            fragment->syllables.append(next);
            fragment->fade_start2 = syllable_start;
            fragment->fade_end2 = syllable_end;
            fragment = &Open();
            fragment->fade_start1 = syllable_start;
            fragment->fade_end1 = syllable_end;
            window_end = syllable_start + kWindow;
        }
    }

    // Looks back from the fragment's second-to-last syllable (its first excluded) for a rest; when
    // there is one, closes the fragment before it and answers how many sung syllables lay between
    // the rest and the last one. -1 when there is no rest to cut at.
    static qsizetype CutBackAtRest(QuantifiedFragment& fragment, double window_end) {
        const qsizetype size = fragment.syllables.size();
        if (size <= 2) {
            return -1;
        }
        for (qsizetype j = size - 2; j >= 1; --j) {
            if (fragment.syllables[j]->IsRest()) {
                fragment.syllables.resize(j);
                fragment.start = window_end - kWindow;
                return size - 2 - j;
            }
        }
        return -1;
    }

    const Group& group_;
    QList<std::shared_ptr<QuantifiedFragment>>& out_;
};

// ---- Fragment features ----------------------------------------------------------------------

Pinyin::PhoneIds PhonesOfText(const QString& text) {
    const QChar first = text.front();
    const bool is_latin = first.unicode() < 0x80 && first.isLetter();
    Pinyin::PhoneIds ids = is_latin ? Pinyin::GetPhonesOfPinyin(text) : Pinyin::GetPhonesOfText(text);
    if (ids[0] == 0) {
        // An unknown reading is still sung, as "la".
        ids = Pinyin::GetPhonesOfPinyin(QStringLiteral("la"));
    }
    return ids;
}

void AppendPhones(const QuantifiedNote& note, SyllableFeature& syllable) {
    if (note.IsSlur()) {
        return;
    }
    const QString& text = note.pronunciation.isEmpty() ? note.lyric : note.pronunciation;
    if (text.isEmpty()) {
        syllable.phone_ids().append(kSilencePhoneId);
        return;
    }
    for (const int32_t id : PhonesOfText(text)) {
        syllable.phone_ids().append(id);
    }
}

std::shared_ptr<NoteFeature> MakeNoteFeature(const QuantifiedNote& note, double start) {
    auto feature = std::make_shared<NoteFeature>(SecondToFrameRound(start), note.key);
    feature->set_lyric(note.lyric.toStdString());
    feature->set_start_time(note.rap_start);
    feature->set_end_time(note.rap_end);
    feature->set_tone(note.tone);
    feature->set_left_pitch(note.left_pitch);
    feature->set_right_pitch(note.right_pitch);
    return feature;
}

void SetTimes(SyllableFeature& syllable, double start, double end) {
    NoteFeature& note = *syllable.notes().first();
    note.set_start_time(static_cast<float>(start));
    note.set_end_time(static_cast<float>(end));
}

std::shared_ptr<SyllableFeature> MakeTimedBreath(double start, double end) {
    auto breath = MakeBreathSyllable(SecondToFrameRound(start));
    SetTimes(*breath, start, end);
    return breath;
}

void TurnIntoBreath(SyllableFeature& silence, double start, double end) {
    silence.SetFirstPhone(kBreathPhoneId);
    SetTimes(silence, start, end);
}

std::shared_ptr<FragmentFeature> MakeFeature(const QuantifiedScore& score, QuantifiedFragment& fragment) {
    auto feature = std::make_shared<FragmentFeature>();
    feature->set_phone_align_model_id(score.phone_align_model_id);
    feature->set_pitch_model_id(score.pitch_model_id);
    feature->set_energy_model_id(score.energy_model_id);
    feature->set_power_model_id(score.power_model_id);
    feature->set_wave_model_id(score.wave_model_id);
    feature->pattern_id() = score.pattern_id;
    feature->set_curves(fragment.TakeCurves());
    feature->SetFade1(fragment.fade_start1, fragment.fade_end1);
    feature->SetFade2(fragment.fade_start2, fragment.fade_end2);
    feature->set_real_start_time(score.real_start_time);
    feature->set_real_pos(score.real_pos);
    feature->set_real_dur(score.real_dur);
    feature->set_is_rap(score.is_rap);
    feature->set_use_note_pitch(score.use_note_pitch);
    return feature;
}

// Builds the fragment features of one score in order; `previous_end` carries the end of the last
// quantised fragment from one fragment to the next.
class FeatureBuilder {
public:
    explicit FeatureBuilder(const QuantifiedScore& score)
        : score_(score),
          shortest_breath_(std::min(FLAGS_min_insert_breath_in_sec, kShortestBreath)),
          score_first_frame_(SecondToFrameRound(score.CurveWindowStart())) {}

    std::shared_ptr<FragmentFeature> Build(QuantifiedFragment& fragment, bool is_first) {
        is_first_ = is_first;
        fragment.head_gap = kHeadGap;
        if (!is_first) {
            const double gap = fragment.start - previous_end_;
            if (gap >= 0 && gap < kHeadGap) {
                fragment.head_gap = gap;
            }
        }
        const int32_t first_frame = SecondToFrameRound(fragment.CurveWindowStart());
        const auto frame_count = static_cast<int>(
                                     std::floor((fragment.CurveWindowEnd() - fragment.CurveWindowStart()) * kFramesPerSecond)) +
                                 1;
        const int32_t offset = first_frame - score_first_frame_;
        fragment.CopyCurves(score_, offset < 1 ? 0 : offset, frame_count);

        std::shared_ptr<FragmentFeature> feature = MakeFeature(score_, fragment);
        feature->syllables().append(MakeSilenceSyllable(first_frame));
        double time = fragment.start;
        for (qsizetype j = 0; j < fragment.syllables.size(); ++j) {
            const QuantifiedSyllable& syllable = *fragment.syllables[j];
            if (syllable.notes.isEmpty()) {
                continue;
            }
            auto built = std::make_shared<SyllableFeature>();
            built->set_source_note(syllable.notes.first()->note);
            if (!syllable.IsRest()) {
                built->set_consonant_duration(SecondToFrameRound(syllable.Consonant()));
            }
            AddBreath(fragment, j, time, *feature);
            for (const auto& note : syllable.notes) {
                AppendPhones(*note, *built);
                built->notes().append(MakeNoteFeature(*note, time));
                time += note->duration;
            }
            feature->syllables().append(built);
        }
        feature->syllables().append(MakeSilenceSyllable(SecondToFrameRound(time)));
        feature->set_lyric_text(fragment.GetText(feature->fade_start2() != 0 ? QuantifiedFragment::TailText::kDrop
                                                                             : QuantifiedFragment::TailText::kKeep));
        feature->UpdateHeadSilence();
        if (feature->is_rap()) {
            ChainRapTimes(*feature);
        }
        previous_end_ = fragment.End();
        return feature;
    }

private:
    // A breath goes only where there is silence before the syllable: after a rest, or in the head
    // gap of the fragment. Either a breath syllable is placed inside that silence, or, when the
    // silence is not much longer than the breath, the silence itself becomes the breath.
    void AddBreath(const QuantifiedFragment& fragment, qsizetype index, double time, FragmentFeature& feature) const {
        const QuantifiedSyllable& syllable = *fragment.syllables[index];
        const double breath = syllable.Breath();
        if (!(shortest_breath_ < breath && breath - syllable.Consonant() > kBreathMargin)) {
            return;
        }
        auto& syllables = feature.syllables();
        SyllableFeature& last = *syllables.last();
        if (index > 0) {
            const QuantifiedSyllable& previous = *fragment.syllables[index - 1];
            const double silence = previous.Duration();
            if (!previous.IsRest()) {
                return;
            }
            if (silence - breath > kBreathMargin) {
                syllables.append(MakeTimedBreath(time - breath, time));
            } else if (shortest_breath_ < silence) {
                TurnIntoBreath(last, time - silence, time);
            }
        } else if (is_first_) {
            const double silence = time - last.GetStartTime();
            if (silence - breath > kBreathMargin) {
                syllables.append(MakeTimedBreath(time - breath, time));
            } else if (shortest_breath_ < silence && last.IsSilence()) {
                TurnIntoBreath(last, std::max(0.0, last.GetStartTime()), time);
            }
        } else {
            const double silence = std::min(kHeadGap, fragment.start - previous_end_);
            if (silence - breath > kBreathMargin) {
                LOG(INFO) << "Breath start time 2 " << fragment.start - breath;
                syllables.append(MakeTimedBreath(fragment.start - breath, fragment.start));
            } else if (shortest_breath_ < silence && last.IsSilence()) {
                TurnIntoBreath(last, fragment.start - silence, fragment.start);
            }
        }
    }

    // A rap syllable may not start before the one before it ends.
    static void ChainRapTimes(FragmentFeature& feature) {
        const auto& syllables = feature.syllables();
        for (qsizetype i = 0; i + 1 < syllables.size(); ++i) {
            if (syllables[i]->IsSil() || syllables[i]->notes().isEmpty() || syllables[i + 1]->notes().isEmpty()) {
                continue;
            }
            const float before_end = syllables[i]->notes().first()->end_time();
            NoteFeature& next = *syllables[i + 1]->notes().first();
            LOG(INFO) << "before end time " << before_end << ", current_start_time " << next.start_time();
            if (before_end > next.start_time()) {
                next.set_start_time(before_end);
            }
        }
    }

    const QuantifiedScore& score_;
    const double shortest_breath_;
    const int32_t score_first_frame_;
    double previous_end_ = 0;
    bool is_first_ = true;
};

}  // namespace

QList<std::shared_ptr<QuantifiedFragment>> QuantifiedScore::BuildFragments(
    const std::shared_ptr<QuantifiedScore>& score) {
    QList<std::shared_ptr<QuantifiedFragment>> fragments;
    if (!score) {
        return fragments;
    }
    for (const Group& group : MakeGroups(*score)) {
        GroupCutter(group, fragments).Cut();
    }
    // Only a hand-made score (a rest next to a long rest) can leave a fragment with nothing to sing.
    fragments.removeIf([](const auto& fragment) { return fragment->syllables.isEmpty(); });
    return fragments;
}

QList<std::shared_ptr<FragmentFeature>> SplitFragments(const std::shared_ptr<QuantifiedScore>& score,
                                                       const QList<std::shared_ptr<QuantifiedFragment>>& fragments) {
    QList<std::shared_ptr<FragmentFeature>> features;
    if (!score) {
        return features;
    }
    FeatureBuilder builder(*score);
    for (qsizetype k = 0; k < fragments.size(); ++k) {
        features.append(builder.Build(*fragments[k], k == 0));
    }
    return features;
}

}  // namespace zerlin
