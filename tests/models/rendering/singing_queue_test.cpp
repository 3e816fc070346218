// The singing queue on its own: what it holds, and edits told on one thread while rounds take
// patterns up on another.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "document/document.h"
#include "document/model_notice.h"
#include "models/rendering/singing_queue.h"
#include "works/bean/audio_pattern.h"
#include "works/bean/sing_pattern.h"

namespace zerlin::test {
namespace {

class SingingQueueTest : public ::testing::Test {
protected:
    void Edited(const std::shared_ptr<Pattern>& pattern) {
        document.Tell({ModelNotice::What::kCurvesChanged, nullptr, pattern});
    }

    Document document;
    SingingQueue heard{document};
    SingingQueue* queue = &heard;
};

TEST_F(SingingQueueTest, ARoundTakesWhatWaitsAndAFailedRoundGivesItBack) {
    auto a = std::make_shared<SingPattern>(0, 1920);
    auto b = std::make_shared<SingPattern>(1920, 1920);
    auto clip = std::make_shared<AudioPattern>(QStringLiteral("/nonexistent/a.wav"), "clip", 0, 1920, 0, 1920);
    Edited(a);
    Edited(a);  // twice is once
    Edited(clip);
    EXPECT_TRUE(queue->Waits(*a));
    EXPECT_FALSE(queue->Waits(*b));
    EXPECT_FALSE(queue->Waits(*clip)) << "audio is not sung";

    EXPECT_TRUE(queue->Take(*a));
    EXPECT_FALSE(queue->Take(*a));
    EXPECT_FALSE(queue->Take(*b));
    EXPECT_FALSE(queue->Waits(*a));

    queue->GiveBack({a, b});
    EXPECT_TRUE(queue->Waits(*a));
    EXPECT_TRUE(queue->Waits(*b));
}

// The parameter round splits a pattern and leaves it waiting for the singing round: its marks
// are then those of the new split, unless an edit came between the split and the marks.
TEST_F(SingingQueueTest, APatternSplitButLeftWaitingIsSplitUntilItsNextEdit) {
    auto a = std::make_shared<SingPattern>(0, 1920);
    EXPECT_EQ(queue->EditOf(*a), 0u);
    Edited(a);
    EXPECT_TRUE(queue->WaitsUnsplit(*a));
    const quint64 split = queue->EditOf(*a);
    queue->NoteSplit(*a, split);
    EXPECT_TRUE(queue->Waits(*a));
    EXPECT_FALSE(queue->WaitsUnsplit(*a));

    Edited(a);
    EXPECT_TRUE(queue->WaitsUnsplit(*a)) << "edited again";
    const quint64 before = queue->EditOf(*a);
    Edited(a);  // between a round's split and its marks
    queue->NoteSplit(*a, before);
    EXPECT_TRUE(queue->WaitsUnsplit(*a)) << "the marks show an older split";

    EXPECT_TRUE(queue->Take(*a));
    EXPECT_FALSE(queue->WaitsUnsplit(*a));
    queue->GiveBack({a});
    EXPECT_TRUE(queue->WaitsUnsplit(*a)) << "given back unsplit";
}

TEST_F(SingingQueueTest, APatternThatIsGoneNoLongerWaits) {
    auto gone = std::make_shared<SingPattern>(0, 1920);
    const Pattern* where = gone.get();
    Edited(gone);
    ASSERT_TRUE(queue->Waits(*gone));
    gone.reset();
    // Whatever is made next, possibly at the same address, starts without a place.
    auto next = std::make_shared<SingPattern>(0, 1920);
    EXPECT_FALSE(queue->Waits(*next)) << (next.get() == where ? "same address" : "other address");
    EXPECT_FALSE(queue->Take(*next));
}

// Edits told on one thread, rounds on another: every edit is either sung by a round that took
// the pattern after it, or still waits. A round reads the content after taking the pattern, as
// the handler splits after taking it.
TEST_F(SingingQueueTest, NoEditIsLostBetweenAnEditingThreadAndARenderingThread) {
    constexpr int kPatterns = 8;
    constexpr int kEdits = 20000;
    std::vector<std::shared_ptr<Pattern>> patterns;
    for (int i = 0; i < kPatterns; ++i) {
        patterns.push_back(std::make_shared<SingPattern>(i * 1920, 1920));
    }
    std::array<std::atomic<int>, kPatterns> content{};
    std::array<std::atomic<int>, kPatterns> sung{};
    std::atomic<bool> editing{true};

    std::thread renderer([&] {
        while (editing.load()) {
            for (int i = 0; i < kPatterns; ++i) {
                if (queue->Take(*patterns[i])) {
                    sung[i].store(content[i].load());
                } else {
                    (void)queue->Waits(*patterns[i]);
                }
            }
        }
    });
    std::thread editor([&] {
        for (int e = 0; e < kEdits; ++e) {
            const int i = e % kPatterns;
            content[i].fetch_add(1);
            Edited(patterns[i]);
            if (e % 97 == 0) {
                queue->GiveBack({patterns[(i + 1) % kPatterns]});
            }
        }
        editing.store(false);
    });
    editor.join();
    renderer.join();

    for (int i = 0; i < kPatterns; ++i) {
        EXPECT_TRUE(queue->Waits(*patterns[i]) || sung[i].load() == content[i].load()) << "pattern " << i;
    }
}

}  // namespace
}  // namespace zerlin::test
