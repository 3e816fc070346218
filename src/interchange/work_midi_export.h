#pragma once
#include <QString>

#include <functional>

namespace zerlin {

class Document;

/// True when the MIDI export of `document`'s work would write at least one note: a note inside the
/// visible window of an unmuted singing pattern of an exported singing track (the soloed ones when
/// any is soloed, else the unmuted ones). False without a work. GUI thread.
bool HasExportableNotes(const Document& document);

/// Writes the exported singing patterns to `path` as a Standard MIDI File of division
/// 480: an empty first track, then one track per pattern with `aigc_text` as its text event, the
/// notes with their lyrics (the characters, UTF-8) at their work ticks (pattern start + note
/// start, as the tempo map stands, so other players place them where the work does), marks of
/// where the pattern starts and ends for the import and, in each exported singing track's first
/// pattern, the tempo map. A pronunciation that the import would not read from the lyrics (one the
/// user chose) is kept in a sequencer-specific event beside its lyric.
/// The file is replaced only once it is whole. False without a work and when it cannot be built or
/// written. GUI thread.
bool ExportWorkToMidi(const Document& document, const QString& path, const QString& aigc_text);

/// Tests only: when set, ExportWorkToMidi hands its arguments to `seam` and returns its answer.
void SetExportWorkToMidiSeamForTest(std::function<bool(const QString&, const QString&)> seam);

}  // namespace zerlin
