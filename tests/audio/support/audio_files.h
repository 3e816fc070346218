#pragma once
// Reading back what an export wrote, and a folder for it that goes with the test.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "media/codec/ffmpeg_audio_decoder.h"

namespace audio::test {

/// A fresh folder under the system's temporary folder, removed with its contents.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zerlin-audio-XXXXXX").string();
        path_ = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::string File(const std::string& name) const { return (std::filesystem::path(path_) / name).string(); }

private:
    std::string path_;
};

struct WavInfo {
    int channels = 0;
    int bitsPerSample = 0;
    int formatTag = 0;
    int sampleKind = 0;  // 1 integer PCM, 3 float: the tag, or an extensible header's sub-format
    int64_t frames = -1;  // -1: no data chunk
};

/// Reads a WAV file's format and data chunks.
inline WavInfo ReadWavInfo(const std::string& path) {
    WavInfo info;
    std::ifstream in(path, std::ios::binary);
    char riff[12];
    if (!in.read(riff, 12)) {
        return info;
    }
    char id[4];
    uint32_t size = 0;
    while (in.read(id, 4) && in.read(reinterpret_cast<char*>(&size), 4)) {
        const std::string chunk(id, 4);
        if (chunk == "fmt ") {
            std::vector<char> fmt(size);
            in.read(fmt.data(), size);
            info.formatTag = static_cast<uint8_t>(fmt[0]) | (static_cast<uint8_t>(fmt[1]) << 8);
            info.channels = static_cast<uint8_t>(fmt[2]);
            info.bitsPerSample = static_cast<uint8_t>(fmt[14]);
            info.sampleKind = info.formatTag;
            if (info.formatTag == 0xFFFE && size >= 26) {
                info.sampleKind = static_cast<uint8_t>(fmt[24]) | (static_cast<uint8_t>(fmt[25]) << 8);
            }
        } else if (chunk == "data") {
            const int frameBytes = info.channels * info.bitsPerSample / 8;
            info.frames = frameBytes > 0 ? size / frameBytes : -1;
            return info;
        } else {
            in.seekg(size + (size & 1), std::ios::cur);
        }
    }
    return info;
}

/// The file's audio as interleaved float at `rate` in its own channel count; empty when it
/// does not open.
inline std::vector<float> DecodeFile(const std::string& path, int rate, int* channels = nullptr) {
    media::FFmpegAudioDecoder decoder;
    if (!decoder.openFileAtRate(path, rate)) {
        return {};
    }
    if (channels != nullptr) {
        *channels = decoder.getChannels();
    }
    float* out = nullptr;
    const int64_t count = decoder.decodeAll(out);
    std::vector<float> samples(out, out + (count > 0 ? count : 0));
    std::free(out);
    return samples;
}

}  // namespace audio::test
