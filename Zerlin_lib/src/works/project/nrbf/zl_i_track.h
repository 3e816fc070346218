#pragma once
// Base of the legacy project model's tracks.

namespace QNrbf {

/// An old track; the concrete class says its kind. Owned by the model's track list
/// through QSharedPointer. Any thread, one at a time.
class ZLITrack {
public:
    virtual ~ZLITrack() = default;
    /// 0 for a singing track (ZLSingingTrack), 1 for an audio track.
    virtual int Kind() const = 0;
};

}  // namespace QNrbf
