/*
 * Checks the singleton template for one object under concurrent first calls, re-creation after a
 * destroy, and the ordered teardown of QObject types. An instance belongs to its type and can
 * outlast the test that made it, so the tests share no singleton types. Constructors and
 * destructors leave their traces in globals, which the tests read back.
 */
#include "util/singleton.h"

#include <gtest/gtest.h>

#include <QObject>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

std::atomic<int> g_constructed{0};

struct Counted {
    // Without a default constructor, creation compiles only if the template passes nullptr;
    // NoParent covers the case of no argument.
    explicit Counted(std::nullptr_t) {
        g_constructed.fetch_add(1);
        // Widen the race window so a broken double-checked lock would create twice.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Set after the sleep, so a pointer handed out before construction ended would still show
        // false.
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
            // Each thread writes only its own slot, and join() comes before the reads, so the
            // vector needs no lock.
            seen[i] = zerlin::Singleton<Counted>::GetInstance();
        });
    }
    // Releases all eight spinning threads together; otherwise the first could finish before the
    // last had started.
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
    // 9 differs from the default 7, so reading 7 later proves a new object even at a reused
    // address.
    first->value = 9;
    EXPECT_TRUE(zerlin::Singleton<NoParent>::HasInstance());
    zerlin::Singleton<NoParent>::DestroyInstance();
    EXPECT_FALSE(zerlin::Singleton<NoParent>::HasInstance());
    EXPECT_EQ(zerlin::Singleton<NoParent>::GetInstance()->value, 7);
}

namespace {

std::vector<std::string> g_destroyed;

struct FirstService : QObject {
    explicit FirstService(QObject* parent) : QObject(parent) {}
    ~FirstService() override { g_destroyed.push_back("first"); }
};
struct SecondService : QObject {
    explicit SecondService(QObject* parent) : QObject(parent) {}
    ~SecondService() override { g_destroyed.push_back("second"); }
};
struct PlainRecord {
    int value = 3;
};

}  // namespace

// Widgets and timers held by singletons used to be deleted after main returned, when the
// application object was already gone; the teardown runs while it still exists.
TEST(SingletonTest, QObjectSingletonsAreDestroyedNewestFirstAndPlainOnesStay) {
    zerlin::Singleton<FirstService>::GetInstance();
    zerlin::Singleton<SecondService>::GetInstance();
    PlainRecord* plain = zerlin::Singleton<PlainRecord>::GetInstance();

    zerlin::DestroyQObjectSingletons();

    EXPECT_EQ(g_destroyed, (std::vector<std::string>{"second", "first"}));
    EXPECT_FALSE(zerlin::Singleton<FirstService>::HasInstance());
    EXPECT_FALSE(zerlin::Singleton<SecondService>::HasInstance());
    EXPECT_EQ(zerlin::Singleton<PlainRecord>::GetInstance(), plain);
}
