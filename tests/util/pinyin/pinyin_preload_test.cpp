#include "util/pinyin/pinyin_preload.h"

#include <gtest/gtest.h>

#include <QString>
#include <QThreadPool>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "util/pinyin/pinyin.h"

namespace {

using zerlin::Pinyin::PhoneIds;

constexpr PhoneIds kNoPhones{0, 0, 0};
constexpr PhoneIds kZhongPhones{132, 118, 82};

// Lookups race with the preload on purpose: each answer must be the empty one or the complete one,
// never a table caught half filled. The tables used to be published before they were filled, which
// ThreadSanitizer reports as a data race here (run this test in a -fsanitize=thread build).
TEST(PinyinPreloadTest, LookupsDuringThePreloadAnswerEmptyOrCompleteAndAfterItAllTablesAnswer) {
    ASSERT_EQ(zerlin::Pinyin::TextToPinyin("银行"), (std::vector<std::string>{"", ""}));
    ASSERT_EQ(zerlin::Pinyin::GetPhonesOfPinyin("zhong"), kNoPhones);

    std::atomic<bool> stop{false};
    std::atomic<int> partial_answers{0};
    std::thread reader([&] {
        do {
            const std::vector<std::string> syllables = zerlin::Pinyin::TextToPinyin("银行");
            const bool empty = syllables == std::vector<std::string>{"", ""};
            const bool complete = syllables == std::vector<std::string>{"yin", "hang"};
            const PhoneIds of_pinyin = zerlin::Pinyin::GetPhonesOfPinyin("zhong");
            const PhoneIds of_text = zerlin::Pinyin::GetPhonesOfText("中");
            if (!(empty || complete) || (of_pinyin != kNoPhones && of_pinyin != kZhongPhones) ||
                (of_text != kNoPhones && of_text != kZhongPhones)) {
                ++partial_answers;
            }
        } while (!stop.load());
    });

    zerlin::PreloadDictionaries();
    QThreadPool::globalInstance()->waitForDone();
    stop = true;
    reader.join();

    EXPECT_EQ(partial_answers.load(), 0);
    EXPECT_EQ(zerlin::Pinyin::TextToPinyin("银行"), (std::vector<std::string>{"yin", "hang"}));
    EXPECT_EQ(zerlin::Pinyin::GetPhonesOfPinyin("zhong"), kZhongPhones);
    EXPECT_EQ(zerlin::Pinyin::GetPhonesOfText("中"), kZhongPhones);
}

}  // namespace
