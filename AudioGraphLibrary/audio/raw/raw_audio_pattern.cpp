/*
 * Keeps a decoded clip in memory as a two-channel buffer, with an optional pitch-shifted copy
 * beside it and real and play ranges counted in samples. Construction and rate changes decode the
 * file; pitch changes derive the copy from the unshifted audio. Both then publish whichever buffer
 * should be heard, and playback picks it up without taking the mutex. The mutex guards the buffers
 * and the pitch, so publishing must happen while it is held.
 */
#include "audio/raw/raw_audio_pattern.h"

#include <glog/logging.h>
#include <soundtouch/SoundTouch.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "audio/nodes/sample_time.h"
#include "audio/raw/data_source.h"

namespace audio {
namespace {

constexpr float kPitchEpsilon = 1.1920929e-7f;
constexpr double kEmptyRange = 1.1920928955078125e-7;
constexpr int kShiftScratch = 6720;

// Rounds up to a whole sample before converting at rate 1: 0.50001 s at 44100 is 22050.441, which
// becomes 22051.
int32_t CeilSamples(double rate, double seconds) { return SecondsToSamples(1.0, std::ceil(rate * seconds)); }

/// Copies the first `frames` frames of the source into a two-channel buffer: a mono file on
/// both channels, a stereo one split; of a file with more channels its first two.
void CopyFrames(const FileDataSource& source, int frames, juce::AudioBuffer<float>& into) {
    const int channels = source.format().channels;
    const float* in = source.data();
    float* left = into.getWritePointer(0);
    float* right = into.getWritePointer(1);
    for (int i = 0; i < frames; ++i) {
        // The index is widened first because frame times channels can pass the int range:
        // 400,000,000 frames of 6 channels is 2.4 billion.
        const float* frame = in + static_cast<int64_t>(i) * channels;
        left[i] = frame[0];
        right[i] = channels > 1 ? frame[1] : frame[0];
    }
}

}  // namespace

RawAudioPattern::RawAudioPattern(double realStart, double realEnd, double playStart, double playEnd,
                                 std::string path, int sampleRate)
    : sampleRate_(sampleRate), path_(std::move(path)) {
    std::lock_guard<std::mutex> lock(mutex_);
    audio_ = std::make_shared<const Buffer>(2, 0);
    if (playStart < 0.0 || playEnd < 0.0 || sampleRate <= 0) {
        LOG(ERROR) << "negative parameters";
        // Publishing the empty buffer still gives readers something valid to acquire.
        publishLocked();
        return;
    }
    const double rate = sampleRate;
    int rs = CeilSamples(rate, realStart);
    int ps = CeilSamples(rate, playStart);
    // An end at, before or barely after the start asks for the whole file. Both ends then equal
    // their starts until decoding tells the length: playStart 2 s at 48000 with a 96000-frame file
    // gives a play range of 96000 to 192000. If decoding fails, the ranges stay empty.
    const bool whole = realEnd - realStart <= kEmptyRange;
    int re = whole ? rs : SecondsToSamples(rate, realEnd);
    int pe = whole ? ps : SecondsToSamples(rate, playEnd);
    if (!whole) {
        // Starts are rounded up, so in a very short range one could land past its end; this keeps
        // lengths from going negative.
        rs = std::min(rs, re);
        ps = std::min(ps, pe);
    }
    int fileFrames = 0;
    auto decoded = decode(sampleRate, re - rs, whole, &fileFrames);
    if (decoded != nullptr) {
        audio_ = std::move(decoded);
        if (whole) {
            re = rs + fileFrames;
            pe = ps + fileFrames;
        }
    }
    realStart_ = rs;
    realEnd_ = re;
    playStart_ = ps;
    playEnd_ = pe;
    publishLocked();
}

RawAudioPattern::~RawAudioPattern() = default;

// The caller holds the mutex. On failure it returns null and leaves fileFrames as the caller set
// it.
std::shared_ptr<const RawAudioPattern::Buffer> RawAudioPattern::decode(int rate, int frames, bool wholeFile,
                                                                       int* fileFrames) {
    const auto source = FileDataSource::Open(path_, rate);
    if (source == nullptr || source->size() <= 0 || source->format().channels <= 0) {
        LOG(ERROR) << "Decode failed, path " << path_;
        return nullptr;
    }
    channels_ = source->format().channels;
    // Stops one short of the int limit because the buffer below is one frame longer.
    const int64_t available = std::min<int64_t>(source->frames(), std::numeric_limits<int32_t>::max() - 1);
    *fileFrames = static_cast<int>(available);
    if (wholeFile) {
        frames = static_cast<int>(available);
    }
    frames = std::max(frames, 0);
    auto buffer = std::make_shared<Buffer>(2, frames + 1);
    // Clearing makes everything past the copied audio silent: a 48000-frame range over a
    // 40000-frame file gets 48001 frames, the last 8001 of them zero.
    buffer->clear();
    CopyFrames(*source, static_cast<int>(std::min<int64_t>(available, frames)), *buffer);
    return buffer;
}

// Falls back to the unshifted audio when there is no shifted copy. The published item shares
// ownership, so replacing audio_ or pitched_ later does not free a buffer it still refers to.
void RawAudioPattern::publishLocked() {
    const bool shifted = std::fabs(pitch_) >= kPitchEpsilon && pitched_ != nullptr;
    playable_.Publish(std::make_unique<const Playable>(Playable{shifted ? pitched_ : audio_}));
}

bool RawAudioPattern::setRange(double realStart, double realEnd, double playStart, double playEnd, bool apply) {
    if (!apply) {
        return true;
    }
    const int rate = getSampleRate();
    const int length = getRealEnd() - getRealStart();
    LOG(INFO) << "audio::RawAudioPattern::setRange" << "realStart " << std::fixed << realStart << ", realEnd "
              << realEnd << ", playStart " << playStart << ", playEnd " << playEnd << ", realLength " << length;
    const int rs = SecondsToSamples(rate, realStart);
    const int re = SecondsToSamples(rate, realEnd);
    const int ps = SecondsToSamples(rate, playStart);
    const int pe = SecondsToSamples(rate, playEnd);
    // The real range can keep its length or shrink, but not grow. With 48000 samples now, asking
    // for 1 s to 3 s at 48000 gives 48000 to 96000, and a play end of 144000 is cut to 96000 too.
    const int newRealEnd = static_cast<int64_t>(re) - rs <= length ? re : rs + length;
    const int newPlayEnd = std::min(pe, newRealEnd);
    realEnd_ = newRealEnd;
    realStart_ = std::min(rs, newRealEnd);
    playEnd_ = newPlayEnd;
    playStart_ = std::min(ps, newPlayEnd);
    return true;
}

float RawAudioPattern::getPitch() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return pitch_;
}

