#pragma once
// Counts heap allocations, frees and blocking locks made by the current thread inside a
// RealtimeScope: what the audio thread must never do. Allocations and frees are counted at the C
// allocator (malloc, calloc, realloc, free and so every operator new and delete). Locks are every
// blocking lock and wait the test executable can see: pthread mutexes, reader-writer locks and
// condition-variable waits, and futex waits (a contended QMutex, QWaitCondition, atomic waits).
// An uncontended QMutex never leaves user space and is not seen.
#include <cstdint>

namespace audio::test {

struct RealtimeCounts {
    int64_t allocations = 0;
    int64_t frees = 0;
    int64_t blockingLocks = 0;
    /// The first few distinct locks counted (mutex, rwlock, condition or futex word), for telling
    /// whose they are.
    static constexpr int kLocksKept = 8;
    const void* locks[kLocksKept] = {};
};

void CountAllocation();
void CountFree(const volatile void* p);

/// Locks on this lock are not counted from now on (up to 256 mutexes, process-wide), for the
/// framework's own per-callback locks that nothing else ever takes while audio runs.
void IgnoreLocksOn(const void* mutex);
void ClearIgnoredLocks();

/// Blocking locks counted so far on every watched thread together: lets another thread see that a
/// watched one has gone to wait.
int64_t BlockingLocksCountedOnAnyThread();

class RealtimeScope {
public:
    RealtimeScope();
    ~RealtimeScope();
    RealtimeScope(const RealtimeScope&) = delete;
    RealtimeScope& operator=(const RealtimeScope&) = delete;
    RealtimeCounts Counts() const;
};

}  // namespace audio::test
