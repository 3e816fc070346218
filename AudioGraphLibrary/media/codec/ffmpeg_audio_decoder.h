#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "media/codec/audio_format.h"
#include "media/codec/regular_file.h"

struct AVCodec;
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVIOContext;
struct AVPacket;
struct SwrContext;

namespace media {

/// Decodes one audio stream, held in memory or in a file, into interleaved 32-bit float samples
/// at a chosen channel count and rate, resampling with swresample when the stream differs.
/// Owned by whoever makes it and used by one thread at a time: open, decode (or only the
/// getters), close.
class FFmpegAudioDecoder {
public:
    FFmpegAudioDecoder() = default;
    ~FFmpegAudioDecoder();
    FFmpegAudioDecoder(const FFmpegAudioDecoder&) = delete;
    FFmpegAudioDecoder& operator=(const FFmpegAudioDecoder&) = delete;

    /// Opens encoded bytes held in memory; they must outlive the decoder's use. With no format
    /// the output keeps the stream's channel count at 44100 Hz, float; a format of 0 channels
    /// keeps the stream's count at the format's rate.
    bool openBuffer(const uint8_t* data, size_t size, const AudioFormat* format);
    /// Opens a regular file only (see media/codec/regular_file.h) and hands FFmpeg its
    /// descriptor, so FFmpeg never opens the path itself; refusal() says why a path was refused.
    bool openFile(const std::string& path, const AudioFormat* format);
    /// The stream's own channel count at the given rate, float.
    bool openFileAtRate(const std::string& path, int32_t sampleRate);
    /// Why the last openFile or openFileAtRate did not open its path; none when it was opened
    /// (whether or not it then decoded).
    FileRefusal refusal() const { return refusal_; }

    /// Allocates a zeroed block of trunc(rate x seconds x channels) floats, decodes into it until
    /// it is full or the stream ends, and returns the block's size: a short stream leaves
    /// trailing zeros. The caller releases `out` with free(). Returns 0 (and a null block) when
    /// nothing could be allocated.
    int64_t decode(float*& out, double seconds);
    /// decode() into a vector the caller keeps (resized to the block, or emptied on failure).
    int64_t decode(std::vector<float>& out, double seconds);
    /// The same, calling progress(filled) once the vector has its size (with 0) and again each
    /// time more samples are in: out[0, filled) is final, filled only grows.
    int64_t decode(std::vector<float>& out, double seconds, const std::function<void(uint64_t filled)>& progress);
    /// decode() over the container's whole duration.
    int64_t decodeAll(float*& out);
    /// How many samples the last decode() actually wrote (the rest of its block is zeros).
    int64_t decodedSamples() const { return decoded_; }

    /// Frees everything; safe when never opened or already closed. The decoder can open again.
    void close();

    /// Container duration in microseconds (negative when the container does not know it).
    int64_t getDuration() const;
    int32_t getChannels() const;

private:
    enum class Source { memory, file };
    bool openInput(Source source, const std::string& path);
    /// Without a format the output keeps the stream's channel count at defaultRate, float.
    bool openStream(const AudioFormat* format, int32_t defaultRate = 44100);
    /// The block decode() allocates for `seconds`; 0 when closed or when there is nothing to hold.
    uint64_t blockSize(double seconds) const;
    /// Decodes into a zeroed block of `count` floats until it is full or the stream ends.
    bool fill(float* out, uint64_t count, const std::function<void(uint64_t)>* progress = nullptr);
    bool receiveFrames(float* out, uint64_t count, uint64_t& filled, uint8_t* convert, int convertCapacity);
    static int readMemory(void* opaque, uint8_t* buf, int size);
    static int64_t seekMemory(void* opaque, int64_t offset, int whence);
    static int readFile(void* opaque, uint8_t* buf, int size);
    static int64_t seekFile(void* opaque, int64_t offset, int whence);

    AVFormatContext* formatContext_ = nullptr;
    AVCodecContext* codecContext_ = nullptr;
    SwrContext* resampler_ = nullptr;
    const AVCodec* codec_ = nullptr;
    AVIOContext* ioContext_ = nullptr;
    const uint8_t* memoryBase_ = nullptr;
    size_t memorySize_ = 0;
    const uint8_t* memoryData_ = nullptr;
    size_t memoryLeft_ = 0;
    int fd_ = -1;
    FileRefusal refusal_ = FileRefusal::none;
    uint8_t* ioBuffer_ = nullptr;
    int ioBufferSize_ = 4096;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    AudioFormat output_;
    int32_t streamIndex_ = -1;
    int64_t decoded_ = 0;
};

}  // namespace media
