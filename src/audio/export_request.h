#pragma once
#include <QtGlobal>

#include <map>
#include <string>
#include <vector>

namespace zerlin {

/// The formats of the export setting's format table, by their index in it.
enum class ExportFormat { kMp3 = 0, kAac = 1, kWav = 2 };

/// A format index of the export setting as a format; an index outside the table writes WAV, as
/// the file's suffix says.
constexpr ExportFormat ExportFormatOf(int format_index) {
    switch (format_index) {
        case 0:
            return ExportFormat::kMp3;
        case 1:
            return ExportFormat::kAac;
        default:
            return ExportFormat::kWav;
    }
}

/// One engine export as the export flow decides it: which engine id feeds which file, in what
/// format, and which stretch of the song.
struct ExportRequest {
    std::vector<int> engine_ids;
    std::vector<std::string> paths;  ///< UTF-8, one per engine id
    /// Written into every file (the AI-content label's fields).
    std::map<std::string, std::string> metadata;
    ExportFormat format = ExportFormat::kWav;
    int channels = 2;
    int sample_rate = 44100;
    /// Bits per sample and channel for WAV, bits per second of sound for MP3 and AAC.
    int bits = 16;
    double start_seconds = 0;
    double duration_seconds = 0;

    /// What the files take together, estimated; 0 for an empty range.
    qint64 EstimatedBytes() const {
        if (!(duration_seconds > 0)) {
            return 0;
        }
        const double per_second =
            format == ExportFormat::kWav ? double(sample_rate) * channels * bits / 8.0 : bits / 8.0;
        return static_cast<qint64>(duration_seconds * per_second * double(engine_ids.size()));
    }
};

}  // namespace zerlin
