#pragma once
// Tick sums for the work's arithmetic: positions come from files and editors as ints, and their
// sums are taken in 64 bits and clamped back, so that no input overflows.
#include <algorithm>
#include <climits>
#include <cstdint>

namespace zerlin {

inline int ClampToInt(int64_t ticks) { return static_cast<int>(std::clamp<int64_t>(ticks, INT_MIN, INT_MAX)); }

/// a + b (+ c), clamped into int.
inline int AddTicks(int64_t a, int64_t b, int64_t c = 0) { return ClampToInt(a + b + c); }

}  // namespace zerlin
