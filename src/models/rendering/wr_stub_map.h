#pragma once
#include <QMap>
#include <QStringList>

#include <memory>
#include <mutex>
#include <string>

#include "zeriradizu_singing_v3.grpc.pb.h"

namespace zerlin {

/// Request-plugin name → synthesis stub. Replaced on the provider thread by a server change while
/// pool threads take stubs to start calls, so every access copies under the map's own lock: a
/// reader holds either the old or the new stub, and a call keeps its copy alive.
class WRStubMap {
public:
    using StubPtr = std::shared_ptr<ZW::Singing::ZeriradizuSinging::Stub>;

    /// Empty when no stub is stored under `key`.
    StubPtr Get(const std::string& key) const;
    void Set(const std::string& key, StubPtr stub);
    int Size() const;

private:
    mutable std::mutex mutex_;
    QMap<std::string, StubPtr> stubs_;
};

}  // namespace zerlin
