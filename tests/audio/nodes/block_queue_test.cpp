#include "audio/nodes/internal/block_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace audio::test {
namespace {

// Block i holds i + channel / 10 in every sample, so a block overwritten or handed out twice shows.
void Fill(juce::AudioBuffer<float>& block, int i) {
    for (int ch = 0; ch < block.getNumChannels(); ++ch) {
        juce::FloatVectorOperations::fill(block.getWritePointer(ch), static_cast<float>(i) + 0.1f * ch,
                                          block.getNumSamples());
    }
}

TEST(BlockQueueTest, TheConsumerGetsEveryBlockOnceInOrderWhileTheProducerRunsAhead) {
    constexpr int kBlocks = 600;
    // One slot: the producer waits for every block; more: it fills the queue and waits for room,
    // and a waiting side is woken for a batch of slots (a quarter of 16).
    for (const int depth : {1, 3, 16}) {
        SCOPED_TRACE(depth);
        BlockQueue queue(depth, 2, 64);
        for (int run = 0; run < 2; ++run) {  // a second export reuses the queue
            queue.reset();
            std::vector<int> seen;
            std::vector<bool> lasts;
            bool intact = true;
            std::thread consumer([&] {
                const juce::AudioBuffer<float>* block = nullptr;
                bool last = false;
                while (queue.pop(block, last)) {
                    const int i = static_cast<int>(block->getSample(0, 0));
                    // Read the whole block slowly now and then, while the producer wants its slot.
                    if (i % 97 == 0) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    }
                    for (int ch = 0; ch < block->getNumChannels(); ++ch) {
                        for (int s = 0; s < block->getNumSamples(); ++s) {
                            intact = intact && block->getSample(ch, s) == static_cast<float>(i) + 0.1f * ch;
                        }
                    }
                    seen.push_back(i);
                    lasts.push_back(last);
                }
            });
            juce::AudioBuffer<float> block(2, 64);
            for (int i = 0; i < kBlocks; ++i) {
                Fill(block, i);
                queue.push(block, i == kBlocks - 1);
            }
            queue.close();
            consumer.join();

            EXPECT_TRUE(intact);
            ASSERT_EQ(seen.size(), static_cast<size_t>(kBlocks));
            for (int i = 0; i < kBlocks; ++i) {
                EXPECT_EQ(seen[static_cast<size_t>(i)], i);
                EXPECT_EQ(lasts[static_cast<size_t>(i)], i == kBlocks - 1);
            }
        }
    }
}

TEST(BlockQueueTest, AClosedQueueDrainsThenEndsAndAShortBlockKeepsItsLength) {
    BlockQueue queue(4, 2, 64);
    queue.reset();
    juce::AudioBuffer<float> block(2, 10);
    Fill(block, 7);
    queue.push(block, true);
    queue.close();
    const juce::AudioBuffer<float>* got = nullptr;
    bool last = false;
    ASSERT_TRUE(queue.pop(got, last));
    EXPECT_TRUE(last);
    EXPECT_EQ(got->getNumSamples(), 10);
    EXPECT_EQ(got->getSample(1, 9), 7.1f);
    EXPECT_FALSE(queue.pop(got, last));
    EXPECT_FALSE(queue.pop(got, last));
}

}  // namespace
}  // namespace audio::test
