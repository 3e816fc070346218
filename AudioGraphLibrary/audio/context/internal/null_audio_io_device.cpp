/*
 * Stands in for a sound card by calling the audio callback from its own thread at the pace a real
 * device would, and dropping what it renders. The order is open, start, stop, close: open fixes
 * the rate and block size the thread reads without a lock, and both open and close stop a running
 * thread first. The mutex guards only the quit flag.
 */
#include "audio/context/internal/null_audio_io_device.h"

#include <chrono>

namespace audio {

NullAudioIODevice::NullAudioIODevice(const juce::String& name) : juce::AudioIODevice(name, "Null") {}

// Closing joins the thread; destroying a std::thread that is still joinable would end the process.
NullAudioIODevice::~NullAudioIODevice() { close(); }

juce::String NullAudioIODevice::open(const juce::BigInteger&, const juce::BigInteger& outputChannels, double sampleRate,
                                     int bufferSizeSamples) {
    close();
    // Unsupported values are replaced rather than refused: 96000 Hz with a block size of 0 opens
    // as 44100 Hz with 512 samples.
    sampleRate_ = getAvailableSampleRates().contains(sampleRate) ? sampleRate : 44100.0;
    blockSize_ = bufferSizeSamples > 0 ? bufferSizeSamples : kDefaultBlockSize;
    activeOutputs_ = outputChannels;
    // Clears every channel bit from 2 up, as only two channels exist. A request for channels 0 to
    // 3 leaves 0 and 1 active.
    activeOutputs_.setRange(2, activeOutputs_.getHighestBit() + 1, false);
    output_.setSize(2, blockSize_);
    open_ = true;
    return {};
}

void NullAudioIODevice::close() {
    stop();
    open_ = false;
}

void NullAudioIODevice::start(juce::AudioIODeviceCallback* callback) {
    if (!open_ || callback == nullptr || callback_ != nullptr) {
        return;
    }
    // Comes before the thread exists, so the callback can prepare before its first block.
    callback->audioDeviceAboutToStart(this);
    callback_ = callback;
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        quit_ = false;
    }
    thread_ = std::thread([this] { run(); });
}

void NullAudioIODevice::stop() {
    if (callback_ == nullptr) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        quit_ = true;
    }
    wake_.notify_all();
    // The thread uses callback_ without a lock, so it must have ended before the pointer is
    // cleared and the callback is told that the device stopped.
    thread_.join();
    juce::AudioIODeviceCallback* callback = callback_;
    callback_ = nullptr;
    callback->audioDeviceStopped();
}

void NullAudioIODevice::run() {
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(blockSize_ / sampleRate_));
    auto due = Clock::now();
    float* const* outputs = output_.getArrayOfWritePointers();
    while (true) {
        callback_->audioDeviceIOCallbackWithContext(nullptr, 0, outputs, 2, blockSize_, {});
        // Advancing from the previous due time, not from now, keeps the callback's own running
        // time from adding drift. At 512 samples and 44100 Hz a period is about 11.6 ms, so the
        // stall limit is about 46 ms.
        due += period;
        // After a stall, carry on from now rather than catching up with a burst of blocks.
        const auto now = Clock::now();
        if (due < now - 4 * period) {
            due = now;
        }
        std::unique_lock<std::mutex> lock(wakeMutex_);
        if (wake_.wait_until(lock, due, [this] { return quit_; })) {
            return;
        }
    }
}

}  // namespace audio
