#pragma once
#include "models/rendering/wr_types.h"

namespace zerlin {

class SingPattern;
class Work;

/// Keeps a singing pattern's playback segments in step with its fragments. Provider thread, with
/// the model lock (shared) and the provider mutex held.
class WRPatternInfoPlugin final : public WRPluginInterface {
public:
    static constexpr const char* kName = "wr_pattern_info_plugin";

    /// A ready gap before the fragment when it starts after `previous_end`, the fragment's own
    /// segment (not ready, keyed by its hash id), and after the last one a ready gap to the
    /// pattern's end. Seconds from the pattern start.
    void AddPatternSegment(const Work& work, SingPattern& pattern, const FragmentFeature& fragment,
                           double& previous_end, int& gap_counter, bool is_last) const;
    /// The fragment's segment turns ready; nothing when the pattern has none under its hash id.
    void MarkFragmentReady(SingPattern& pattern, const FragmentFeature& fragment) const;
};

}  // namespace zerlin
