#pragma once
#include <QMetaType>

#include <memory>
#include <utility>

namespace zerlin {

class Note;
class Pattern;
class Track;

/// One change of the open work, told by the code that made it (an undo command's body, an edit
/// kept off the history, the works centre), right after the change and on the thread that made
/// it. Screens and services listen and do their own work, so the model never calls up into them.
struct ModelNotice {
    enum class What {
        kNotesEditing,      // note changes in `pattern` of `track` follow: a screen showing notes opens it
        kNoteAdded,         // `note` joined `pattern`
        kNoteRemoved,       // `note` left `pattern`
        kNoteChanged,       // `note`'s place, key, lyric or one of its values changed
        kNotesSettled,      // `pattern`'s notes were sorted and checked after a run of note changes
        kCurvesChanged,     // the curves of `pattern`, or what `note` sings besides its key (rap pitch, vibrato)
        kPatternAdded,      // `pattern` joined `track`
        kPatternRemoved,    // `pattern` left `track`
        kPatternMoved,      // `pattern`'s position or length changed
        kPatternSpanChanged,  // `pattern`'s played window was widened from the piano roll
        kPatternChanged,    // `pattern`'s name, mute or pitch shift changed
        kTrackAdded,        // `track` was inserted at `index`
        kTrackRemoved,      // `track` was taken out at `index`
        kTrackMoved,        // the track at `index` moved to `to_index`
        kTrackChanged,      // `track`'s mix values, name or colour changed
        kTrackSoloChanged,  // `track`'s solo or mute changed
        kTrackSingerChanged,  // `track` sings with another singer
        kMasterVolumeChanged,  // the work's master volume changed
        kTempoChanged,      // the tempo list changed: patterns move in seconds, audio clips keep theirs
        kKeyChanged,        // the key list changed: rap patterns follow the new key
        kBeatsChanged,      // the time signatures changed: the bars and the metronome follow
        kMarksChanged,      // the song's marks changed
        kPianoCellsChanged,  // the piano roll's grid division kept with the work changed
        kHistoryMoved,      // the edit history moved to `index`: an edit was done, undone or redone
        kEditedOffHistory,  // the work was changed by an edit kept off the history: in `pattern`,
                            // else in `track`, else anywhere
        kSettingsChanged,   // a setting kept with the work (loop, snap) changed off the history:
                            // nothing sings otherwise
        kSampleRateChanged,  // the audio device runs at another rate: every fragment is sung anew
        kWorkLoaded,        // the opened work was set up anew: the earlier history no longer applies
        kWorkLeaving,       // the open work is about to be replaced: let go of its objects
    };

    /// With kTrackChanged and kPatternChanged: which of the values the engine plays changed (a
    /// name or a colour changes none).
    enum Sound : unsigned {
        kNoSound = 0,
        kVolumeAndPan = 1u << 0,  // a track's volume or pan
        kReverb = 1u << 1,        // a singing track's reverb preset or level
        kReverbSwitch = 1u << 2,  // a singing track's reverb on or off
        kPatternSound = 1u << 3,  // a pattern's mute or pitch shift
    };

    ModelNotice() = default;
    ModelNotice(What what_changed, std::shared_ptr<Track> in_track = nullptr, std::shared_ptr<Pattern> in_pattern = nullptr,
                std::shared_ptr<Note> the_note = nullptr, int at_index = -1, int to = -1)
        : what(what_changed),
          track(std::move(in_track)),
          pattern(std::move(in_pattern)),
          note(std::move(the_note)),
          index(at_index),
          to_index(to) {}

    What what = What::kHistoryMoved;
    std::shared_ptr<Track> track;
    std::shared_ptr<Pattern> pattern;
    std::shared_ptr<Note> note;
    int index = -1;
    int to_index = -1;
    unsigned sound = kNoSound;
};

}  // namespace zerlin

Q_DECLARE_METATYPE(zerlin::ModelNotice)
