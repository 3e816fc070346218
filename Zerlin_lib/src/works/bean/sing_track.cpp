/*
 * Keeps a track's singer and its patterns in step: SetSinger stores the id, then hands it to each
 * SingPattern, passing over patterns of other types.
 */
#include "works/bean/sing_track.h"

#include "works/bean/sing_pattern.h"

namespace zerlin {

SingTrack::SingTrack(const QString& color, const QString& singer_id) : singer_id_(singer_id) {
    set_color(color);
}

void SingTrack::SetSinger(const QString& singer_id) {
    singer_id_ = singer_id;
    for (int i = 0; i < GetPatternCount(); ++i) {
        if (auto pattern = std::dynamic_pointer_cast<SingPattern>(GetPattern(i))) {
            pattern->set_singer_id(singer_id);
        }
    }
}

}  // namespace zerlin
