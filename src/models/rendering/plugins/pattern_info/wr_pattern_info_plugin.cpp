/*
 * Passes fragments on to the pattern's segment list. Both methods key a segment by the fragment's
 * hash id with the same cast to qint64; a different conversion in one would keep MarkFragmentReady
 * from finding what AddPatternSegment added.
 */
#include "models/rendering/plugins/pattern_info/wr_pattern_info_plugin.h"

#include "works/bean/sing_pattern.h"

namespace zerlin {

void WRPatternInfoPlugin::AddPatternSegment(const Work& work, SingPattern& pattern, const FragmentFeature& fragment,
                                            double& previous_end, int& gap_counter, bool is_last) const {
    pattern.AddFragmentSegment(work, static_cast<qint64>(fragment.hash_id()), fragment.GetStartSeconds(),
                               fragment.GetEndSeconds(), previous_end, gap_counter, is_last);
}

void WRPatternInfoPlugin::MarkFragmentReady(SingPattern& pattern, const FragmentFeature& fragment) const {
    pattern.MarkSegmentReady(static_cast<qint64>(fragment.hash_id()));
}

}  // namespace zerlin
