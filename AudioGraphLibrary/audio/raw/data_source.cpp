/*
 * Decodes a whole file into one heap block of interleaved floats at the requested rate, then hands
 * that block to an object that frees it on destruction.
 */
#include "audio/raw/data_source.h"

#include <algorithm>
#include <cstdlib>

#include "media/codec/ffmpeg_audio_decoder.h"

namespace audio {

std::unique_ptr<FileDataSource> FileDataSource::Open(const std::string& path, int sampleRate) {
    media::FFmpegAudioDecoder decoder;
    if (sampleRate <= 0 || !decoder.openFileAtRate(path, sampleRate)) {
        return nullptr;
    }
    const int channels = decoder.getChannels();
    float* samples = nullptr;
    // The container's duration is rounded to microseconds: a little room keeps the last frames,
    // and only what was decoded counts.
    constexpr double kSpareSeconds = 0.1;
    const double seconds = static_cast<double>(decoder.getDuration()) / 1000000.0 + kSpareSeconds;
    const int64_t block = decoder.decode(samples, seconds);
    // The smaller count wins, so the spare room at the end of the block is not taken for audio.
    const int64_t size = std::min(block, decoder.decodedSamples());
    decoder.close();
    return std::unique_ptr<FileDataSource>(new FileDataSource(samples, size > 0 ? size : 0, channels, sampleRate));
}

FileDataSource::FileDataSource(float* samples, int64_t size, int channels, int sampleRate)
    : samples_(samples), size_(size), channels_(channels), sampleRate_(sampleRate) {}

// The block comes from malloc, so it needs free, which also accepts null.
FileDataSource::~FileDataSource() { std::free(samples_); }

}  // namespace audio
