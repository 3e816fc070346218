/*
 * Loads the built-in phone mapping, phone set and dictionary, then checks each step from text to
 * phone ids. Text becomes toneless syllables, a syllable becomes three phone names, and the names
 * become three numeric ids, with 0 for a name that is not known. Later tests feed small XML
 * documents to the same loaders to fix their rules for duplicates, bad ids and broken input. The
 * loaded tables are shared state, so what one test adds stays visible to the tests that run after
 * it in the same process.
 */
#include "util/pinyin/pinyin.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QString>

#include <string>
#include <vector>

#include "util/pinyin/phonetic_symbol_table.h"

namespace {

using zerlin::Pinyin::PhoneIds;
using zerlin::Pinyin::PhoneNames;
using Texts = std::vector<std::string>;

// The tables are process-wide: the suite loads the built-in data once, and the crafted documents
// below only use names and syllables that the built-in data does not have.
class PinyinTest : public ::testing::Test {
protected:
    // The derived parameterised suites inherit this, so with several suites in one process the
    // built-in data is loaded again and each load must still return true.
    static void SetUpTestSuite() {
        QFile mapping(":/dict/sr_phone2tts.xml");
        ASSERT_TRUE(zerlin::Pinyin::LoadPhoneMapping(&mapping));
        QFile phone_set(":/dict/phone_set.xml");
        ASSERT_TRUE(zerlin::Pinyin::LoadPhoneSet(&phone_set));
        ASSERT_TRUE(zerlin::Pinyin::LoadDictionary());
    }

