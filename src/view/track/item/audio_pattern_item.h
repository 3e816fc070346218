#pragma once
#include "view/track/item/base_pattern_item.h"

namespace zerlin {

class AudioPattern;

/// An audio pattern on the arrangement's time line; its ticks come from its times in seconds
/// through the work's tempo map. GUI thread only.
class AudioPatternItem final : public BasePatternItem {
public:
    using BasePatternItem::BasePatternItem;

    std::shared_ptr<AudioPattern> GetAudioPattern() const;

protected:
    int ModelRealPos() const override;
    int ModelPlayPos() const override;
    int ModelLength() const override;

private:
    /// The work's tick at `seconds`; the stored ticks without an open work.
    int SecondToTick(double seconds, int fallback) const;
};

}  // namespace zerlin