// The rate is a parameter because setSampleRate calls this before storing the new one.
std::shared_ptr<const RawAudioPattern::Buffer> RawAudioPattern::shift(const Buffer& source, float semitones,
                                                                      int rate) const {
    const int channels = std::clamp(getChannelCount(), 1, 2);
    const int frames = source.getNumSamples();
    auto out = std::make_shared<Buffer>(2, frames);
    out->clear();

    soundtouch::SoundTouch touch;
    touch.setSampleRate(static_cast<unsigned>(rate));
    touch.setChannels(static_cast<unsigned>(channels));
    touch.setTempoChange(0);
    touch.setPitchSemiTones(semitones);
    touch.setRateChange(0);

    std::vector<float> scratch(kShiftScratch);
    // Counted in frames: 3360 for mono, 1680 for stereo, so either way 3360 floats of the scratch
    // are used.
    const int chunk = (kShiftScratch / channels) / 2;
    int written = 0;
    auto drain = [&] {
        for (;;) {
            const int got = static_cast<int>(touch.receiveSamples(scratch.data(), static_cast<unsigned>(chunk)));
            if (got == 0) {
                return;
            }
            // Output beyond the source length is still received, so the loop ends, but dropped; if
            // less arrives, the tail stays silent.
            for (int i = 0; i < got && written < frames; ++i, ++written) {
                for (int c = 0; c < channels; ++c) {
                    out->setSample(c, written, scratch[static_cast<size_t>(i * channels + c)]);
                }
            }
        }
    };
    for (int at = 0; at < frames; at += chunk) {
        const int n = std::min(chunk, frames - at);
        for (int i = 0; i < n; ++i) {
            for (int c = 0; c < channels; ++c) {
                scratch[static_cast<size_t>(i * channels + c)] = source.getSample(c, at + i);
            }
        }
        touch.putSamples(scratch.data(), static_cast<unsigned>(n));
        drain();
    }
    // SoundTouch holds back some input while processing; without the flush the end of the clip
    // would be missing.
    touch.flush();
    drain();
    if (channels == 1) {
        out->copyFrom(1, 0, *out, 0, 0, frames);
    }
    return out;
}

