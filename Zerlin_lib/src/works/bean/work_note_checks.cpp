// The work's derived note data: check states, tonics of the key in force and automatic breaths.
#include <algorithm>
#include <cstdint>

#include "works/bean/note.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/tick_math.h"
#include "works/bean/work.h"

namespace zerlin {

namespace {

// Both ends are allowed: key 23 and key 96 are the first to be marked.
constexpr int kLowestKey = 24;
constexpr int kHighestKey = 95;
// These limits are in seconds, so a tempo edit can change a note's state or breath while its ticks
// stay the same.
constexpr double kShortestNoteSeconds = 0.06;
constexpr double kLongestNoteSeconds = 6.0;
constexpr double kBreathSilenceSeconds = 0.3;
constexpr double kLongestBreathSeconds = 0.8;

}  // namespace

// Gives each note one state. The first failing test wins, in the order key, play range, duration,
// but an overlap then replaces whatever was found.
void Work::CheckPatternNotes(const std::shared_ptr<SingPattern>& pattern) {
    if (!pattern || pattern->GetNoteCount() == 0) {
        return;
    }
    // Positions are summed in 64 bits: no value a file or an editor leaves can overflow them.
    const int64_t real_pos = pattern->real_pos();
    const int64_t play_start = real_pos + pattern->play_pos();
    const int64_t play_end = play_start + pattern->play_dur();
    int64_t max_end = 0;  // largest end among the notes before the current one
    for (int i = 0; i < pattern->GetNoteCount(); ++i) {
        const std::shared_ptr<Note>& note = pattern->GetNote(i);
        const int64_t start = note->start_pos();
        const int64_t end = start + note->width_pos();
        int state = Note::kStateValid;
        if (note->key_index() < kLowestKey || note->key_index() > kHighestKey) {
            state = Note::kStateKeyOutOfRange;
        } else if (real_pos + start < play_start || real_pos + end > play_end) {
            state = Note::kStateOutsidePlayRange;
        } else {
            // Both ends are converted and subtracted, since the tempo may change within the note.
            const double seconds = TickToSecond(AddTicks(real_pos, end)) - TickToSecond(AddTicks(real_pos, start));
            if (seconds < kShortestNoteSeconds || seconds > kLongestNoteSeconds) {
                state = Note::kStateBadDuration;
            }
        }
        note->set_state(state);
        // An overlap marks the note and its neighbour in the list, whichever earlier note it overlaps.
        if (i > 0 && start < max_end) {
            note->set_state(Note::kStateOverlap);
            // With notes at 0–1000, 100–200 and 500–600, the third overlaps the first, yet the
            // second is marked with it; the first was marked when the second was checked. Notes
            // that only touch, as 0–480 and 480–960, do not overlap.
            pattern->GetNote(i - 1)->set_state(Note::kStateOverlap);
        }
        // The first note sets the value outright. Compared with the initial 0, a first note ending
        // at -240 would make one starting at -200 look like an overlap.
        max_end = i == 0 ? end : std::max(max_end, end);
    }
}

void Work::CheckAllPatternNotes() {
    for (const auto& pattern : GetAllSingPatterns()) {
        CheckPatternNotes(std::dynamic_pointer_cast<SingPattern>(pattern));
    }
}

void Work::UpdateNoteTonic(const std::shared_ptr<SingPattern>& pattern, const std::shared_ptr<Note>& note) {
    if (!pattern || !note) {
        return;
    }
    // Note positions are relative to the pattern, so the key is looked up at their sum. Where no
    // key is found, the note keeps its old tonic.
    if (const auto tone = GetToneByTick(AddTicks(pattern->real_pos(), note->start_pos()))) {
        note->set_tonic(KeyNameToTonic(tone->tone()));
    }
}

// Without force, only patterns on a rap track are updated; force skips the search for the owning
// track.
void Work::UpdatePatternTonics(const std::shared_ptr<SingPattern>& pattern, bool force) {
    if (!pattern) {
        return;
    }
    if (!force) {
        const auto track = std::dynamic_pointer_cast<SingTrack>(FindTrack(pattern->owner()));
        if (!track || !track->is_rap_track()) {
            return;
        }
    }
    for (int i = 0; i < pattern->GetNoteCount(); ++i) {
        UpdateNoteTonic(pattern, pattern->GetNote(i));
    }
}

void Work::UpdateAllTonics() {
    for (const auto& pattern : GetAllSingPatterns()) {
        UpdatePatternTonics(std::dynamic_pointer_cast<SingPattern>(pattern), false);
    }
}

// Reads the states CheckPatternNotes sets, so that must run first after notes, ranges or tempos
// change.
void Work::ApplyAutoBreath() {
    for (const auto& pattern : GetAllSingPatterns()) {
        const auto sing = std::dynamic_pointer_cast<SingPattern>(pattern);
        if (!sing) {
            continue;
        }
        const int real_pos = sing->real_pos();
        for (int i = 0; i < sing->GetNoteCount(); ++i) {
            const std::shared_ptr<Note>& note = sing->GetNote(i);
            // Cleared before the tests, so a note that no longer qualifies loses its earlier
            // breath.
            note->set_sp_len(0);
            if (note->state() != Note::kStateValid || note->user_sp_len() != 0) {
                continue;
            }
            const double note_start = TickToSecond(AddTicks(real_pos, note->start_pos()));
            // The silence is measured from the previous note whatever its state, or from the play start.
            double previous_end = 0.0;
            if (i == 0) {
                previous_end = TickToSecond(AddTicks(real_pos, sing->play_pos()));
            } else {
                const std::shared_ptr<Note>& previous = sing->GetNote(i - 1);
                previous_end = TickToSecond(AddTicks(real_pos, previous->start_pos(), previous->width_pos()));
            }
            const double silence = note_start - previous_end;
            if (silence >= kBreathSilenceSeconds) {
                // A silence of 0.5 s is filled whole, one of 2 s gives 0.8 s, and one of 0.2 s
                // gives no breath.
                const double breath = std::min(kLongestBreathSeconds, silence);
                // The breath ends at the note start, so its ticks are counted back from there
                // under the tempo in force. At a steady 960 ticks a second, 0.5 s gives 480.
                note->set_sp_len(ClampToInt(int64_t{SecondToTick(note_start)} - SecondToTick(note_start - breath)));
            }
        }
    }
}

}  // namespace zerlin
