#pragma once

namespace zerlin {

/// One stretch of a singing pattern's playback map: a fragment being rendered or a gap where
/// nothing is sung. Plain value; held in the pattern's segment map.
struct PatternSegment {
    double start_seconds = 0.0;  // from the pattern's start
    double end_seconds = 0.0;
    bool is_ready = false;  // nothing more is needed before the stretch can play
};

}  // namespace zerlin
