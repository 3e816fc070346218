/*
 * Sets up a clip's ranges and raises the range flag on every write to its position or length, even
 * when the value is unchanged.
 */
#include "works/bean/pattern.h"

namespace zerlin {

Pattern::Pattern(const QString& name, int real_pos, int real_dur, int play_pos, int play_dur)
    : real_pos_(real_pos),
      real_dur_(real_dur),
      play_pos_(play_pos),
      play_dur_(play_dur),
      name_(name) {}

void Pattern::set_real_pos(int ticks) {
    real_pos_ = ticks;
    set_is_range_changed(true);
}

void Pattern::set_real_dur(int ticks) {
    real_dur_ = ticks;
    set_is_range_changed(true);
}

const QString& Pattern::GetName() const {
    // Static because a reference is returned, which must outlive the call.
    static const QString kUnnamed = QStringLiteral("未命名");
    return name_.isEmpty() ? kUnnamed : name_;
}

}  // namespace zerlin
