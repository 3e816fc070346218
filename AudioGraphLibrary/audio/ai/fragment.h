#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace audio {

/// One rendered fragment of a singing pattern, decoded to mono float at the engine rate with
/// 2048-sample linear fades at both ends. Positions are samples counted from the owning pattern's
/// real start; a cross-fade window whose ends are both 0 is absent. Built completely on the
/// rendering thread that hands it over, then shared read-only (the audio thread reads it through
/// the singing pattern). The engine names a fragment by its address.
class Fragment {
public:
    static constexpr int64_t kFadeLength = 2048;

    /// Decodes `size` encoded bytes into a buffer covering [start, end) seconds: a shorter wave
    /// ends in silence, a longer one is cut. Undecodable bytes leave the fragment empty (and log
    /// "Open failed").
    Fragment(const uint8_t* data, size_t size, double startSeconds, double endSeconds, double fadeStart1Seconds,
             double fadeEnd1Seconds, double fadeStart2Seconds, double fadeEnd2Seconds, int32_t sampleRate);
    Fragment(const Fragment&) = delete;
    Fragment& operator=(const Fragment&) = delete;

    int64_t id() const { return static_cast<int64_t>(reinterpret_cast<intptr_t>(this)); }

    struct FreeDeleter {
        void operator()(float* p) const { std::free(p); }
    };

    std::unique_ptr<float, FreeDeleter> samples;
    int64_t sampleCount = 0;
    int32_t startSample = 0;
    int32_t endSample = 0;
    int32_t fadeStart1 = 0;
    int32_t fadeEnd1 = 0;
    int32_t fadeStart2 = 0;
    int32_t fadeEnd2 = 0;
};

}  // namespace audio
