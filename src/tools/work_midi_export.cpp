#include "tools/work_midi_export.h"

#include <memory>

#include "center/user_work_center.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/work.h"

namespace zerlin {
namespace {

std::function<bool(const QString&, const QString&)>& Seam() {
    static std::function<bool(const QString&, const QString&)> seam;
    return seam;
}

}  // namespace

bool HasExportableNotes() {
    const std::shared_ptr<Work> work = UserWorkCenter::GetInstance()->GetCurrentWork();
    if (!work) {
        return false;
    }
    for (int t = 0; t < work->GetTrackCount(); ++t) {
        const auto track = std::dynamic_pointer_cast<SingTrack>(work->GetTrack(t));
        if (!track) {
            continue;
        }
        for (int p = 0; p < track->GetPatternCount(); ++p) {
            const auto pattern = std::dynamic_pointer_cast<SingPattern>(track->GetPattern(p));
            if (pattern && pattern->GetNoteCount() > 0) {
                return true;
            }
        }
    }
    return false;
}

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
