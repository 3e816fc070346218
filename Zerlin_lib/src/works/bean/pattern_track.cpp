/*
 * Keeps a track's ordered list of patterns and ties each one to the track as it enters. AddPattern
 * is an insert at the end, so both ways in stamp the identity that FindPattern later matches by
 * address.
 */
#include "works/bean/pattern_track.h"

#include <algorithm>

#include <glog/logging.h>

#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"

namespace zerlin {

void PatternTrack::AddPattern(const std::shared_ptr<Pattern>& pattern) { InsertPattern(GetPatternCount(), pattern); }

void PatternTrack::InsertPattern(int index, const std::shared_ptr<Pattern>& pattern) {
    if (!pattern) {
        LOG(INFO) << "zerlin::PatternTrack::AddPattern pattern is nullptr";
        return;
    }
    PatternID& id = pattern->pattern_id();
    id.set_track(this);
    // Stamped on every insert, so a pattern put back after a removal, or moved to another track,
    // points at its present owner.
    id.set_pattern_ptr_id(reinterpret_cast<qint64>(pattern.get()));
    if (pattern->type() == Pattern::kTypeSing) {
        auto* sing_track = dynamic_cast<SingTrack*>(this);
        auto sing_pattern = std::dynamic_pointer_cast<SingPattern>(pattern);
        if (sing_track != nullptr && sing_pattern) {
            // Replaces whatever singer the pattern had before.
            sing_pattern->set_singer_id(sing_track->singer_id());
        }
    }
    // With three patterns, index -1 inserts at 0 and index 9 at 3, the end.
    patterns_.insert(std::clamp(index, 0, GetPatternCount()), pattern);
}

int PatternTrack::GetPatternIndex(const std::shared_ptr<Pattern>& pattern) const {
    return static_cast<int>(patterns_.indexOf(pattern));
}

bool PatternTrack::RemovePattern(const std::shared_ptr<Pattern>& pattern) {
    return patterns_.removeOne(pattern);
}

std::shared_ptr<Pattern> PatternTrack::FindPattern(qint64 pattern_ptr_id) const {
    if (patterns_.isEmpty()) {
        LOG(ERROR) << "Pattern list is empty ";
        return nullptr;
    }
    for (const std::shared_ptr<Pattern>& pattern : patterns_) {
        if (reinterpret_cast<qint64>(pattern.get()) == pattern_ptr_id) {
            return pattern;
        }
    }
    LOG(ERROR) << "Cannot found pattern " << pattern_ptr_id;
    return nullptr;
}

}  // namespace zerlin
