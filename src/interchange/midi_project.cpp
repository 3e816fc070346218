/*
 * Loads a MIDI file and hands its bytes, with the open work's first tempo in vocal-to-MIDI mode,
 * to MidiProjectFromBytes; each failure is logged and returned as null.
 */
#include "interchange/midi_project.h"


#include "center/user_work_center.h"
#include "common/log_line.h"
#include "util/regular_file.h"
#include "works/bean/tempo.h"
#include "works/bean/work.h"

namespace zerlin {

std::shared_ptr<MidiProject> ReadMidiProject(const QString& path, int insertTick, int rangeStart, int rangeEnd,
                                             bool vocalToMidi) {
    // Only a regular file is read, and never past the bound: a device or a FIFO reads for ever.
    QByteArray bytes;
    switch (ReadRegularFile(path, kMaxMidiFileBytes, &bytes)) {
        case FileReadStatus::kOk: break;
        case FileReadStatus::kTooLarge:
            ZL_LOG_WARNING("LOG_CAT_CREATE") << "MIDI file too large: " << path;
            return nullptr;
        case FileReadStatus::kNotRegular:
            ZL_LOG_WARNING("LOG_CAT_CREATE") << "MIDI file is not a regular file: " << path;
            return nullptr;
        default:
            ZL_LOG_WARNING("LOG_CAT_CREATE") << "cannot read MIDI file " << path;
            return nullptr;
    }
    // Left empty when no work is open or it has no tempo, and ticks then stay unscaled. A first
    // tempo of 90 scales by 90 / 120 = 0.75, so converted tick 480 becomes 360.
    std::optional<float> first_bpm;
    if (vocalToMidi) {
        const std::shared_ptr<Work> work = UserWorkCenter::GetInstance()->GetCurrentWork();
        if (work && work->GetTempoCount() > 0) {
            first_bpm = work->GetTempo(0)->bpm();
        }
    }
    // Null covers malformed data, too many tracks, exceeded bounds and failed allocation alike.
    auto project = MidiProjectFromBytes(bytes, insertTick, rangeStart, rangeEnd, vocalToMidi, first_bpm);
    if (!project) {
        ZL_LOG_WARNING("LOG_CAT_CREATE") << "cannot parse MIDI file " << path;
    }
    return project;
}

}  // namespace zerlin
