#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace zerlin {

class SingPattern;
class Tempo;

/// What a MIDI file brings into a work: its tempo points, one singing pattern per MIDI track that
/// yields notes (file time 0 at the insert tick; a pattern the export marked starts where the
/// marks put it) and the MIDI track names, in file order. `track_names` holds every name event
/// and is not aligned with the patterns; `pattern_track_names` is: the name of the MIDI track each
/// pattern came from (its first name event), empty for a track without one.
struct MidiProject {
    QList<std::shared_ptr<Tempo>> tempos;
    QList<std::shared_ptr<SingPattern>> patterns;
    QStringList track_names;
    QStringList pattern_track_names;
    /// Lyric events whose bytes made sense in no encoding the import knows: their notes keep the
    /// default syllable, and the import tells the user.
    int unreadable_lyrics = 0;
};

/// The file's tempo points as a player follows them, in tick order: of several set-tempo events
/// at one tick (in one track or across tracks, in file order) the last one wins. A file plays at
/// 120 BPM until its first tempo event, so a map without one at tick 0 starts with 120 there.
QList<std::shared_ptr<Tempo>> TempoMap(const MidiProject& project);

/// Largest MIDI file read: far above real files (which rarely pass 1 MB), and small enough that
/// its parsed events stay a few hundred MB. Ticks, notes, tempo points and texts are held to the
/// work's bounds (works/bean/work_limits.h).
inline constexpr qint64 kMaxMidiFileBytes = qint64{8} << 20;

/// Reads a Standard MIDI File, with file time 0 at `insertTick`. With `vocalToMidi` the ticks are
/// rescaled to the open work's first tempo and, when the range is not empty, only the notes lying
/// wholly inside [rangeStart, rangeEnd] are taken, into a pattern starting at rangeStart. Null
/// when the file cannot be read or parsed. GUI thread (reads the open work).
std::shared_ptr<MidiProject> ReadMidiProject(const QString& path, int insertTick, int rangeStart, int rangeEnd,
                                             bool vocalToMidi);

/// ReadMidiProject on the file's bytes; `firstTempoBpm` is the work's first tempo, if it has one.
/// Needs no open work, so any thread may call it.
std::shared_ptr<MidiProject> MidiProjectFromBytes(const QByteArray& bytes, int insertTick, int rangeStart,
                                                  int rangeEnd, bool vocalToMidi, std::optional<float> firstTempoBpm);

}  // namespace zerlin
