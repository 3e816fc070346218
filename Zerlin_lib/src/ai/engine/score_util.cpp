#include "ai/engine/score_util.h"

#include <glog/logging.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "works/bean/note.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/tone.h"
#include "works/bean/work.h"

namespace zerlin {
namespace {

constexpr double kEpsilon = std::numeric_limits<double>::epsilon();
// The shortest event worth singing; shorter ones only survive inside the score.
constexpr double kShortestEvent = 0.045;
constexpr double kLongestConsonant = 0.755;
// A gap up to this long is absorbed by the note before it...
constexpr double kAbsorbedGap = 0.105;
// ...and so is any gap between onsets closer than this.
constexpr double kShortestRestOnsets = 0.3;
// The service sings at most this much of one syllable; the rest becomes silence.
constexpr double kLongestSyllable = 6.1;
constexpr double kFrameStep = 0.005;
const QString kNoKey = QStringLiteral("-");

float MidiToHz(float midi) {
    if (midi < 0) {
        return -1;
    }
    const int key = static_cast<int>(midi);
    return 440.0F * std::pow(2.0F, static_cast<float>(key - 69) / 12.0F);
}

// Seconds of pattern ticks over the work's tempo map.
class PatternClock {
public:
    PatternClock(const Work& work, int real_pos) : work_(work), real_pos_(real_pos) {}
    /// `tick` relative to the pattern's real_pos.
    double Second(int tick) const { return work_.TickToSecond(real_pos_ + tick); }
    double Start(const Note& note) const { return Second(note.start_pos()); }
    double End(const Note& note) const { return Second(note.start_pos() + note.width_pos()); }
    double Length(const Note& note) const { return End(note) - Start(note); }

private:
    const Work& work_;
    int real_pos_;
};

bool IsUsable(const std::shared_ptr<Note>& note) { return note && note->IsValid(); }

std::shared_ptr<QuantifiedNote> MakeRest(double duration) {
    return std::make_shared<QuantifiedNote>(0, duration, QString(), QString());
}

void FillHead(const Work& work, const SingPattern& pattern, KeySource key_source, QuantifiedScore& score) {
    const int rap_type = pattern.rap_type();
    score.pattern_id = pattern.pattern_id();
    score.phone_align_model_id = pattern.GetPhoneAlignFontId();
    score.pitch_model_id = pattern.GetPitchFontId();
    score.energy_model_id = pattern.GetEnergyFontId();
    score.wave_model_id = pattern.GetWaveFontId();
    score.power_model_id = pattern.GetSpareFontId();
    score.real_start_time = work.TickToSecond(pattern.real_pos());
    score.real_pos = pattern.real_pos();
    score.real_dur = pattern.real_dur();
    score.is_rap = rap_type != -1;
    score.use_note_pitch = rap_type == 1 ? key_source == KeySource::kTonic : rap_type == 3;
}

// Index of the note the score opens with: the first sung note that overlaps the play range, passing
// over a note too short to sing even with the slur after it. -1 when there is none.
int FindFirstNote(const SingPattern& pattern, const PatternClock& clock) {
    const int play_start = pattern.play_pos();
    const int play_end = pattern.play_pos() + pattern.play_dur();
    const int count = pattern.GetNoteCount();
    for (int i = 0; i < count; ++i) {
        const std::shared_ptr<Note>& note = pattern.GetNote(i);
        if (!IsUsable(note)) {
            continue;
        }
        const double start = clock.Start(*note);
        if (clock.End(*note) - start < kShortestEvent && i + 1 < count) {
            const std::shared_ptr<Note>& next = pattern.GetNote(i + 1);
            if (next && next->IsSlur() && clock.End(*next) - start < kShortestEvent) {
                continue;
            }
        }
        if (note->IsTextEmpty() || note->IsSlur()) {
            continue;
        }
        const int note_end = note->start_pos() + note->width_pos();
        if (std::max(play_start, note->start_pos()) < std::min(note_end, play_end)) {
            return i;
        }
    }
    return -1;
}

// The next note worth singing after note `index`: valid, with text, long enough, and starting no
// earlier than `end` seconds. -1 when there is none.
int FindNextNote(const SingPattern& pattern, const PatternClock& clock, int index, double end) {
    for (int i = index + 1; i < pattern.GetNoteCount(); ++i) {
        const std::shared_ptr<Note>& note = pattern.GetNote(i);
        if (IsUsable(note) && !note->IsTextEmpty() && clock.Length(*note) >= kShortestEvent &&
            clock.Start(*note) >= end) {
            return i;
        }
    }
    return -1;
}

// The event pass: every sung note lasts until the next one starts, short gaps are absorbed and
// long ones become rests.
QList<std::shared_ptr<QuantifiedNote>> MakeEvents(const SingPattern& pattern, const PatternClock& clock, int first,
                                                  KeySource key_source) {
    QList<std::shared_ptr<QuantifiedNote>> events;
    const int play_end = pattern.play_pos() + pattern.play_dur();
    const int count = pattern.GetNoteCount();
    double last_end = -1;
    double last_event = 0;
    int index = first;
    while (index < count) {
        const std::shared_ptr<Note>& note = pattern.GetNote(index);
        if (!IsUsable(note)) {
            ++index;
            continue;
        }
        const Note& q = *note;
        const double start = clock.Start(q);
        const double end = clock.End(q);
        if (q.start_pos() > play_end) {
            break;
        }
        // A valid note never has a negative width; should one slip through it is skipped like an
        // empty one instead of running the score backwards.
        if (end - start < kEpsilon) {
            LOG(INFO) << "Zero length note " << start;
            last_end = end;
            ++index;
            continue;
        }
        if (start < last_end - kEpsilon) {
            LOG(INFO) << "Intersect note " << start;
            last_end = end;
            ++index;
            continue;
        }

        double consonant = 0;
        if (const int length = q.user_consonant_len(); length > 0) {
            consonant = std::min(kLongestConsonant, start - clock.Second(q.start_pos() - length));
            if (last_event > 0) {
                consonant = std::min(consonant, last_event - kShortestEvent);
            }
            consonant = std::max(consonant, 0.0);
        }
        double breath = 0;
        if (const int length = q.GetSpLen(); length > 0) {
            breath = start - clock.Second(q.start_pos() - length);
        }
        const auto append = [&](double duration) {
            events.append(MakeQuantifiedNote(q, duration, consonant, breath, key_source));
        };

        const double length = end - start;
        const int next = index + 1 < count ? FindNextNote(pattern, clock, index, end) : -1;
        if (next < 0) {
            if (length >= kShortestEvent) {
                append(length);
            }
            break;
        }
        const Note& r = *pattern.GetNote(next);
        const double next_start = clock.Start(r);
        const double onsets = next_start - start;
        const double gap = next_start - end;
        if (r.IsSlur()) {
            append(onsets);
            last_event = onsets;
        } else if (gap > kAbsorbedGap && onsets > kShortestRestOnsets) {
            append(length);
            events.append(MakeRest(gap));
            last_event = gap;
        } else {
            append(onsets);
            last_event = onsets;
        }
        last_end = end;
        index = next;
    }
    return events;
}

// Groups the events into syllables (an event and the slurs after it) and cuts a syllable longer
// than the service can sing, turning what is cut off into silence before the next syllable.
void MakeSyllables(const QList<std::shared_ptr<QuantifiedNote>>& events, QuantifiedScore& score) {
    double carry = 0;
    bool carrying = false;
    qsizetype begin = 0;
    while (begin < events.size()) {
        qsizetype end = begin + 1;
        while (end < events.size() && events[end]->IsSlur()) {
            ++end;
        }
        if (carrying) {
            if (carry < kShortestEvent || events[begin]->IsRest()) {
                events[begin]->duration += carry;
            } else {
                auto rest = std::make_shared<QuantifiedSyllable>();
                rest->notes.append(MakeRest(carry));
                score.syllables.append(rest);
            }
            carrying = false;
        }
        auto syllable = std::make_shared<QuantifiedSyllable>();
        syllable->notes = events.mid(begin, end - begin);
        const double total = syllable->Duration();
        if (!syllable->IsRest() && total > kLongestSyllable) {
            double sum = 0;
            qsizetype kept = 0;
            while (kept < syllable->notes.size() && sum <= kLongestSyllable) {
                sum += syllable->notes[kept++]->duration;
            }
            syllable->notes[kept - 1]->duration -= sum - kLongestSyllable;
            syllable->notes.resize(kept);
            carry = total - kLongestSyllable;
            carrying = true;
        }
        score.syllables.append(syllable);
        begin = end;
    }
}

}  // namespace

std::shared_ptr<QuantifiedNote> MakeQuantifiedNote(const Note& note, double duration, double consonant, double breath,
                                                   KeySource key_source) {
    const int key = key_source == KeySource::kTonic ? note.tonic() : note.key_index();
    auto quantified = std::make_shared<QuantifiedNote>(key, duration, note.lyric(), note.pronouncing());
    quantified->note = &note;
    quantified->consonant = consonant;
    quantified->breath = breath;
    quantified->tone = note.tone();
    quantified->left_pitch = MidiToHz(note.left_pitch());
    quantified->right_pitch = MidiToHz(note.right_pitch());
    return quantified;
}

std::shared_ptr<QuantifiedScore> QuantifyScore(const std::shared_ptr<Work>& work,
                                               const std::shared_ptr<SingPattern>& pattern) {
    if (!work || !pattern) {
        LOG(ERROR) << "Quantify without a work or a pattern";
        return nullptr;
    }
    const std::shared_ptr<Tone> tone = work->GetToneByTick(pattern->real_pos() + pattern->play_pos());
    // No key signature at all reads as no key.
    const bool has_key = tone && tone->tone() != kNoKey;
    const KeySource key_source = pattern->rap_type() == 1 && has_key ? KeySource::kTonic : KeySource::kKey;

    auto score = std::make_shared<QuantifiedScore>();
    FillHead(*work, *pattern, key_source, *score);

    const PatternClock clock(*work, pattern->real_pos());
    const int first = FindFirstNote(*pattern, clock);
    if (first < 0) {
        LOG(INFO) << "Quantified score is empty";
        return score;
    }
    score->lead = clock.Start(*pattern->GetNote(first)) - clock.Second(0);

    MakeSyllables(MakeEvents(*pattern, clock, first, key_source), *score);
    if (score->syllables.isEmpty()) {
        LOG(INFO) << "Quantified score is empty";
        return nullptr;
    }
    if (score->syllables.last()->IsRest()) {
        score->syllables.removeLast();
    }
    if (score->is_rap) {
        auto time = static_cast<float>(score->lead);
        for (const auto& syllable : score->syllables) {
            const std::shared_ptr<QuantifiedNote>& opening = syllable->notes.first();
            opening->rap_start = time;
            time = static_cast<float>(time + syllable->Duration());
            opening->rap_end = time;
        }
    }
    score->curves = pattern->ResampleCurves(work, score->CurveWindowStart(), score->CurveWindowEnd(), kFrameStep);
    return score;
}

}  // namespace zerlin
