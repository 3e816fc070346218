/*
 * Hands out and replaces the synthesis stubs under one mutex, returning shared pointers so that
 * callers work without the lock.
 */
#include "models/rendering/wr_stub_map.h"

#include <algorithm>

namespace zerlin {

WRStubMap::StubPtr WRStubMap::Get(WRStubKey key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // QMap::value answers an empty entry for an unknown key and does not insert one.
    return stubs_.value(key).stub;
}

WRStubMap::ChannelPtr WRStubMap::Channel(WRStubKey key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stubs_.value(key).channel;
}

std::vector<WRStubMap::ChannelPtr> WRStubMap::Channels() const {
    std::vector<ChannelPtr> channels;
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Entry& entry : stubs_) {
        // Endpoints may share a channel, so it is compared by pointer before it is added.
        if (entry.channel && std::find(channels.begin(), channels.end(), entry.channel) == channels.end()) {
            channels.push_back(entry.channel);
        }
    }
    return channels;
}

void WRStubMap::Set(WRStubKey key, StubPtr stub, ChannelPtr channel) {
    Entry replaced;  // the old stub may be its channel's last holder: let it go outside the lock
    std::lock_guard<std::mutex> lock(mutex_);
    // For a new key, operator[] first inserts an empty entry, so nothing old is released.
    replaced = std::exchange(stubs_[key], Entry{std::move(stub), std::move(channel)});
}

int WRStubMap::Size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(stubs_.size());
}

}  // namespace zerlin
