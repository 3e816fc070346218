/*
 * Compares and prints pattern identities.
 */
#include "works/bean/pattern_id.h"

#include <glog/logging.h>

namespace zerlin {

PatternID::PatternID(qint64 pattern_ptr_id) : pattern_ptr_id_(pattern_ptr_id) {
    LOG(INFO) << "zerlin::PatternID::PatternID, pattern_ptr_id " << pattern_ptr_id;
}

bool PatternID::operator==(const PatternID& other) const {
    // Stricter than operator<: ids with one address but different tracks are unequal here, yet
    // neither sorts before the other, so an ordered map treats them as the same key.
    return pattern_ptr_id_ == other.pattern_ptr_id_ && track_ == other.track_ &&
           engine_pattern_id_ == other.engine_pattern_id_;
}

std::ostream& operator<<(std::ostream& out, const PatternID& id) {
    return out << "Track id " << reinterpret_cast<qint64>(id.track()) << ", pattern id "
               << id.pattern_ptr_id() << "Audio track id " << id.engine_track_id()
               << ", audio pattern id " << id.engine_pattern_id();
}

}  // namespace zerlin
