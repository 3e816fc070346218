#pragma once
#include "view/track/item/base_pattern_item.h"

namespace zerlin {

class SingPattern;

/// A singing pattern on the arrangement's time line. GUI thread only.
class SingPatternItem final : public BasePatternItem {
public:
    using BasePatternItem::BasePatternItem;

    std::shared_ptr<SingPattern> GetSingPattern() const;

protected:
    int ModelRealPos() const override;
    int ModelPlayPos() const override;
    int ModelLength() const override;
};

}  // namespace zerlin
