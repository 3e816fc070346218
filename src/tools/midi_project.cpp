/*
 * Loads a MIDI file for import and hands its bytes to MidiProjectFromBytes, which does the
 * parsing. A failed open, an oversized file and a failed parse each log a warning and return null.
 */
#include "tools/midi_project.h"

#include <QFile>

#include "center/user_work_center.h"
#include "common/log_line.h"
#include "works/bean/tempo.h"
#include "works/bean/work.h"

namespace zerlin {

std::shared_ptr<MidiProject> ReadMidiProject(const QString& path, int insertTick, int rangeStart, int rangeEnd,
                                             bool vocalToMidi) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ZL_LOG_WARNING("LOG_CAT_CREATE") << "cannot open MIDI file " << path << ": " << file.errorString();
        return nullptr;
    }
    // Checked before readAll, so an oversized file is never loaded into memory.
    if (file.size() > kMaxMidiFileBytes) {
        ZL_LOG_WARNING("LOG_CAT_CREATE") << "MIDI file too large: " << path << ", " << file.size() << " bytes";
        return nullptr;
    }
    const QByteArray bytes = file.readAll();
    // While this is empty, ticks are not rescaled; a current work starting at 90 bpm gives 90 /
    // 120 = 0.75, so 480 ticks become 360.
    std::optional<float> first_bpm;
    if (vocalToMidi) {
        const std::shared_ptr<Work> work = UserWorkCenter::GetInstance()->GetCurrentWork();
        if (work && work->GetTempoCount() > 0) {
            first_bpm = work->GetTempo(0)->bpm();
        }
    }
    auto project = MidiProjectFromBytes(bytes, insertTick, rangeStart, rangeEnd, vocalToMidi, first_bpm);
    if (!project) {
        ZL_LOG_WARNING("LOG_CAT_CREATE") << "cannot parse MIDI file " << path;
    }
    return project;
}

}  // namespace zerlin
