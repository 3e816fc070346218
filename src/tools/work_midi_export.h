#pragma once
#include <QString>

#include <functional>

namespace zerlin {

/// True when any singing pattern of any singing track of the open work holds a note (mute and
/// solo are not considered). False without a work. GUI thread.
bool HasExportableNotes();

/// Writes the open work's singing patterns to `path` as a Standard MIDI File whose text event
/// carries `aigc_text`. The file writer is not in this build yet: nothing is written and the
/// call returns false (the caller reports "导出失败").
bool ExportWorkToMidi(const QString& path, const QString& aigc_text);

/// Tests only: when set, ExportWorkToMidi hands its arguments to `seam` and returns its answer.
void SetExportWorkToMidiSeamForTest(std::function<bool(const QString&, const QString&)> seam);

}  // namespace zerlin
