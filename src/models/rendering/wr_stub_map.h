#pragma once
#include <QMap>

#include <memory>
#include <mutex>
#include <vector>

#include "zeriradizu_singing_v3.grpc.pb.h"

namespace zerlin {

/// The endpoints a server change can move, one stub each; rap metadata goes to the base one.
enum class WRStubKey { kBaseMetadata, kAdditionMetadata, kWave };

/// Endpoint → synthesis stub and the channel it calls over. Replaced on the provider thread by a
/// server change while pool threads take stubs to start calls, so every access copies under the
/// map's own lock: a reader holds either the old or the new stub, and a call keeps its copy alive.
class WRStubMap {
public:
    using StubPtr = std::shared_ptr<ZW::Singing::ZeriradizuSinging::Stub>;
    using ChannelPtr = std::shared_ptr<grpc::Channel>;

    /// Empty when no stub is stored under `key`.
    StubPtr Get(WRStubKey key) const;
    /// The stub's channel; empty when none was given with it.
    ChannelPtr Channel(WRStubKey key) const;
    /// Every channel given, each once.
    std::vector<ChannelPtr> Channels() const;
    /// `channel`: the one `stub` calls over, watched while the service cannot be reached.
    void Set(WRStubKey key, StubPtr stub, ChannelPtr channel = nullptr);
    int Size() const;

private:
    struct Entry {
        StubPtr stub;
        ChannelPtr channel;
    };
    mutable std::mutex mutex_;
    QMap<WRStubKey, Entry> stubs_;
};

}  // namespace zerlin
