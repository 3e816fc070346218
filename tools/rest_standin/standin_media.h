#pragma once
// The files the REST stand-in serves, made at start from fixed numbers only, so every run (and
// every machine with the same Qt) makes the same bytes and the editor's image cache stays valid.
#include <QByteArray>
#include <QColor>
#include <QList>

namespace zerlin::standin {

/// A square portrait: a two-colour gradient behind a head-and-shoulders figure (PNG).
QByteArray PortraitPng(QColor top, QColor bottom, int size);
/// A wide track background: the colour fading out to the right over soft diagonal bands (PNG).
QByteArray TrackBackgroundPng(QColor color);

struct MelodyNote {
    int pitch;                        // MIDI note number
    double beats;                     // length in beats
    const char* syllable = nullptr;   // toneless pinyin sung on the note; "la" when none
};

/// A short phrase of the notes sung by the local synthesis service in the voice of the singer whose
/// wave model id is `font` (mono 16-bit WAV, 44.1 kHz).
QByteArray SungPhraseWav(const QString& font, const QList<MelodyNote>& notes, double bpm);
/// Silence of that length (WAV).
QByteArray SilentWav(double seconds);
/// A drum loop: kick on every beat, snare on beats 2 and 4, hi-hat on every eighth (WAV).
QByteArray DrumLoopWav(double bpm, int bars, int beats_per_bar);
/// The notes as a format-0 MIDI file with the tempo, 480 ticks per beat.
QByteArray MelodyMidi(const QList<MelodyNote>& notes, double bpm);
/// Lower-case hexadecimal MD5 of the bytes.
QString Md5Hex(const QByteArray& bytes);

}  // namespace zerlin::standin
