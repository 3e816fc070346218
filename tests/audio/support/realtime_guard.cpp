#include "audio/support/realtime_guard.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <mutex>

// Heap use is counted where every path meets it: malloc, calloc, realloc, free, and operator
// new/delete, which end there. Under a sanitizer its allocator reports each call through hooks;
// without one the C functions are interposed here.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZERLIN_GUARD_HOOKS 1
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, size_t),
                                                          void (*freeHook)(const volatile void*));
#else
#define ZERLIN_GUARD_HOOKS 0
extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_calloc(size_t count, size_t size);
extern "C" void* __libc_realloc(void* p, size_t size);
extern "C" void __libc_free(void* p);
#endif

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

constexpr int kMaxIgnored = 256;
std::atomic<const void*> ignored[kMaxIgnored];

bool Ignored(const void* mutex) {
    for (const auto& entry : ignored) {
        const void* value = entry.load(std::memory_order_acquire);
        if (value == nullptr) {
            return false;
        }
        if (value == mutex) {
            return true;
        }
    }
    return false;
}

void CountLock(const void* mutex) {
    if (!watching || Ignored(mutex)) {
        return;
    }
    ++counts.blockingLocks;
    for (auto& kept : counts.locks) {
        if (kept == mutex) {
            return;
        }
        if (kept == nullptr) {
            kept = mutex;
            return;
        }
    }
}

}  // namespace

void IgnoreLocksOn(const void* mutex) {
    for (auto& entry : ignored) {
        const void* expected = nullptr;
        if (entry.load() == mutex || entry.compare_exchange_strong(expected, mutex)) {
            return;
        }
    }
}

void ClearIgnoredLocks() {
    for (auto& entry : ignored) {
        entry.store(nullptr);
    }
}

void CountAllocation() {
    if (watching) {
        ++counts.allocations;
    }
}

void CountFree(const volatile void* p) {
    if (watching && p != nullptr) {
        ++counts.frees;
    }
}

RealtimeScope::RealtimeScope() {
#if ZERLIN_GUARD_HOOKS
    static std::once_flag installed;
    std::call_once(installed, [] {
        __sanitizer_install_malloc_and_free_hooks([](const volatile void*, size_t) { CountAllocation(); },
                                                  [](const volatile void* p) { CountFree(p); });
    });
#endif
    counts = {};
    watching = true;
}

RealtimeScope::~RealtimeScope() { watching = false; }

RealtimeCounts RealtimeScope::Counts() const { return counts; }

}  // namespace audio::test

extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex) {
    audio::test::CountLock(mutex);
    return audio::test::RealMutexLock()(mutex);
}

#if !ZERLIN_GUARD_HOOKS
extern "C" void* malloc(size_t size) {
    audio::test::CountAllocation();
    return __libc_malloc(size);
}

extern "C" void* calloc(size_t count, size_t size) {
    audio::test::CountAllocation();
    return __libc_calloc(count, size);
}

extern "C" void* realloc(void* p, size_t size) {
    audio::test::CountAllocation();
    return __libc_realloc(p, size);
}

extern "C" void free(void* p) {
    audio::test::CountFree(p);
    __libc_free(p);
}
#endif
