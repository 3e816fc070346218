#include "models/rendering/wr_stub_map.h"

namespace zerlin {

WRStubMap::StubPtr WRStubMap::Get(WRStubKey key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stubs_.value(key);
}

void WRStubMap::Set(WRStubKey key, StubPtr stub) {
    StubPtr replaced;  // the old stub may be its channel's last holder: let it go outside the lock
    std::lock_guard<std::mutex> lock(mutex_);
    replaced = std::exchange(stubs_[key], std::move(stub));
}

int WRStubMap::Size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(stubs_.size());
}

}  // namespace zerlin
