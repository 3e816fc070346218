// MIDI files, through the kit's reader and writer and the whole import into patterns.
#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "interchange/midi_project.h"
#include "interchange/smf/smf_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zerlin::smf::File file;
    if (zerlin::smf::ReadSmf(data, size, &file) == zerlin::smf::ReadStatus::kOk) {
        // What the reader accepts, the writer writes and the reader takes back.
        zerlin::smf::PairNotes(&file);
        std::vector<uint8_t> written;
        zerlin::smf::File again;
        if (!zerlin::smf::WriteSmf(file, &written) ||
            zerlin::smf::ReadSmf(written.data(), written.size(), &again) != zerlin::smf::ReadStatus::kOk ||
            again.tracks.size() != file.tracks.size()) {
            std::abort();
        }
    }
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    zerlin::MidiProjectFromBytes(bytes, 1920, 0, 0, false, std::nullopt);
    zerlin::MidiProjectFromBytes(bytes, 1000, 1200, 3000, true, 75.0f);
    return 0;
}
