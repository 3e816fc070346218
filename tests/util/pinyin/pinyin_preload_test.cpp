#include "util/pinyin/pinyin_preload.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "util/pinyin/pinyin.h"
#include "works/bean/note.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/work.h"
#include "works/project/project_file_manager.h"
#include "works/project/works_parse_error.h"
#include "util/worker_pool.h"

// Each test runs in a process of its own (CTest starts one per test), so every test begins with
// nothing loaded.
namespace {

using zerlin::Pinyin::PhoneIds;
using Syllables = std::vector<std::string>;

constexpr PhoneIds kNoPhones{0, 0, 0};
constexpr PhoneIds kZhongPhones{132, 118, 82};

const QString kLyric = QStringLiteral("天长地久重来弹琴银行");
const Syllables kLyricSyllables{"tian", "chang", "di", "jiu", "chong", "lai", "tan", "qin", "yin", "hang"};

// A score whose notes carry one character each and no pronunciation, so the import fills every
// pronunciation from the dictionary.
std::vector<std::string> ImportedPronunciations() {
    QJsonArray entries;
    for (qsizetype i = 0; i < kLyric.size(); ++i) {
        entries.append(QJsonObject{{"position", 4.0 * static_cast<double>(i)},
                                   {"duration", 4.0},
                                   {"pitch", "C5"},
                                   {"text", QString(kLyric[i])}});
    }
    const QJsonObject score{{"utterances", QJsonArray{QJsonValue(entries)}}};
    zerlin::WorksParseError error(zerlin::WorksParseError::kUnknown);
    const std::shared_ptr<zerlin::Work> work =
        zerlin::ProjectFileManager().ImportScoreJson(QJsonDocument(score).toJson(), &error);
    std::vector<std::string> pronunciations;
    if (work == nullptr) {
        ADD_FAILURE() << "import failed with code " << error.code();
        return pronunciations;
    }
    const auto track = std::dynamic_pointer_cast<zerlin::SingTrack>(work->GetTrack(0));
    const auto pattern = std::dynamic_pointer_cast<zerlin::SingPattern>(track->GetPattern(0));
    for (int i = 0; i < pattern->GetNoteCount(); ++i) {
        pronunciations.push_back(pattern->GetNote(i)->pronouncing().toStdString());
    }
    return pronunciations;
}

// Lookups race with the preload on purpose: a conversion must never answer from no dictionary or
// from one half filled, and the phone tables answer empty or complete. Run this test in a
// -fsanitize=thread build too.
TEST(PinyinPreloadTest, ConversionsDuringThePreloadAreCompleteAndPhoneLookupsEmptyOrComplete) {
    ASSERT_EQ(zerlin::Pinyin::GetPhonesOfPinyin("zhong"), kNoPhones);

    std::atomic<bool> stop{false};
    std::atomic<int> wrong_conversions{0};
    std::atomic<int> partial_phones{0};
    std::thread reader([&] {
        do {
            if (zerlin::Pinyin::TextToPinyin("银行") != Syllables{"yin", "hang"}) {
                ++wrong_conversions;
            }
            const PhoneIds of_pinyin = zerlin::Pinyin::GetPhonesOfPinyin("zhong");
            const PhoneIds of_text = zerlin::Pinyin::GetPhonesOfText("中");
            if ((of_pinyin != kNoPhones && of_pinyin != kZhongPhones) ||
                (of_text != kNoPhones && of_text != kZhongPhones)) {
                ++partial_phones;
            }
        } while (!stop.load());
    });

    zerlin::PreloadDictionaries();
    // An import started straight after the preload, as the editor's first project open may be.
    const std::vector<std::string> during = ImportedPronunciations();
    zerlin::WaitForPools();
    stop = true;
    reader.join();

    EXPECT_EQ(wrong_conversions.load(), 0);
    EXPECT_EQ(partial_phones.load(), 0);
    EXPECT_EQ(during, kLyricSyllables);
    EXPECT_EQ(ImportedPronunciations(), during);
    EXPECT_EQ(zerlin::Pinyin::GetPhonesOfPinyin("zhong"), kZhongPhones);
    EXPECT_EQ(zerlin::Pinyin::GetPhonesOfText("中"), kZhongPhones);
}

// The start loads the phone tables alone; an editing window's warm-up adds the dictionary, and
// conversions made around either answer in full.
TEST(PinyinPreloadTest, StartLoadsThePhoneTablesAndTheEditingWindowTheDictionary) {
    zerlin::PreloadPhoneTables();
    zerlin::WaitForPools();
    EXPECT_EQ(zerlin::Pinyin::GetPhonesOfPinyin("zhong"), kZhongPhones);

    zerlin::WarmPinyinDictionary();
    EXPECT_EQ(zerlin::Pinyin::TextToPinyin("银行"), (Syllables{"yin", "hang"}));
    zerlin::WarmPinyinDictionary();  // already loaded: nothing more to do
    zerlin::WaitForPools();
    EXPECT_EQ(ImportedPronunciations(), kLyricSyllables);
}

// The imports used to write "" over "la" here: the conversion answered from no dictionary.
TEST(PinyinPreloadTest, ImportWithoutAnyPreloadGetsThePronunciationsOfALoadedDictionary) {
    EXPECT_EQ(ImportedPronunciations(), kLyricSyllables);
    EXPECT_EQ(zerlin::Pinyin::GetFirstPinyin("行业"), "hang");
}

}  // namespace
