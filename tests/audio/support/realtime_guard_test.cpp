// The guard itself: every way of taking or giving back heap memory is counted.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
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

}  // namespace
}  // namespace audio::test
