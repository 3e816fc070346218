#include "view/track/item/sing_pattern_item.h"

#include "works/bean/sing_pattern.h"

namespace zerlin {

std::shared_ptr<SingPattern> SingPatternItem::GetSingPattern() const {
    return std::dynamic_pointer_cast<SingPattern>(GetPattern());
}

int SingPatternItem::ModelRealPos() const { return GetPattern()->real_pos(); }

int SingPatternItem::ModelPlayPos() const { return GetPattern()->play_pos(); }

int SingPatternItem::ModelLength() const { return GetPattern()->play_dur(); }

}  // namespace zerlin
