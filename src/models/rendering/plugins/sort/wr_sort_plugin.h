#pragma once
#include <atomic>

#include "models/rendering/wr_plugin_interface.h"

namespace zerlin {

/// Orders waiting fragments around the play position. Registered with the provider; the sorting
/// step is run by the singing, parameter and seek handlers, which do not exist yet.
class WRSortPlugin final : public WRPluginInterface {
public:
    static constexpr const char* kName = "wr_sort_fragment_plugin";

    /// Seconds on the work's timeline; 0 at creation.
    double play_pos() const { return play_pos_.load(); }
    void set_play_pos(double seconds) { play_pos_.store(seconds); }

private:
    std::atomic<double> play_pos_{0.0};
};

}  // namespace zerlin
