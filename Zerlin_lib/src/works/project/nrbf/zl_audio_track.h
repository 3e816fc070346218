#pragma once
// An audio track of the legacy project model.
#include "works/project/nrbf/zl_i_track.h"

namespace QNrbf {

/// An old audio track (kind 1). The legacy reader keeps only its kind.
class ZLAudioTrack final : public ZLITrack {
public:
    int Kind() const override { return 1; }
};

}  // namespace QNrbf
