/*
 * Builds a fragment in one pass: seconds become sample positions, the bytes are decoded to mono at
 * the engine rate, and both ends are faded in place. When decoding fails, samples stays null and
 * the pattern's mixer skips the fragment.
 */
#include "audio/ai/fragment.h"

#include <glog/logging.h>

#include "audio/nodes/sample_time.h"
#include "media/codec/ffmpeg_audio_decoder.h"

namespace audio {

Fragment::Fragment(const uint8_t* data, size_t size, double startSeconds, double endSeconds,
                   double fadeStart1Seconds, double fadeEnd1Seconds, double fadeStart2Seconds,
                   double fadeEnd2Seconds, int32_t sampleRate) {
    const double rate = sampleRate;
    startSample = SecondsToSamples(rate, startSeconds);
    fadeStart1 = SecondsToSamples(rate, fadeStart1Seconds);
    fadeEnd1 = SecondsToSamples(rate, fadeEnd1Seconds);
    fadeStart2 = SecondsToSamples(rate, fadeStart2Seconds);
    fadeEnd2 = SecondsToSamples(rate, fadeEnd2Seconds);

    media::FFmpegAudioDecoder decoder;
    const media::AudioFormat mono{1, sampleRate, 3};
    if (!decoder.openBuffer(data, size, &mono)) {
        LOG(ERROR) << "Open failed";
        return;
    }
    float* decoded = nullptr;
    sampleCount = decoder.decode(decoded, endSeconds - startSeconds);
    // Takes ownership at once, before any return; the deleter calls std::free.
    samples.reset(decoded);
    decoder.close();
    if (samples == nullptr) {
        sampleCount = 0;
        return;
    }
    // Positions are int32 on the engine timeline; a fragment cannot reach past its end.
    const int64_t room = static_cast<int64_t>(INT32_MAX) - startSample;
    if (sampleCount > room) {
        sampleCount = room;
    }
    endSample = static_cast<int32_t>(startSample + sampleCount);

    // A wave of up to 2048 samples is left unfaded. In a long one sample 1024 is halved and the
    // last is scaled by 1/2048; below 4096 samples the two ramps overlap and multiply.
    if (sampleCount > kFadeLength) {
        float* s = samples.get();
        for (int64_t i = 0; i < kFadeLength; ++i) {
            s[i] *= static_cast<float>(i) / static_cast<float>(kFadeLength);
        }
        for (int64_t i = sampleCount - kFadeLength; i < sampleCount; ++i) {
            s[i] *= static_cast<float>(sampleCount - i) / static_cast<float>(kFadeLength);
        }
    }
}

}  // namespace audio
