#pragma once
#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "media/codec/audio_format.h"
#include "media/codec/staged_file.h"

struct AVAudioFifo;
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwrContext;

namespace media {

/// Writes one audio file from blocks of float samples: WAV (16-, 24- or 32-bit integer or 32-bit
/// float PCM; an export's "32 bit" is float), MP3, or AAC in M4A, chosen by the path's extension ("wav", "mp3", "m4a", compared
/// exactly). Whatever it is fed is resampled and converted to the codec's format, collected in a
/// FIFO and encoded in frames of the codec's size. Used by one thread at a time; several may be
/// open at once, each with its own timestamps.
class FFmpegAudioEncoder {
public:
    static constexpr int kDefaultBitRate = 192000;

    FFmpegAudioEncoder() = default;
    ~FFmpegAudioEncoder();
    FFmpegAudioEncoder(const FFmpegAudioEncoder&) = delete;
    FFmpegAudioEncoder& operator=(const FFmpegAudioEncoder&) = delete;

    /// Sample-format code for an output path (FFmpeg's numbering): "wav" by bit depth (16 -> 1,
    /// 24 -> 2, 32 -> 3 float, else -1; 24 bits also need setBitsPerSample), "mp3" and "m4a" 3 for one
    /// channel and 8 otherwise, else -1.
    static int SampleFormatFor(const std::string& path, int channels, int bits);
    /// The text after the last "." (the whole path when it has none).
    static std::string ExtensionOf(const std::string& path);
    /// Whether the bits argument is a bit rate for this path ("mp3", "m4a").
    static bool UsesBitRate(const std::string& path);

    void setBitRate(int bitsPerSecond) { bitRate_ = bitsPerSecond; }
    int getBitRate() const { return bitRate_; }
    /// WAV only: 24 writes 24-bit PCM from signed 32-bit samples; anything else leaves the
    /// sample format's own width.
    void setBitsPerSample(int bits) { bitsPerSample_ = bits; }
    /// Tags written into the file's header.
    void setOptions(std::map<std::string, std::string> options) { options_ = std::move(options); }
    void setCancelled(bool cancelled) { cancelled_.store(cancelled); }

    /// Opens the file and the codec; false, with a log line naming the failing step, otherwise.
    /// The samples go to a new file beside `path`; `path` itself is untouched until close.
    bool open(const std::string& path, const AudioFormat& input, const AudioFormat& output);
    bool isOpen() const { return open_; }
    /// 1024 when the codec takes any frame size, else the codec's frame size.
    int getFrameSize() const;
    const AudioFormat& getOutputFormat() const { return output_; }

    /// Planar float channels of the input format; `last` emits what is left as a short frame and
    /// flushes the codec. Does nothing once the file has failed.
    void write(const float* const* channels, int numChannels, int numSamples, bool last);
    void write(const juce::AudioBuffer<float>& block, bool last) {
        write(block.getArrayOfReadPointers(), block.getNumChannels(), block.getNumSamples(), last);
    }
    /// Encodes what the FIFO still holds, then drains the codec. Once per file.
    void flush();
    /// Writes the trailer unless cancelled or failed; the file is then complete.
    void stop();
    /// stop, then frees everything and closes the file. A complete file then replaces the target
    /// in one step; a cancelled or failed one is removed (without its trailer or some of its data
    /// it would not play whole) and the target is left as it was.
    void close();
    /// A conversion, encoding or write step of the open file failed (a full disk, an I/O error).
    /// Kept after close, so the owner can tell a finished file from a lost one; cleared by open.
    bool failed() const { return failed_.load(); }

    /// Samples stamped so far (the next frame's timestamp) and frames handed to the codec.
    int64_t nextTimestamp() const { return nextPts_; }
    int64_t framesSent() const { return framesSent_; }

private:
    bool fail();
    void writeFailed(const std::string& what);
    void encodeFifo(bool drain);
    void writePacket();

    AudioFormat input_;
    AudioFormat output_;
    int bitRate_ = kDefaultBitRate;
    int bitsPerSample_ = 0;
    std::map<std::string, std::string> options_;
    std::string path_;
    StagedFile staged_;

    AVFormatContext* format_ = nullptr;
    AVStream* stream_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    SwrContext* resampler_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVAudioFifo* fifo_ = nullptr;
    uint8_t** convert_ = nullptr;
    int convertCapacity_ = 0;
    std::vector<float> interleaved_;

    bool open_ = false;
    bool begun_ = false;
    std::atomic<bool> cancelled_{false};  // set by a cancel on any thread while the writer runs
    std::atomic<bool> failed_{false};     // read by the owner on another thread after the export
    bool flushed_ = false;
    int64_t nextPts_ = 0;
    int64_t framesSent_ = 0;
};

}  // namespace media