void RawAudioPattern::SetPitch(float semitones) {
    LOG(INFO) << "audio::RawAudioPattern::SetPitch" << ": " << semitones;
    // NaN fails every comparison, so it would slip past the checks below and be stored as the
    // pitch.
    if (!std::isfinite(semitones)) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (audio_->getNumSamples() == 0 || std::fabs(semitones - pitch_) < kPitchEpsilon) {
        return;
    }
    // Shifts from the unshifted audio each time, so changes do not add up: 3 and then 5 semitones
    // gives 5, not 8.
    pitched_ = std::fabs(semitones) >= kPitchEpsilon ? shift(*audio_, semitones, getSampleRate()) : nullptr;
    pitch_ = semitones;
    publishLocked();
}

void RawAudioPattern::setSampleRate(int rate) {
    std::lock_guard<std::mutex> lock(mutex_);
    const int old = getSampleRate();
    if (rate <= 0 || rate == old) {
        return;
    }
    const int re = RescalePosition(getRealEnd(), old, rate);
    const int pe = RescalePosition(getPlayEnd(), old, rate);
    const int rs = std::min(RescalePosition(getRealStart(), old, rate), re);
    const int ps = std::min(RescalePosition(getPlayStart(), old, rate), pe);
    int fileFrames = 0;
    // Decodes the file again instead of resampling the buffer, with the length taken from the
    // rescaled range. If that fails the audio becomes empty, yet the new rate and positions are
    // still stored.
    auto decoded = decode(rate, re - rs, false, &fileFrames);
    audio_ = decoded != nullptr ? std::move(decoded) : std::make_shared<const Buffer>(2, 0);
    // A pitched copy made at the old rate would play at the wrong speed and length.
    pitched_ = std::fabs(pitch_) >= kPitchEpsilon && audio_->getNumSamples() > 0 ? shift(*audio_, pitch_, rate)
                                                                                  : nullptr;
    realStart_ = rs;
    realEnd_ = re;
    playStart_ = ps;
    playEnd_ = pe;
    sampleRate_ = rate;
    publishLocked();
}

std::shared_ptr<const RawAudioPattern::Buffer> RawAudioPattern::getBuffer() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // The returned pointer shares ownership, so the buffer outlives the lock and any later pitch
    // or rate change.
    return std::fabs(pitch_) >= kPitchEpsilon && pitched_ != nullptr ? pitched_ : audio_;
}

std::vector<std::vector<float>> RawAudioPattern::getWaveform(double& duration, int& sampleRate) const {
    const auto buffer = getBuffer();
    const int frames = buffer->getNumSamples();
    if (frames == 0) {
        // Leaves duration and sampleRate untouched.
        return {};
    }
    std::vector<std::vector<float>> channels;
    // A mono clip yields one channel, as the second is only a copy.
    const int count = getChannelCount() > 1 ? 2 : 1;
    for (int c = 0; c < count; ++c) {
        const float* data = buffer->getReadPointer(c);
        channels.emplace_back(data, data + frames);
    }
    sampleRate = getSampleRate();
    // Counts the extra silent frame from decoding: 48001 frames at 48000 is slightly over one
    // second.
    duration = static_cast<double>(frames) / sampleRate;
    return channels;
}

// Follows the range set by setRange, whereas getWaveform measures the buffer.
double RawAudioPattern::getRealDuration() const {
    const int rate = getSampleRate();
    return rate > 0 ? static_cast<double>(getRealEnd() - getRealStart()) / rate : 0.0;
}

// Does not wait for the mutex, which SetPitch holds while it shifts the whole clip.
const RawAudioPattern::Buffer& RawAudioPattern::acquireBuffer() {
    const Playable* playable = playable_.Acquire();
    return playable != nullptr && playable->buffer != nullptr ? *playable->buffer : empty_;
}

}  // namespace audio
