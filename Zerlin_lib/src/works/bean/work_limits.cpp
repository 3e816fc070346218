/*
 * Measures a work against fixed bounds and reports the first one broken as an enum value, which
 * WorkLimitText turns into a message. FindBrokenLimit covers a whole work: the counts come first,
 * then the timeline lists, then each pattern track with its patterns. One running text total is
 * handed by pointer through these checks, so that all the strings they test draw on the same
 * budget. CheckNewSingPatterns and CheckAudioClipsAtTempo answer narrower questions about an edit.
 * The work is only read, so acting on a broken bound is up to the caller.
 */
#include "works/bean/work_limits.h"

#include <QObject>

#include <algorithm>
#include <cstdint>

#include "works/bean/audio_pattern.h"
#include "works/bean/note.h"
#include "works/bean/pattern_track.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/work.h"

namespace zerlin {

namespace {

// Both ends are allowed: 11,520,000 passes and 11,520,001 does not. The 64-bit parameter lets
// callers pass sums and differences without narrowing them first.
bool WithinWork(qint64 ticks) { return ticks >= -kMaxWorkTicks && ticks <= kMaxWorkTicks; }

// Also adds the text to the work's total, which must stay within kMaxTotalTextLength.
bool TextFits(const QString& text, qint64* total) {
    *total += text.size();
    // A short text can still fail on the total: with 16,777,000 units counted, 300 more make
    // 16,777,300, above the 16,777,216 allowed. The total grows even on failure, so callers stop
    // at the first false.
    return text.size() <= kMaxTextLength && *total <= kMaxTotalTextLength;
}

// The BPM the file will hold: the save keeps BPM × 100 truncated in single precision.
float SavedBpm(float bpm) {
    const float hundredths = bpm * 100.0f;
    // The negated form also catches NaN, for which both comparisons are false. The range must be
    // tested before the cast, because converting a float that int32_t cannot hold is undefined.
    // The -1 returned lies below kMinWorkBpm, so CheckTimeline rejects it.
    if (!(hundredths >= 0.0f && hundredths < 2147483520.0f)) {
        return -1.0f;
    }
    // 29.999 becomes 2999 hundredths and so 29.99, which is too slow, while 400.004 becomes 40000
    // and so exactly 400, which passes.
    return static_cast<float>(static_cast<int32_t>(hundredths)) / 100.0f;
}

WorkLimit CheckTimeline(const Work& work, qint64* text_total) {
    // The bound holds for each list alone, not for their sum, and is tested before any list is
    // walked.
    for (const int count : {work.GetTempoCount(), work.GetBeatCount(), work.GetToneCount(), work.GetMarkCount()}) {
        if (count > kMaxTimelinePoints) {
            return WorkLimit::kTimelinePoints;
        }
    }
    if (work.GetTempoCount() == 0) {
        return WorkLimit::kTempo;
    }
    for (int i = 0; i < work.GetTempoCount(); ++i) {
        const auto tempo = work.GetTempo(i);
        const float bpm = SavedBpm(tempo->bpm());
        if (tempo->pos() < 0 || bpm < kMinWorkBpm || bpm > kMaxWorkBpm) {
            return WorkLimit::kTempo;
        }
    }
    // Signature positions count bars, so the tick where each one starts has to be summed up. If a
    // bar of the first signature has 1920 ticks and the second sits at bar 10, the second starts
    // at 19,200.
    qint64 start = 0;
    qint64 bar_ticks = 0;
    for (int i = 0; i < work.GetBeatCount(); ++i) {
        const auto beat = work.GetBeat(i);
        if (beat->numerator() < 1 || beat->numerator() > kMaxBeatsPerBar || !IsAllowedBeatUnit(beat->denominator()) ||
            beat->pos() < 0 || beat->pos() > kMaxWorkTicks) {
            return WorkLimit::kTimeSignature;
        }
        if (i > 0) {
            // Widened before multiplying, since bars times ticks per bar can exceed 32 bits.
            // Testing the sum after each step keeps it small before the next addition.
            start += (static_cast<qint64>(beat->pos()) - work.GetBeat(i - 1)->pos()) * bar_ticks;
        }
        if (start > kMaxWorkTicks) {
            return WorkLimit::kTimeSignature;
        }
        // Kept for the next round, because the distance to the next signature is measured in bars
        // of this one. By now the denominator is known to be an allowed one.
        bar_ticks = work.GetBarTicks(beat);
    }
    for (int i = 0; i < work.GetToneCount(); ++i) {
        if (!TextFits(work.GetTone(i)->tone(), text_total)) {
            return WorkLimit::kText;
        }
    }
    for (int i = 0; i < work.GetMarkCount(); ++i) {
        if (!TextFits(work.GetMark(i)->mark(), text_total)) {
            return WorkLimit::kText;
        }
    }
    return WorkLimit::kNone;
}

WorkLimit CheckSingPattern(const SingPattern& pattern, qint64* text_total) {
    if (pattern.real_dur() > kMaxWorkTicks) {
        return WorkLimit::kPatternLength;
    }
    const WorkLimit range =
        CheckPatternRange(pattern.real_pos(), pattern.real_dur(), pattern.play_pos(), pattern.play_dur());
    if (range != WorkLimit::kNone) {
        return range;
    }
    if (!TextFits(pattern.GetName(), text_total) || !TextFits(pattern.sing_method_id(), text_total)) {
        return WorkLimit::kText;
    }
    for (int n = 0; n < pattern.GetNoteCount(); ++n) {
        const Note& note = *pattern.GetNote(n);
        // Start and width are each held to the bound on their own; their sum is not tested.
        if (!WithinWork(note.start_pos()) || !WithinWork(note.width_pos())) {
            return WorkLimit::kPosition;
        }
        if (!TextFits(note.lyric(), text_total) || !TextFits(note.pronouncing(), text_total)) {
            return WorkLimit::kText;
        }
    }
    return WorkLimit::kNone;
}

// The ticks a clip spans once derived again from its seconds, as the audio bridge does after a
// tempo edit.
void ClipTicksAtTempo(const Work& work, const AudioPattern& clip, qint64* real_pos, qint64* real_dur,
                      qint64* play_pos, qint64* play_dur) {
    // Lengths are differences between two converted end points, because the ticks in a second
    // depend on the tempo there. With 480 ticks a beat, 120 BPM up to second 2 and 60 BPM after
    // it, a clip from second 1 to 3 runs from tick 960 to 2400, so 1440 ticks.
    const double start = clip.real_pos_seconds();
    const double play_start = start + clip.play_pos_seconds();
    *real_pos = work.SecondToTick(start);
    *real_dur = work.SecondToTick(start + clip.real_dur_seconds()) - *real_pos;
    *play_pos = work.SecondToTick(play_start) - *real_pos;
    *play_dur = work.SecondToTick(play_start + clip.play_dur_seconds()) - *real_pos - *play_pos;
}

}  // namespace

bool IsAllowedBeatUnit(int denominator) {
    return denominator == 1 || denominator == 2 || denominator == 4 || denominator == 8 || denominator == 16;
}

qint64 TotalSingPatternTicks(const Work& work) {
    qint64 total = 0;
    for (const auto& pattern : work.GetAllSingPatterns()) {
        // A negative length counts as 0, so it cannot hide the length of other patterns.
        total += std::max(0, pattern->real_dur());
    }
    return total;
}

// Counts singing and audio patterns alike. A track that is not a PatternTrack fails the cast and
// adds nothing.
int TotalPatternCount(const Work& work) {
    int count = 0;
    for (int t = 0; t < work.GetTrackCount(); ++t) {
        if (const auto track = std::dynamic_pointer_cast<PatternTrack>(work.GetTrack(t))) {
            count += track->GetPatternCount();
        }
    }
    return count;
}

int TotalNoteCount(const Work& work) {
    qint64 count = 0;
    for (const auto& pattern : work.GetAllSingPatterns()) {
        if (const auto sing = std::dynamic_pointer_cast<SingPattern>(pattern)) {
            count += sing->GetNoteCount();
        }
    }
    // Summed in 64 bits and capped, so a huge count stays above kMaxNoteCount instead of wrapping
    // to a negative number.
    return static_cast<int>(std::min<qint64>(count, INT32_MAX));
}

// The pattern may begin before tick 0, but its played part may not start before the pattern does:
// real_pos -480 passes, play_pos -1 gives kPosition. Each value is tested alone, and a bad length
// is reported before a bad position.
WorkLimit CheckPatternRange(qint64 real_pos, qint64 real_dur, qint64 play_pos, qint64 play_dur) {
    if (real_dur < 0 || real_dur > kMaxWorkTicks) {
        return WorkLimit::kPatternLength;
    }
    if (play_pos < 0 || !WithinWork(real_pos) || !WithinWork(play_pos) || !WithinWork(play_dur)) {
        return WorkLimit::kPosition;
    }
    return WorkLimit::kNone;
}

WorkLimit CheckNewSingPatterns(const Work& work, qint64 ticks, qint64 longest, int patterns, int notes) {
    if (longest > kMaxWorkTicks) {
        return WorkLimit::kPatternLength;
    }
    // Reaching the bound exactly is allowed: a work holding 20,000,000 ticks takes 3,040,000 more,
    // but not 3,040,001.
    if (TotalSingPatternTicks(work) + ticks > kMaxTotalPatternTicks) {
        return WorkLimit::kTotalPatternLength;
    }
    // Audio clips count here too, since the bound is for the whole work. Widening keeps the sum
    // from overflowing an int.
    if (static_cast<qint64>(TotalPatternCount(work)) + patterns > kMaxPatternCount) {
        return WorkLimit::kPatterns;
    }
    if (static_cast<qint64>(TotalNoteCount(work)) + notes > kMaxNoteCount) {
        return WorkLimit::kNotes;
    }
    return WorkLimit::kNone;
}

// SecondToTick reads the tempo list the work holds now, so a new list must be in place before the
// call. The derived ticks are dropped after the test; the clips keep their own.
WorkLimit CheckAudioClipsAtTempo(const Work& work) {
    for (int t = 0; t < work.GetTrackCount(); ++t) {
        const auto track = std::dynamic_pointer_cast<PatternTrack>(work.GetTrack(t));
        if (!track) {
            continue;
        }
        for (int i = 0; i < track->GetPatternCount(); ++i) {
            const auto clip = std::dynamic_pointer_cast<AudioPattern>(track->GetPattern(i));
            // Seconds are known only once the engine has placed the clip; until then its ticks stand.
            if (!clip || !(clip->real_dur_seconds() > 0.0)) {
                // The negated comparison brings a NaN length here as well.
                continue;
            }
            qint64 real_pos = 0, real_dur = 0, play_pos = 0, play_dur = 0;
            ClipTicksAtTempo(work, *clip, &real_pos, &real_dur, &play_pos, &play_dur);
            const WorkLimit limit = CheckPatternRange(real_pos, real_dur, play_pos, play_dur);
            if (limit != WorkLimit::kNone) {
                return limit;
            }
        }
    }
    return WorkLimit::kNone;
}

WorkLimit FindBrokenLimit(const Work& work) {
    if (work.GetTrackCount() > kMaxTrackCount) {
        return WorkLimit::kTracks;
    }
    if (TotalPatternCount(work) > kMaxPatternCount) {
        return WorkLimit::kPatterns;
    }
    if (TotalNoteCount(work) > kMaxNoteCount) {
        return WorkLimit::kNotes;
    }
    // Shared by every text test below and in the helpers; starting it anew for a track would lift
    // the bound on the whole work.
    qint64 text_total = 0;
    const WorkLimit timeline = CheckTimeline(work, &text_total);
    if (timeline != WorkLimit::kNone) {
        return timeline;
    }
    qint64 sing_ticks = 0;
    for (int t = 0; t < work.GetTrackCount(); ++t) {
        const auto track = std::dynamic_pointer_cast<PatternTrack>(work.GetTrack(t));
        if (!track) {
            continue;
        }
        if (!TextFits(track->name(), &text_total) || !TextFits(track->color(), &text_total)) {
            return WorkLimit::kText;
        }
        if (const auto sing_track = std::dynamic_pointer_cast<SingTrack>(track);
            sing_track && !TextFits(sing_track->singer_id(), &text_total)) {
            return WorkLimit::kText;
        }
        for (int i = 0; i < track->GetPatternCount(); ++i) {
            const auto pattern = track->GetPattern(i);
            if (const auto sing = std::dynamic_pointer_cast<SingPattern>(pattern)) {
                const WorkLimit limit = CheckSingPattern(*sing, &text_total);
                if (limit != WorkLimit::kNone) {
                    return limit;
                }
                // CheckSingPattern has already refused negative lengths, so this sum only grows,
                // and testing it after each pattern stops the walk early.
                sing_ticks += sing->real_dur();
                if (sing_ticks > kMaxTotalPatternTicks) {
                    return WorkLimit::kTotalPatternLength;
                }
            } else if (const auto clip = std::dynamic_pointer_cast<AudioPattern>(pattern)) {
                // All four values are tested by magnitude alone, and a failure of any is reported
                // as kPatternLength.
                for (const qint64 ticks : {clip->real_pos(), clip->real_dur(), clip->play_pos(), clip->play_dur()}) {
                    if (!WithinWork(ticks)) {
                        return WorkLimit::kPatternLength;
                    }
                }
                if (!TextFits(clip->GetName(), &text_total) || !TextFits(clip->audio_file_path(), &text_total)) {
                    return WorkLimit::kText;
                }
            }
        }
    }
    return WorkLimit::kNone;
}

// There is no default case, so compilers that check enum switches can point out a new enumerator
// without a text. The range in the kTempo text is typed out and must follow kMinWorkBpm and
// kMaxWorkBpm.
QString WorkLimitText(WorkLimit limit) {
    switch (limit) {
        case WorkLimit::kNone: return QString();
        case WorkLimit::kTracks: return QObject::tr("超出最大轨道限制");
        case WorkLimit::kPatterns: return QObject::tr("片段数量超出上限");
        case WorkLimit::kNotes: return QObject::tr("音符数量超出上限");
        case WorkLimit::kTimelinePoints: return QObject::tr("曲速、拍号、调号或标记数量超出上限");
        case WorkLimit::kTempo: return QObject::tr("曲速超出范围（30~400）");
        case WorkLimit::kTimeSignature: return QObject::tr("拍号超出范围");
        case WorkLimit::kPatternLength: return QObject::tr("片段时长超出上限");
        case WorkLimit::kTotalPatternLength: return QObject::tr("歌声片段总时长超出上限");
        case WorkLimit::kPosition: return QObject::tr("位置超出作品最大长度");
        case WorkLimit::kText: return QObject::tr("文字过长");
    }
    return QString();
}

}  // namespace zerlin
