#pragma once
#include <QMap>

#include <memory>
#include <mutex>

#include "zeriradizu_singing_v3.grpc.pb.h"

namespace zerlin {

/// The endpoints a server change can move, one stub each; rap metadata goes to the base one.
enum class WRStubKey { kBaseMetadata, kAdditionMetadata, kWave };

/// Endpoint → synthesis stub. Replaced on the provider thread by a server change while pool
/// threads take stubs to start calls, so every access copies under the map's own lock: a reader
/// holds either the old or the new stub, and a call keeps its copy alive.
class WRStubMap {
public:
    using StubPtr = std::shared_ptr<ZW::Singing::ZeriradizuSinging::Stub>;

    /// Empty when no stub is stored under `key`.
    StubPtr Get(WRStubKey key) const;
    void Set(WRStubKey key, StubPtr stub);
    int Size() const;

private:
    mutable std::mutex mutex_;
    QMap<WRStubKey, StubPtr> stubs_;
};

}  // namespace zerlin
