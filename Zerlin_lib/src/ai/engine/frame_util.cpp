#include "ai/engine/frame_util.h"

#include <cmath>

namespace zerlin {

int32_t SecondToFrameCeil(double seconds) { return static_cast<int32_t>(std::ceil(seconds * kFramesPerSecond)); }

int32_t SecondToFrameFloor(double seconds) { return static_cast<int32_t>(std::floor(seconds * kFramesPerSecond)); }

int32_t SecondToFrameRound(double seconds) {
    return static_cast<int32_t>(std::round(static_cast<float>(seconds * kFramesPerSecond)));
}

double FrameToSecond(int32_t frame) { return frame / static_cast<double>(kFramesPerSecond); }

}  // namespace zerlin
