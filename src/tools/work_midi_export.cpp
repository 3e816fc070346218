#include "tools/work_midi_export.h"

#include <memory>

#include "tools/work_lyric_text.h"

namespace zerlin {
namespace {

std::function<bool(const QString&, const QString&)>& Seam() {
    static std::function<bool(const QString&, const QString&)> seam;
    return seam;
}

}  // namespace

bool HasExportableNotes() { return !SingPatternsWithNotes().isEmpty(); }

bool ExportWorkToMidi(const QString& path, const QString& aigc_text) {
    if (Seam()) {
        return Seam()(path, aigc_text);
    }
    // No MIDI file writer yet: report failure rather than claim a file that was never written.
    return false;
}

void SetExportWorkToMidiSeamForTest(std::function<bool(const QString&, const QString&)> seam) {
    Seam() = std::move(seam);
}

}  // namespace zerlin
