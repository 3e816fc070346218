#pragma once
// Counts heap allocations, frees and blocking mutex locks made by the current thread inside a
// RealtimeScope: what the audio thread must never do. The test executable replaces the global
// operator new/delete and interposes pthread_mutex_lock to count them.
#include <cstdint>

namespace audio::test {

struct RealtimeCounts {
    int64_t allocations = 0;
    int64_t frees = 0;
    int64_t blockingLocks = 0;
};

class RealtimeScope {
public:
    RealtimeScope();
    ~RealtimeScope();
    RealtimeScope(const RealtimeScope&) = delete;
    RealtimeScope& operator=(const RealtimeScope&) = delete;
    RealtimeCounts Counts() const;
};

}  // namespace audio::test
