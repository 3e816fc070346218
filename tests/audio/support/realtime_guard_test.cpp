// The guard itself: every way of taking or giving back heap memory, and every blocking lock, is counted.
#include <gtest/gtest.h>

#include <QMutex>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/support/realtime_guard.h"

namespace audio::test {
namespace {

// Keeps the compiler from dropping a pair of calls whose result is unused.
void* volatile sink = nullptr;

TEST(RealtimeGuardTest, CountsEveryAllocatorEntry) {
    struct Case {
        std::string name;
        std::function<void()> run;
        int64_t allocations;
        int64_t frees;
    };
    const std::vector<Case> cases{
        {"malloc/free", [] { sink = std::malloc(64); std::free(sink); }, 1, 1},
        {"calloc/free", [] { sink = std::calloc(8, 8); std::free(sink); }, 1, 1},
        {"realloc grow", [] {
             void* p = std::malloc(16);
             sink = std::realloc(p, 1 << 20);
             std::free(sink);
         }, 2, 2},
        // Through a volatile pointer: the compiler may drop a new/delete pair that never escapes.
        {"new/delete", [] { int* volatile p = new int(3); delete p; }, 1, 1},
        {"vector", [] { std::vector<float>(1000).swap(*std::make_unique<std::vector<float>>()); }, 2, 2},
    };
    for (const auto& c : cases) {
        RealtimeCounts counts;
        {
            RealtimeScope scope;
            c.run();
            counts = scope.Counts();
        }
        EXPECT_GE(counts.allocations, c.allocations) << c.name;
        EXPECT_GE(counts.frees, c.frees) << c.name;
    }
}

// Only pthread_mutex_lock was seen: std::shared_mutex, condition waits and QMutex went unnoticed.
TEST(RealtimeGuardTest, CountsEveryKindOfBlockingLock) {
    struct Case {
        std::string name;
        std::function<void()> run;
        bool counted;
    };
    static std::mutex mutex;
    static std::shared_mutex shared;
    static std::condition_variable condition;
    static QMutex qmutex;
    static std::atomic<int> word{0};
    // Held by another thread until this one has been counted going to wait for it: however late this
    // thread gets to the take, it finds the lock held. A guard that misses the wait leaves the holder
    // to give up after a while, and the case fails on its count.
    const auto contended = [](auto take) {
        return [take] {
            std::atomic<bool> held{false};
            std::atomic<int64_t> before{-1};
            std::thread holder([&] {
                qmutex.lock();
                word.store(0);
                held = true;
                int64_t counted = -1;
                while ((counted = before.load()) < 0) {
                    std::this_thread::yield();
                }
                const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                while (BlockingLocksCountedOnAnyThread() == counted && std::chrono::steady_clock::now() < give_up) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                word.store(1);
                word.notify_all();
                qmutex.unlock();
            });
            while (!held) {
                std::this_thread::yield();
            }
            before = BlockingLocksCountedOnAnyThread();
            take();
            holder.join();
        };
    };
    const std::vector<Case> cases{
        {"std::mutex", [] { std::lock_guard lock(mutex); }, true},
        {"shared_mutex shared", [] { std::shared_lock lock(shared); }, true},
        {"shared_mutex exclusive", [] { std::unique_lock lock(shared); }, true},
#if !defined(__SANITIZE_THREAD__)  // the guard leaves condition waits to ThreadSanitizer
        {"condition wait", [] {
             std::unique_lock lock(mutex);
             condition.wait_for(lock, std::chrono::milliseconds(1));
         }, true},
#endif
        {"contended QMutex", contended([] { QMutexLocker lock(&qmutex); }), true},
        {"atomic wait", contended([] { word.wait(0); }), true},
        {"try-locks", [] {
             if (mutex.try_lock()) {
                 mutex.unlock();
             }
             if (shared.try_lock_shared()) {
                 shared.unlock_shared();
             }
         }, false},
    };
    for (const auto& c : cases) {
        RealtimeCounts counts;
        {
            RealtimeScope scope;
            c.run();
            counts = scope.Counts();
        }
        if (c.counted) {
            EXPECT_GE(counts.blockingLocks, 1) << c.name;
        } else {
            EXPECT_EQ(counts.blockingLocks, 0) << c.name;
        }
    }
}

}  // namespace
}  // namespace audio::test
