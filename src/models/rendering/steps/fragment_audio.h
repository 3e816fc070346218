#pragma once

#include <cstdint>
#include <memory>
#include <utility>

namespace audio {
class Fragment;
}

namespace zerlin {

class FragmentFeature;

/// Hands a fragment's rendered wave to the audio engine under its pattern's engine ids and returns
/// the engine's id of the audio. −1 when the audio was not accepted: no wave reply, a wave that
/// decodes to nothing (then nothing is added), or the engine refused it (stopped, unknown ids).
/// The caller then reports the rejection and must not count the fragment as having audio.
/// Reads the fragment only; any thread (the engine guards its own fragment lists).
int64_t SetFragmentAudio(const std::shared_ptr<FragmentFeature>& fragment);

/// The two halves of SetFragmentAudio. Decoding is the slow one and reads the fragment only, so
/// callers that hold locks others wait for (the model lock) decode before taking them. Null
/// without a wave reply, with the engine stopped, or when the wave decodes to nothing.
std::shared_ptr<audio::Fragment> DecodeFragmentAudio(const FragmentFeature& fragment);
/// Hands decoded audio to the engine under the fragment's engine ids; -1 for null audio or a refusal.
int64_t AddFragmentAudio(const FragmentFeature& fragment, std::shared_ptr<audio::Fragment> audio);

/// Ends (seconds from the pattern start) of the fade-in and fade-out the audio is built with: the
/// start of predicted phone 4, resp. count − 4, held to 50 ms past the fade's start; a fade without
/// a span, or a metadata reply with fewer than five phones, keeps the fragment's own fade end.
std::pair<double, double> FragmentFadeEnds(const FragmentFeature& fragment);

}   // namespace zerlin
