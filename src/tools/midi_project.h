#pragma once
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace zerlin {

class SingPattern;
class Tempo;

/// What a MIDI file brings into a work: its tempo points, one singing pattern per MIDI track (notes
/// in place at the insert tick) and the MIDI track names (there may be fewer names than patterns).
struct MidiProject {
    QList<std::shared_ptr<Tempo>> tempos;
    QList<std::shared_ptr<SingPattern>> patterns;
    QStringList track_names;
};

/// Reads a Standard MIDI File. With `vocalToMidi` only the notes lying wholly inside
/// [rangeStart, rangeEnd] are taken, into a pattern starting at rangeStart. Null on any failure.
/// The file reader is not in this build yet, so every file fails to read for now.
std::shared_ptr<MidiProject> ReadMidiProject(const QString& path, int insertTick, int rangeStart, int rangeEnd,
                                             bool vocalToMidi);

}  // namespace zerlin
