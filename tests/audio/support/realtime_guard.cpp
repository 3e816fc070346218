#include "audio/support/realtime_guard.h"

#include <dlfcn.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>

#include <cstdarg>
#include <ctime>

#include <atomic>
#include <cstddef>
#include <mutex>

// Heap use is counted where every path meets it: malloc, calloc, realloc, free, and operator
// new/delete, which end there. Under a sanitizer its allocator reports each call through hooks;
// without one the C functions are interposed here.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(ZERLIN_ASAN_BUILD)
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
std::atomic<int64_t> countedOnAnyThread{0};

// The real functions behind the interposed ones. Found on first use (a lock may be taken before
// any initialiser here has run) and all at once before main (a lookup on a watched thread could
// itself allocate). No function-local static: its guard could take a lock and come back in. The
// condition-variable functions keep an old ABI under their bare names; the current one is asked
// for by version.
template <typename F>
F Resolve(std::atomic<F>& slot, const char* name, const char* version = nullptr) {
    F real = slot.load(std::memory_order_relaxed);
    if (real == nullptr) {
        void* found = version != nullptr ? dlvsym(RTLD_NEXT, name, version) : nullptr;
        real = reinterpret_cast<F>(found != nullptr ? found : dlsym(RTLD_NEXT, name));
        slot.store(real, std::memory_order_relaxed);
    }
    return real;
}

std::atomic<int (*)(pthread_mutex_t*)> realMutexLock{nullptr};
std::atomic<int (*)(pthread_mutex_t*, const timespec*)> realMutexTimedLock{nullptr};
std::atomic<int (*)(pthread_mutex_t*, clockid_t, const timespec*)> realMutexClockLock{nullptr};
std::atomic<int (*)(pthread_rwlock_t*)> realReadLock{nullptr};
std::atomic<int (*)(pthread_rwlock_t*)> realWriteLock{nullptr};
std::atomic<int (*)(pthread_rwlock_t*, const timespec*)> realTimedReadLock{nullptr};
std::atomic<int (*)(pthread_rwlock_t*, const timespec*)> realTimedWriteLock{nullptr};
std::atomic<int (*)(pthread_rwlock_t*, clockid_t, const timespec*)> realClockReadLock{nullptr};
std::atomic<int (*)(pthread_rwlock_t*, clockid_t, const timespec*)> realClockWriteLock{nullptr};
std::atomic<int (*)(pthread_cond_t*, pthread_mutex_t*)> realCondWait{nullptr};
std::atomic<int (*)(pthread_cond_t*, pthread_mutex_t*, const timespec*)> realCondTimedWait{nullptr};
std::atomic<int (*)(pthread_cond_t*, pthread_mutex_t*, clockid_t, const timespec*)> realCondClockWait{nullptr};
std::atomic<long (*)(long, ...)> realSyscall{nullptr};

auto RealMutexLock() { return Resolve(realMutexLock, "pthread_mutex_lock"); }
auto RealMutexTimedLock() { return Resolve(realMutexTimedLock, "pthread_mutex_timedlock"); }
auto RealMutexClockLock() { return Resolve(realMutexClockLock, "pthread_mutex_clocklock"); }
auto RealReadLock() { return Resolve(realReadLock, "pthread_rwlock_rdlock"); }
auto RealWriteLock() { return Resolve(realWriteLock, "pthread_rwlock_wrlock"); }
auto RealTimedReadLock() { return Resolve(realTimedReadLock, "pthread_rwlock_timedrdlock"); }
auto RealTimedWriteLock() { return Resolve(realTimedWriteLock, "pthread_rwlock_timedwrlock"); }
auto RealClockReadLock() { return Resolve(realClockReadLock, "pthread_rwlock_clockrdlock"); }
auto RealClockWriteLock() { return Resolve(realClockWriteLock, "pthread_rwlock_clockwrlock"); }
auto RealCondWait() { return Resolve(realCondWait, "pthread_cond_wait", "GLIBC_2.3.2"); }
auto RealCondTimedWait() { return Resolve(realCondTimedWait, "pthread_cond_timedwait", "GLIBC_2.3.2"); }
auto RealCondClockWait() { return Resolve(realCondClockWait, "pthread_cond_clockwait"); }
auto RealSyscall() { return Resolve(realSyscall, "syscall"); }

