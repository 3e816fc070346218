/*
 * Turns seconds into 5 ms frames and back; the three rounding conversions share one clamp, so they
 * differ only in direction: 0.012 s is 2.4 frames, giving 3, 2 and 2.
 */
#include "ai/engine/frame_util.h"

#include <algorithm>
#include <cmath>

namespace zerlin {

namespace {

constexpr double kMaxFrame = kMaxFrameSeconds * kFramesPerSecond;

// A float-to-int conversion outside the int's range is undefined: clamp first.
int32_t ToFrame(double frame) {
    // std::clamp would hand NaN straight through, because its comparisons are false, and the cast
    // would then be undefined.
    if (std::isnan(frame)) {
        return 0;
    }
    return static_cast<int32_t>(std::clamp(frame, -kMaxFrame, kMaxFrame));
}

}  // namespace

bool IsFrameTime(double seconds) { return std::isfinite(seconds) && std::abs(seconds) <= kMaxFrameSeconds; }

int32_t SecondToFrameCeil(double seconds) { return ToFrame(std::ceil(seconds * kFramesPerSecond)); }

int32_t SecondToFrameFloor(double seconds) { return ToFrame(std::floor(seconds * kFramesPerSecond)); }

int32_t SecondToFrameRound(double seconds) {
    return ToFrame(std::round(static_cast<float>(seconds * kFramesPerSecond)));
}

double FrameToSecond(int32_t frame) { return frame / static_cast<double>(kFramesPerSecond); }

}  // namespace zerlin
