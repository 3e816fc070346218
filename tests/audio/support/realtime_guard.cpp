#include "audio/support/realtime_guard.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace audio::test {
namespace {

thread_local bool watching = false;
thread_local RealtimeCounts counts;

using MutexLock = int (*)(pthread_mutex_t*);
std::atomic<MutexLock> realMutexLock{nullptr};

// No function-local static here: its guard could itself take a lock and come back in.
MutexLock RealMutexLock() {
    MutexLock real = realMutexLock.load(std::memory_order_relaxed);
    if (real == nullptr) {
        real = reinterpret_cast<MutexLock>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
        realMutexLock.store(real, std::memory_order_relaxed);
    }
    return real;
}

void* Allocate(std::size_t size) {
    if (watching) {
        ++counts.allocations;
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

void Free(void* p) {
    if (watching && p != nullptr) {
        ++counts.frees;
    }
    std::free(p);
}

}  // namespace

RealtimeScope::RealtimeScope() {
    counts = {};
    watching = true;
}

RealtimeScope::~RealtimeScope() { watching = false; }

RealtimeCounts RealtimeScope::Counts() const { return counts; }

}  // namespace audio::test

extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex) {
    if (audio::test::watching) {
        ++audio::test::counts.blockingLocks;
    }
    return audio::test::RealMutexLock()(mutex);
}

// Every form that plain delete may meet, so allocation and release always pair up.
void* operator new(std::size_t size) { return audio::test::Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return audio::test::Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return audio::test::Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p, const std::nothrow_t&) noexcept { audio::test::Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { audio::test::Free(p); }
void* operator new[](std::size_t size) { return audio::test::Allocate(size); }
void operator delete(void* p) noexcept { audio::test::Free(p); }
void operator delete[](void* p) noexcept { audio::test::Free(p); }
void operator delete(void* p, std::size_t) noexcept { audio::test::Free(p); }
void operator delete[](void* p, std::size_t) noexcept { audio::test::Free(p); }
