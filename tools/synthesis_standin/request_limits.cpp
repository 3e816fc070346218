/*
 * Measures a request before any work is done on it and words the reason when it is too large. The
 * four public overloads check the score or the rap notes, then whatever else sets the size of the
 * answer, and return the first reason found. Counts are checked against the limits in the header,
 * and lengths are compared in frames, 200 to the second.
 */
#include "synthesis_standin/request_limits.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "synthesis_standin/synthesis_answers.h"

namespace zerlin::synthesis_standin {

namespace {

std::string TooLong(double seconds) {
    char text[160];
    std::snprintf(text, sizeof(text), "the fragment would last %.0f s; the local singer sings at most %d s per request",
                  seconds, kMaxSeconds);
    return text;
}

std::string TooMany(const char* what, long long count, int most) {
    return "the request has " + std::to_string(count) + " " + what + "; the local singer takes at most " +
           std::to_string(most);
}

// The answers read the first fragment only: its syllables, notes and phones, and its length from
// its first note to its last.
std::string RefusalOf(const ZW::Singing::ScoreTemplate& score) {
    // A score without fragments has nothing to measure and is accepted.
    if (score.fragments_size() == 0) return {};
    const auto& syllables = score.fragments(0).syllables();
    if (syllables.size() > kMaxSyllables) return TooMany("syllables", syllables.size(), kMaxSyllables);
    long long notes = 0, phones = 0;
    bool have_origin = false;
    double origin = 0, farthest = 0;
    for (const auto& syllable : syllables) {
        notes += syllable.notes_size();
        phones += syllable.phoneids_size();
        for (const auto& note : syllable.notes()) {
            const double frame = note.startframeindex();
            // Has to come before the comparisons: std::max would pass over a NaN, and the length
            // check would never see it.
            if (!std::isfinite(frame)) return "a note starts at no finite frame";
            if (!have_origin) {
                origin = frame;
                have_origin = true;
            }
            // Measured from the first note, not from zero, so a short fragment late in a song is
            // accepted. With the first note at frame 10000 and another at 35000, the distance is
            // 25000, above 24000, and the text says 125 s. The absolute value also counts notes
            // placed before the first.
            farthest = std::max(farthest, std::abs(frame - origin));
        }
    }
    if (notes > kMaxNotes) return TooMany("notes", notes, kMaxNotes);
    if (phones > kMaxPhones) return TooMany("phones", phones, kMaxPhones);
    if (farthest > kMaxFrames) return TooLong(farthest / 200);
    return {};
}

std::string RefusalOfFrameCount(int frames) {
    // Exactly 24000 frames, 120 s, still passes.
    return frames > kMaxFrames ? TooLong(frames / 200.0) : std::string();
}

}  // namespace

std::string RefusalOf(const ZW::Singing::SingingRequest& request) {
    if (std::string refusal = RefusalOf(request.scoretemplate()); !refusal.empty()) return refusal;
    const auto& param = request.singingparam();
    if (param.phones_size() > kMaxPhones) return TooMany("phones", param.phones_size(), kMaxPhones);
    // The frame count is a field of its own and can be large even when the score is short, so it
    // is checked separately.
    return RefusalOfFrameCount(param.framecount());
}

std::string RefusalOf(const ZW::Singing::SingingBaseMetadataRequest& request) {
    return RefusalOf(request.scoretemplate());
}

std::string RefusalOf(const ZW::Singing::SingingAdditionMetadataRequest& request) {
    if (std::string refusal = RefusalOf(request.scoretemplate()); !refusal.empty()) return refusal;
    return RefusalOfFrameCount(request.param().framecount());
}

std::string RefusalOf(const ZW::Singing::RapMetadataRequest& request) {
    const auto& notes = request.rapnotes();
    // Each rap note stands for one syllable, hence the syllable limit.
    if (notes.size() > kMaxSyllables) return TooMany("rap notes", notes.size(), kMaxSyllables);
    long long phones = 0;
    for (const auto& note : notes) {
        phones += note.phoneids_size();
        if (!std::isfinite(note.starttimeinsec()) || !std::isfinite(note.endtimeinsec())) {
            return "a rap note starts or ends at no finite time";
        }
    }
    if (phones > kMaxPhones) return TooMany("phones", phones, kMaxPhones);
    if (!std::isfinite(request.headsilleninsec()) || !std::isfinite(request.tailsilleninsec())) {
        return "the opening or closing silence lasts no finite time";
    }
    // Computed only after the times and silences are known to be finite, since a NaN compared with
    // the limit would count as within it.
    const double frames = synthesis_answers::RapFrames(request);
    return frames > kMaxFrames ? TooLong(frames / 200) : std::string();
}

}  // namespace zerlin::synthesis_standin
