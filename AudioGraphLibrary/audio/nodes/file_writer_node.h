#pragma once
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "audio/nodes/internal/block_queue.h"
#include "media/codec/audio_format.h"
#include "media/codec/ffmpeg_audio_encoder.h"

namespace audio {

/// Renders a source (the engine graph) faster than real time for an export: on a thread of its
/// own it pulls blocks of 256 samples from the start position until the first block at or after
/// the end, hands each to its encoder when enabled, reports progress after each block and ends
/// the export itself (audio::sdk::notifyExportEnd), early and as failed when the file cannot be
/// written. The encoder runs on a second thread fed through a bounded queue, so an export takes
/// the longer of rendering and encoding rather than their sum; the file's bytes are the same.
/// Owned by the audio context; configured and started on the GUI thread.
class FileWriterNode {
public:
    static constexpr int kBlock = 256;
    enum State { idle = 0, starting = 2, running = 3, stopping = 8, stopped = 9 };

    FileWriterNode();
    ~FileWriterNode();
    FileWriterNode(const FileWriterNode&) = delete;
    FileWriterNode& operator=(const FileWriterNode&) = delete;

    void setSource(juce::AudioProcessor* source) { source_ = source; }
    void setInputSpec(int channels, int rate, int sampleFormat) { input_ = {channels, rate, sampleFormat}; }
    void setOutputSpec(int channels, int rate, int sampleFormat) { output_ = {channels, rate, sampleFormat}; }
    /// The input rate only: the engine rate, which turns seconds into samples.
    void setSampleRate(int rate) { input_.sampleRate = rate; }
    void setEncoderEnabled(bool enabled) { encoderEnabled_ = enabled; }
    bool isEncoderEnabled() const { return encoderEnabled_; }
    void setOptions(std::map<std::string, std::string> options) { encoder_->setOptions(std::move(options)); }
    void setBitRate(int bitsPerSecond) { encoder_->setBitRate(bitsPerSecond); }
    /// WAV bit depth (24 needs it besides the sample format).
    void setBitsPerSample(int bits) { encoder_->setBitsPerSample(bits); }

    /// False without a word when the encoder is not enabled; otherwise opens it on the path.
    bool open(const std::string& path);
    /// position = trunc(input rate x seconds); may move a running export (a seek).
    void setPosition(double seconds);
    void setEnd(double seconds);
    void start();
    /// Waits for the export thread (unless called on it), releases the source, closes the
    /// encoder (a cancelled file is removed) and clears position and end.
    void stop();
    /// Asks the export thread to end after its current block; a cancelled encoder writes no
    /// trailer.
    void cancel(bool cancelled);

    int getState() const { return state_.load(); }
    double getPosition() const { return position_.load(); }
    int64_t getEnd() const { return end_.load(); }
    const media::AudioFormat& getInputSpec() const { return input_; }
    const media::AudioFormat& getOutputSpec() const { return output_; }
    const media::FFmpegAudioEncoder& getEncoder() const { return *encoder_; }
    /// The last export's file could not be written whole (its encoder removed it); after stop
    /// this includes the trailer and the final write.
    bool failed() const { return encoderEnabled_ && encoder_->failed(); }

private:
    static constexpr int kQueuedBlocks = 64;

    void run();
    /// Starts the encoding thread on an empty queue, before the export thread (in start).
    void startEncoding();
    /// Export thread: no more blocks; waits until the encoding thread has written all it got.
    void finishEncoding();

    std::shared_ptr<media::FFmpegAudioEncoder> encoder_;
    juce::AudioProcessor* source_ = nullptr;
    media::AudioFormat output_{2, 44100, 3};
    media::AudioFormat input_{2, 44100, 3};
    std::atomic<double> position_{0.0};
    std::atomic<double> startPosition_{0.0};
    std::atomic<int64_t> end_{0};
    juce::AudioBuffer<float> block_{2, kBlock};
    juce::MidiBuffer midi_;
    BlockQueue queue_{kQueuedBlocks, 2, kBlock};
    std::thread encodeThread_;
    std::atomic<int> state_{idle};
    std::thread thread_;
    bool encoderEnabled_ = false;
    std::atomic<bool> stopRequested_{false};
};

}  // namespace audio
