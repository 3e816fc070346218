#pragma once

#include <cstdint>

namespace zerlin {

/// Synthesis data runs on a grid of 5 ms frames.
inline constexpr int kFramesPerSecond = 200;

/// Frame at or after a time: ceil(seconds × 200).
int32_t SecondToFrameCeil(double seconds);
/// Frame at or before a time: floor(seconds × 200).
int32_t SecondToFrameFloor(double seconds);
/// Nearest frame, halves away from zero. The product is taken to single precision first, as the
/// service's own frame times are, so request frames match the frames it predicts.
int32_t SecondToFrameRound(double seconds);
double FrameToSecond(int32_t frame);

}  // namespace zerlin
