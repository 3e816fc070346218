#pragma once
#include "models/rendering/wr_types.h"

namespace zerlin {

/// Orders waiting fragments around the play position: those under it first, then those after it
/// from the nearest on, then those before it. Provider thread only (the play position included).
class WRSortStep final {
public:
    /// Seconds on the work's timeline; 0 at creation, kept between requests.
    void SetPlayPos(double seconds) { play_pos_ = seconds; }
    double play_pos() const { return play_pos_; }

    /// Reorders every waiting queue in place; with the provider mutex held.
    void Sort(WRWaitingQueues* waiting) const;
    /// Start on the timeline ≤ play position < end on the timeline (the 0.3 s tail included).
    bool ContainsPlayPos(const FragmentFeature& fragment) const;

private:
    bool Before(const FragmentFeature& a, const FragmentFeature& b) const;

    double play_pos_ = 0.0;
};

}  // namespace zerlin
