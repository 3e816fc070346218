#pragma once
#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/nodes/realtime_exchange.h"

namespace audio {

class FileDataSource;

/// One audio clip of an audio track: a file decoded once into memory at the engine rate (two
/// channels; a mono file fills both), its real range (where sample 0 sounds and how long the
/// clip is) and play range (what sounds) on the engine timeline, and an optional pitch-shifted
/// copy. Ranges, pitch and rate change on control threads; the raw-audio node reads the buffer
/// it should play on the audio thread. A new buffer is always built aside and published whole,
/// so the audio thread never reads one that is being written.
class RawAudioPattern {
public:
    using Buffer = juce::AudioBuffer<float>;

    /// Times in seconds; an empty real range takes the file's own length.
    RawAudioPattern(double realStart, double realEnd, double playStart, double playEnd, std::string path,
                    int sampleRate);
    ~RawAudioPattern();
    RawAudioPattern(const RawAudioPattern&) = delete;
    RawAudioPattern& operator=(const RawAudioPattern&) = delete;

    int64_t id() const { return static_cast<int64_t>(reinterpret_cast<intptr_t>(this)); }

    /// Always true; with apply false nothing changes. The real range never grows past the
    /// decoded audio.
    bool setRange(double realStart, double realEnd, double playStart, double playEnd, bool apply);
    /// Semitones; the shifted copy replaces the played buffer once it is complete.
    void SetPitch(float semitones);
    /// Rescales the four positions and decodes the file again at the new rate; a pitched copy is
    /// made again at the new rate.
    void setSampleRate(int rate);

    /// Control threads: the buffer that plays now (pitched or not).
    std::shared_ptr<const Buffer> getBuffer() const;
    /// Channel 0 of the current buffer and, for a file of more than one channel, channel 1;
    /// empty when the buffer has no frames.
    std::vector<std::vector<float>> getWaveform(double& duration, int& sampleRate) const;
    double getRealDuration() const;

    /// Audio thread only: the buffer to play this block (never null). Stays valid until the
    /// next call.
    const Buffer& acquireBuffer();
    /// Control threads: frees buffers the audio thread has let go of.
    void releaseRetired() { playable_.Collect(); }

    int getRealStart() const { return realStart_.load(std::memory_order_relaxed); }
    int getRealEnd() const { return realEnd_.load(std::memory_order_relaxed); }
    int getPlayStart() const { return playStart_.load(std::memory_order_relaxed); }
    int getPlayEnd() const { return playEnd_.load(std::memory_order_relaxed); }
    int getSampleRate() const { return sampleRate_.load(std::memory_order_relaxed); }
    int getChannelCount() const { return channels_.load(std::memory_order_relaxed); }
    float getPitch() const;

private:
    struct Playable {
        std::shared_ptr<const Buffer> buffer;
    };

    /// A buffer of `frames` + 1 frames holding the start of the file (silence after its end);
    /// null when the file does not decode.
    std::shared_ptr<const Buffer> decode(int rate, int frames, bool wholeFile, int* fileFrames);
    std::shared_ptr<const Buffer> shift(const Buffer& source, float semitones, int rate) const;
    void publishLocked();

    std::atomic<int> realStart_{0};
    std::atomic<int> realEnd_{0};
    std::atomic<int> playStart_{0};
    std::atomic<int> playEnd_{0};
    std::atomic<int> sampleRate_{44100};
    std::atomic<int> channels_{0};
    const std::string path_;

    mutable std::mutex mutex_;  // serialises pitch, rate and buffer changes
    float pitch_ = 0.0f;
    std::shared_ptr<const Buffer> audio_;
    std::shared_ptr<const Buffer> pitched_;
    RealtimeExchange<Playable> playable_;
    const Buffer empty_{2, 0};
};

}  // namespace audio