    // The buffer is handed over unopened, since the loader opens its device itself. QBuffer
    // accepts setData only while it is closed.
    static bool LoadPhoneSetText(const QByteArray& xml) {
        QBuffer buffer;
        buffer.setData(xml);
        return zerlin::Pinyin::LoadPhoneSet(&buffer);
    }
    static bool LoadMappingText(const QByteArray& xml) {
        QBuffer buffer;
        buffer.setData(xml);
        return zerlin::Pinyin::LoadPhoneMapping(&buffer);
    }
    // Looks up one name by placing it in the first of the three slots; a result of 0 means the
    // name is not in the table.
    static int32_t PhoneId(const std::string& name) { return zerlin::Pinyin::PhoneNamesToIds(name, "", "")[0]; }
};

struct TextCase {
    QString text;
    Texts syllables;
};

class TextToPinyinTest : public PinyinTest, public ::testing::WithParamInterface<TextCase> {};

// The result has one entry per character, with an empty string where there is no reading, so
// positions in the text and in the list stay aligned: "你好la" gives ni, hao and two empty entries.
TEST_P(TextToPinyinTest, GivesOneTonelessSyllablePerCharacter) {
    EXPECT_EQ(zerlin::Pinyin::TextToPinyin(GetParam().text), GetParam().syllables);
}

// Context decides a polyphone. 会计 alone reads kuai ji, but in 他会计算 the cut 会 + 计算 gives hui ji
// suan. The character U+20000 takes two UTF-16 units in a QString and still yields a single entry.
INSTANTIATE_TEST_SUITE_P(
    BuiltInDictionary, TextToPinyinTest,
    ::testing::Values(TextCase{QString(), {}}, TextCase{"行", {"xing"}}, TextCase{"行业", {"hang", "ye"}},
                      TextCase{"银行", {"yin", "hang"}}, TextCase{"中国银行业", {"zhong", "guo", "yin", "hang", "ye"}},
                      TextCase{"你好la", {"ni", "hao", "", ""}}, TextCase{"la 1,", {"", "", "", "", ""}},
                      TextCase{"女", {"nv"}},
                      // polyphones that used to take the character's default reading
                      TextCase{"长江", {"chang", "jiang"}}, TextCase{"长发", {"chang", "fa"}},
                      TextCase{"天长地久", {"tian", "chang", "di", "jiu"}}, TextCase{"重来", {"chong", "lai"}},
                      TextCase{"重庆", {"chong", "qing"}}, TextCase{"弹琴", {"tan", "qin"}},
                      TextCase{"音乐", {"yin", "yue"}}, TextCase{"快乐", {"kuai", "le"}},
                      // 〇 had no reading at all
                      TextCase{"二〇二〇", {"er", "ling", "er", "ling"}},
                      // a character above U+FFFF counts once and is read
                      TextCase{QString::fromUcs4(U"\U00020000行"), {"he", "xing"}},
                      // the line is cut into its likeliest words, not matched greedily
                      TextCase{"他会计算", {"ta", "hui", "ji", "suan"}},
                      TextCase{"一生还有你", {"yi", "sheng", "hai", "you", "ni"}},
                      TextCase{"会计", {"kuai", "ji"}},
                      // verbs read by the word after them
                      TextCase{"还钱", {"huan", "qian"}}, TextCase{"弹着吉他", {"tan", "zhe", "ji", "ta"}},
                      TextCase{"忘不了", {"wang", "bu", "liao"}}, TextCase{"我得走", {"wo", "dei", "zou"}},
                      TextCase{"朝阳", {"zhao", "yang"}},
                      // U+FFFE and U+FFFF used to throw out of the decoder
                      TextCase{QString::fromUcs4(U"行\uFFFF\uFFFE行"), {"xing", "", "", "xing"}}));

// Only the first syllable is returned, but the characters after it still choose the reading: 行 is
// hang before 业 and xing alone.
TEST_F(PinyinTest, FirstPinyinReadsThePhraseThatStartsTheText) {
    EXPECT_EQ(zerlin::Pinyin::GetFirstPinyin("行业"), "hang");
    EXPECT_EQ(zerlin::Pinyin::GetFirstPinyin("行"), "xing");
    EXPECT_EQ(zerlin::Pinyin::GetFirstPinyin("la"), "");
    EXPECT_EQ(zerlin::Pinyin::GetFirstPinyin(""), "");
}

struct PhoneCase {
    const char* syllable;
    PhoneIds ids;
};

class PhonesOfPinyinTest : public PinyinTest, public ::testing::WithParamInterface<PhoneCase> {};

TEST_P(PhonesOfPinyinTest, MapsSyllableToThreePhoneIds) {
    EXPECT_EQ(zerlin::Pinyin::GetPhonesOfPinyin(GetParam().syllable), GetParam().ids);
}

// Keys carry no tone, so "ba" is found and "ba1" is not. A syllable without a mapping gives three
// zeros rather than an error.
INSTANTIATE_TEST_SUITE_P(BuiltInTables, PhonesOfPinyinTest,
                         ::testing::Values(PhoneCase{"ba", {20, 17, 17}}, PhoneCase{"a", {48, 17, 17}},
                                           PhoneCase{"la", {73, 17, 17}}, PhoneCase{"zhong", {132, 118, 82}},
                                           PhoneCase{"blorp", {0, 0, 0}}, PhoneCase{"ba1", {0, 0, 0}},
                                           PhoneCase{"", {0, 0, 0}}, PhoneCase{"ng", {0, 0, 0}},
                                           PhoneCase{"r", {0, 0, 0}}, PhoneCase{"shen2me", {0, 0, 0}}));

// These names are the middle step behind the ids expected above: "ba" gives b, a_h, a_h, which
// become 20, 17, 17. An unknown syllable gives a default PhoneNames.
TEST_F(PinyinTest, PhoneNamesOfTheExamples) {
    EXPECT_EQ(zerlin::Pinyin::GetPhoneNames("ba"), (PhoneNames{"b", "a_h", "a_h"}));
    EXPECT_EQ(zerlin::Pinyin::GetPhoneNames("a"), (PhoneNames{"ga", "a_h", "a_h"}));
    EXPECT_EQ(zerlin::Pinyin::GetPhoneNames("zhong"), (PhoneNames{"zhu", "u_h", "ng_h"}));
    EXPECT_EQ(zerlin::Pinyin::GetPhoneNames("ba1"), PhoneNames());
    // Each slot is resolved on its own, so one unknown name gives 0 there and leaves its
    // neighbours intact.
    EXPECT_EQ(zerlin::Pinyin::PhoneNamesToIds("-sil-", "-sp-", "nosuchphone"), (PhoneIds{3, 4, 0}));
}

// Only the first character supplies phones, yet the whole text is needed to read it, which is why
// 行业 and 行 must differ.
TEST_F(PinyinTest, PhonesOfTextGoThroughTheReadingOfTheFirstCharacter) {
    EXPECT_EQ(zerlin::Pinyin::GetPhonesOfText("中国"), zerlin::Pinyin::GetPhonesOfPinyin("zhong"));
    EXPECT_EQ(zerlin::Pinyin::GetPhonesOfText("行业"), zerlin::Pinyin::GetPhonesOfPinyin("hang"));
    EXPECT_NE(zerlin::Pinyin::GetPhonesOfText("行业"), zerlin::Pinyin::GetPhonesOfText("行"));
    EXPECT_EQ(zerlin::Pinyin::GetPhonesOfText("la"), (PhoneIds{0, 0, 0}));
    EXPECT_EQ(zerlin::Pinyin::GetPhonesOfText(""), (PhoneIds{0, 0, 0}));
}

// Rendering falls back to "la" for any syllable without phones: every Mandarin syllable that the
// dictionary can produce must have three known phones.
TEST_F(PinyinTest, EveryMandarinSyllableOfTheInventoryHasThreePhones) {
    for (int code = 5012; code < 7486; ++code) {
        std::string syllable = Pdy::PhoneticSymbolOf(code)->Text();
        // Removes the tone digit to get the lookup key, so "zhong1" becomes "zhong" and "shen2me5"
        // becomes "shen2me".
        syllable.pop_back();
        const PhoneIds ids = zerlin::Pinyin::GetPhonesOfPinyin(QString::fromStdString(syllable));
        // These three are in the symbol table but have no phones. The zeros are asserted, so
        // adding a mapping for one of them means changing this list too.
        if (syllable == "ng" || syllable == "r" || syllable == "shen2me") {
            EXPECT_EQ(ids, (PhoneIds{0, 0, 0})) << syllable;
            continue;
        }
        for (int32_t id : ids) {
            // The lower bound matters most: 0 is the answer for an unknown phone, so a syllable
            // with even one unresolved name fails here.
            EXPECT_TRUE(id >= 1 && id <= 150) << syllable;
        }
    }
}

// The first child element is dropped whatever it holds, so a document needs a leading element
// before the entries that count. The tag name of the later children is not checked, and a bad id
// loses only its own entry, not the rest of the load.
TEST_F(PinyinTest, PhoneSetSkipsItsFirstChildKeepsTheFirstIdOfANameAndSkipsBadIds) {
    ASSERT_TRUE(LoadPhoneSetText(R"(<phoneSet>
        <phone name="tp_first_child" id="901"/>
        <phone name="tp_twice" id="902"/>
        <!-- not an element -->
        <other name="tp_any_tag" id="903"/>
        <phone name="tp_twice" id="904"/>
        <phone name="tp_too_big" id="99999999999"/>
        <phone name="tp_word" id="abc"/>
        <phone name="tp_missing_id"/>
        <phone name="tp_prefix" id=" 905x"/>
        <phone name="b" id="906"/>
        </phoneSet>)"));
    EXPECT_EQ(PhoneId("tp_first_child"), 0);
    EXPECT_EQ(PhoneId("tp_twice"), 902);
    EXPECT_EQ(PhoneId("tp_any_tag"), 903);
    // These ids used to end the load with an uncaught std::out_of_range / std::invalid_argument.
    EXPECT_EQ(PhoneId("tp_too_big"), 0);
    EXPECT_EQ(PhoneId("tp_word"), 0);
    EXPECT_EQ(PhoneId("tp_missing_id"), 0);
    // The id is read leniently: the leading space and the trailing x are ignored, and 905 remains.
    EXPECT_EQ(PhoneId("tp_prefix"), 905);
    EXPECT_EQ(PhoneId("b"), 20);  // a later load does not change a name already read

    // A document whose single child is skipped adds nothing but still counts as a successful load.
    EXPECT_TRUE(LoadPhoneSetText("<phoneSet><phone name=\"tp_only_child\" id=\"907\"/></phoneSet>"));
    EXPECT_EQ(PhoneId("tp_only_child"), 0);
}

// The syllable tokens of "to" are joined without spaces, so "qz yi t1" and "qz yi t2" both become
// qzyi and the second item is ignored. Unlike in the phone set, the first item is used.
TEST_F(PinyinTest, PhoneMappingKeyDropsTheToneTokenAndTheFirstItemOfAKeyWins) {
    ASSERT_TRUE(LoadMappingText(R"(<phoneMap>
        <item to="qz yi t1" from="b a_h a_h"/>
        <item to="qz yi t2" from="ga a_m a_m"/>
        <item to="qx t1" from="l a_h a_h"/>
        <item to="qk" from="zhu   u_h"/>
        <item to="ba t3" from="ga a_l a_l"/>
        </phoneMap>)"));
    EXPECT_EQ(zerlin::Pinyin::GetPhoneNames("qzyi"), (PhoneNames{"b", "a_h", "a_h"}));
    EXPECT_EQ(zerlin::Pinyin::GetPhoneNames("qx"), (PhoneNames{"l", "a_h", "a_h"}));
    // The run of three spaces is not collapsed into one separator, so a blank ends up as the
    // middle name.
    EXPECT_EQ(zerlin::Pinyin::GetPhoneNames("qk"), (PhoneNames{"zhu", " ", "u_h"}));
    // "ba t3" reduces to the key ba, which the built-in mapping already holds, so the earlier
    // phones stay.
    EXPECT_EQ(zerlin::Pinyin::GetPhonesOfPinyin("ba"), (PhoneIds{20, 17, 17}));
}

TEST_F(PinyinTest, UnreadableOrMalformedDocumentsLeaveTheTablesAlone) {
    QFile missing("/nonexistent/phone_set.xml");
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(zerlin::Pinyin::LoadPhoneSet(&missing));
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Open /nonexistent/phone_set.xml fail"), std::string::npos) << log;

    // The closing tag is missing, although the phone entry itself is well formed. It must not be
    // registered, so a failed parse may not leave part of a document in the table. The leading x
    // element takes the skipped first place; without it tp_broken would be absent for the wrong
    // reason.
    EXPECT_FALSE(LoadPhoneSetText("<phoneSet><x/><phone name=\"tp_broken\" id=\"908\"/>"));
    EXPECT_EQ(PhoneId("tp_broken"), 0);
    EXPECT_FALSE(LoadMappingText("<phoneMap><item to=\"qb a t1\" from=\"b a_h a_h\"/>"));
    EXPECT_EQ(zerlin::Pinyin::GetPhoneNames("qba"), PhoneNames());
    // A failed load also keeps what was there before: both the mapping and the ids behind zhong
    // still answer.
    EXPECT_EQ(zerlin::Pinyin::GetPhonesOfPinyin("zhong"), (PhoneIds{132, 118, 82}));
}

}  // namespace