[[maybe_unused]] const bool resolvedBeforeMain = [] {
    RealMutexLock(), RealMutexTimedLock(), RealMutexClockLock();
    RealReadLock(), RealWriteLock(), RealTimedReadLock(), RealTimedWriteLock(), RealClockReadLock(),
        RealClockWriteLock();
    RealCondWait(), RealCondTimedWait(), RealCondClockWait();
    RealSyscall();
    return true;
}();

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
    countedOnAnyThread.fetch_add(1, std::memory_order_release);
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

int64_t BlockingLocksCountedOnAnyThread() { return countedOnAnyThread.load(std::memory_order_acquire); }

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

// Every way a thread can block on a lock or a wait: mutexes, reader-writer locks (std::shared_mutex),
// condition variables (std::condition_variable), and raw futex waits (QMutex, QWaitCondition and
// std::atomic::wait park there). Try-locks never block and are not counted.
using audio::test::CountLock;

namespace {

// Counts `lock`, then blocks in the real function.
template <typename Real, typename... Args>
int Counted(const void* lock, Real real, Args... args) {
    CountLock(lock);
    return real(args...);
}

}  // namespace

extern "C" int pthread_mutex_lock(pthread_mutex_t* m) { return Counted(m, audio::test::RealMutexLock(), m); }
extern "C" int pthread_mutex_timedlock(pthread_mutex_t* m, const timespec* until) {
    return Counted(m, audio::test::RealMutexTimedLock(), m, until);
}
extern "C" int pthread_mutex_clocklock(pthread_mutex_t* m, clockid_t clock, const timespec* until) {
    return Counted(m, audio::test::RealMutexClockLock(), m, clock, until);
}
extern "C" int pthread_rwlock_rdlock(pthread_rwlock_t* l) { return Counted(l, audio::test::RealReadLock(), l); }
extern "C" int pthread_rwlock_wrlock(pthread_rwlock_t* l) { return Counted(l, audio::test::RealWriteLock(), l); }
extern "C" int pthread_rwlock_timedrdlock(pthread_rwlock_t* l, const timespec* until) {
    return Counted(l, audio::test::RealTimedReadLock(), l, until);
}
extern "C" int pthread_rwlock_timedwrlock(pthread_rwlock_t* l, const timespec* until) {
    return Counted(l, audio::test::RealTimedWriteLock(), l, until);
}
extern "C" int pthread_rwlock_clockrdlock(pthread_rwlock_t* l, clockid_t clock, const timespec* until) {
    return Counted(l, audio::test::RealClockReadLock(), l, clock, until);
}
extern "C" int pthread_rwlock_clockwrlock(pthread_rwlock_t* l, clockid_t clock, const timespec* until) {
    return Counted(l, audio::test::RealClockWriteLock(), l, clock, until);
}
// Under ThreadSanitizer the waits stay its own: the real wait, reached past its wrapper, would
// release and take the mutex where it cannot see, and every later lock would read as a double lock.
#if !defined(__SANITIZE_THREAD__)
extern "C" int pthread_cond_wait(pthread_cond_t* c, pthread_mutex_t* m) {
    return Counted(c, audio::test::RealCondWait(), c, m);
}
extern "C" int pthread_cond_timedwait(pthread_cond_t* c, pthread_mutex_t* m, const timespec* until) {
    return Counted(c, audio::test::RealCondTimedWait(), c, m, until);
}
extern "C" int pthread_cond_clockwait(pthread_cond_t* c, pthread_mutex_t* m, clockid_t clock, const timespec* until) {
    return Counted(c, audio::test::RealCondClockWait(), c, m, clock, until);
}
#endif

// Like glibc's own, takes six arguments whatever the call passed (the last ones may lie past the
// caller's, which the address sanitizer must not flag); only futex waits are counted.
extern "C" __attribute__((no_sanitize("address"))) long syscall(long number, ...) {
    va_list list;
    va_start(list, number);
    long args[6];
    for (long& arg : args) {
        arg = va_arg(list, long);
    }
    va_end(list);
    if (number == SYS_futex) {
        switch (static_cast<int>(args[1]) & FUTEX_CMD_MASK) {
            case FUTEX_WAIT:
            case FUTEX_WAIT_BITSET:
            case FUTEX_LOCK_PI:
            case FUTEX_LOCK_PI2:
            case FUTEX_WAIT_REQUEUE_PI:
                CountLock(reinterpret_cast<const void*>(args[0]));
                break;
            default:
                break;
        }
    }
    return audio::test::RealSyscall()(number, args[0], args[1], args[2], args[3], args[4], args[5]);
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
