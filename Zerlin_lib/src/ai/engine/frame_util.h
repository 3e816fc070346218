#pragma once

#include <cstdint>

namespace zerlin {

/// Synthesis data runs on a grid of 5 ms frames.
inline constexpr int kFramesPerSecond = 200;

/// The longest time, either side of 0, that frames stand for: a day, far past any song and small
/// enough that sums and differences of frames stay inside 32 bits.
inline constexpr double kMaxFrameSeconds = 24.0 * 3600.0;

/// Whether `seconds` is finite and within kMaxFrameSeconds of 0. Times from outside (the service's
/// replies) are checked with this before they become frames.
bool IsFrameTime(double seconds);

// The conversions below clamp a time outside that range to its end (NaN to 0) instead of
// overflowing; callers with outside input check IsFrameTime first.
/// Frame at or after a time: ceil(seconds × 200).
int32_t SecondToFrameCeil(double seconds);
/// Frame at or before a time: floor(seconds × 200).
int32_t SecondToFrameFloor(double seconds);
/// Nearest frame, halves away from zero. The product is taken to single precision first, as the
/// service's own frame times are, so request frames match the frames it predicts.
int32_t SecondToFrameRound(double seconds);
double FrameToSecond(int32_t frame);

}  // namespace zerlin
