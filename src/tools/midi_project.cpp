#include "tools/midi_project.h"

#include "common/log_line.h"

namespace zerlin {

std::shared_ptr<MidiProject> ReadMidiProject(const QString& path, int /*insertTick*/, int /*rangeStart*/,
                                             int /*rangeEnd*/, bool /*vocalToMidi*/) {
    ZL_LOG_WARNING("LOG_CAT_CREATE") << "no MIDI file reader in this build, cannot read " << path;
    return nullptr;
}

}  // namespace zerlin
