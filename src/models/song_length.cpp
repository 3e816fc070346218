/*
 * Finds where a song begins and ends by walking its tracks and their patterns. SoundingTicks
 * reduces a pattern to a stretch of ticks, which WholeSongRange converts to seconds and merges
 * into the range. Positions are summed in 64 bits, so large offsets cannot overflow an int before
 * the conversion.
 */
#include "models/song_length.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>

#include "audio/sdk/audio_sdk.h"
#include "works/bean/pattern_track.h"
#include "works/bean/note.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/tick_math.h"
#include "works/bean/work.h"

namespace zerlin {

namespace {

/// The sounding stretch of one pattern in ticks, or false when nothing in it sounds.
bool SoundingTicks(const Pattern& pattern, int64_t* start, int64_t* end) {
    const int64_t play_start = int64_t{pattern.real_pos()} + pattern.play_pos();
    const int64_t play_end = play_start + pattern.play_dur();
    if (pattern.is_mute() || play_end <= play_start) {
        return false;
    }
    const auto* sing = dynamic_cast<const SingPattern*>(&pattern);
    if (sing == nullptr) {
        *start = play_start;
        *end = play_end;
        return true;
    }
    int64_t last = -1;
    for (int i = 0; i < sing->GetNoteCount(); ++i) {
        const Note& note = *sing->GetNote(i);
        const int64_t note_start = int64_t{pattern.real_pos()} + note.start_pos();
        const int64_t note_end = note_start + note.width_pos();
        // A note cut off by the played window sounds only inside it.
        if (note_end > play_start && note_start < play_end) {
            // With a window of 480 to 2400, a note from 1920 to 2880 counts up to 2400.
            last = std::max(last, std::min(note_end, play_end));
        }
    }
    // Without an audible note the pattern is dropped; otherwise it starts at its window's start,
    // even when the first note comes later.
    if (last < 0) {
        return false;
    }
    *start = play_start;
    *end = last;
    return true;
}

}  // namespace

SongRange WholeSongRange(const Work& work) {
    // Start lies above end until a pattern sounds, so IsEmpty() holds for a silent song.
    SongRange range{std::numeric_limits<double>::max(), 0.0};
    for (int t = 0; t < work.GetTrackCount(); ++t) {
        const auto track = std::dynamic_pointer_cast<PatternTrack>(work.GetTrack(t));
        if (!track || track->mute()) {
            continue;
        }
        double track_end = -1.0;
        for (int p = 0; p < track->GetPatternCount(); ++p) {
            int64_t start = 0;
            int64_t end = 0;
            if (!SoundingTicks(*track->GetPattern(p), &start, &end)) {
                continue;
            }
            range.start = std::min(range.start, work.TickToSecond(ClampToInt(start)));
            track_end = std::max(track_end, work.TickToSecond(ClampToInt(end)));
        }
        // Leaving here keeps a reverb tail from giving length to a silent track.
        if (track_end < 0) {
            continue;
        }
        const auto sing = std::dynamic_pointer_cast<SingTrack>(track);
        // Added once, to the track's latest end: 10 s with a 2 s tail gives 12 s.
        if (sing && sing->is_reverb_open()) {
            track_end += audio::sdk::getReverbTailSeconds(sing->reverb_type());
        }
        range.end = std::max(range.end, track_end);
    }
    return range;
}

}  // namespace zerlin
