#include "util/singleton.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

std::atomic<int> g_constructed{0};

struct Counted {
    explicit Counted(std::nullptr_t) {
        g_constructed.fetch_add(1);
        // Widen the race window so a broken double-checked lock would create twice.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ready = true;
    }
    bool ready = false;
};

struct NoParent {
    int value = 7;
};

}  // namespace

TEST(SingletonTest, RaceFromEightThreadsCreatesOneFinishedObject) {
    std::vector<std::thread> threads;
    std::vector<Counted*> seen(8, nullptr);
    std::atomic<bool> go{false};
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            while (!go.load()) {
            }
            seen[i] = zerlin::Singleton<Counted>::GetInstance();
        });
    }
    go = true;
    for (auto& t : threads) t.join();
    EXPECT_EQ(g_constructed.load(), 1);
    for (Counted* p : seen) {
        ASSERT_EQ(p, seen[0]);
        EXPECT_TRUE(p->ready);
    }
}

TEST(SingletonTest, DestroyInstanceLetsTheNextCallCreateAFreshOne) {
    NoParent* first = zerlin::Singleton<NoParent>::GetInstance();
    first->value = 9;
    EXPECT_TRUE(zerlin::Singleton<NoParent>::HasInstance());
    zerlin::Singleton<NoParent>::DestroyInstance();
    EXPECT_FALSE(zerlin::Singleton<NoParent>::HasInstance());
    EXPECT_EQ(zerlin::Singleton<NoParent>::GetInstance()->value, 7);
}
