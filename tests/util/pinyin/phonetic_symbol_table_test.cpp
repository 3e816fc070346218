/*
 * Checks the symbol table through PhoneticSymbolOf, which turns an integer code into a slot. A
 * parameterised test compares chosen codes with their exact text, and two loops then walk the
 * ranges around them. Codes 0 to 7485 must hold text, later codes below kPhoneticSymbolCount must
 * give an empty slot, and 8000 and -1 must give null. Code 5012 is where the Cantonese texts end
 * and the Mandarin ones begin.
 */
#include "util/pinyin/phonetic_symbol_table.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <set>
#include <string>

namespace {

using Pdy::PhoneticSymbolOf;

struct CodeCase {
    int code;
    const char* text;
};

class PhoneticSymbolCodeTest : public ::testing::TestWithParam<CodeCase> {};

TEST_P(PhoneticSymbolCodeTest, CodeNamesItsText) {
    const Pdy::PhoneticSymbol* slot = PhoneticSymbolOf(GetParam().code);
    // A fatal check, because the next lines dereference the slot.
    ASSERT_NE(slot, nullptr);
    ASSERT_TRUE(slot->HasText());
    EXPECT_STREQ(slot->Text(), GetParam().text);
}

// The built-in dictionary file was written against exactly these codes.
INSTANTIATE_TEST_SUITE_P(CheckPoints, PhoneticSymbolCodeTest,
                         ::testing::Values(CodeCase{0, "aa1"}, CodeCase{5011, "zyut7"}, CodeCase{5012, "a1"},
                                           CodeCase{5016, "a5"}, CodeCase{5996, "la1"}, CodeCase{6620, "r5"},
                                           CodeCase{6801, "shen1"}, CodeCase{6802, "shen2me5"},
                                           CodeCase{6803, "shen2"}, CodeCase{7378, "zhong1"},
                                           CodeCase{7485, "zuo6"}));

TEST(PhoneticSymbolTableTest, SlotsPastTheSyllablesHoldNothingAndCodesEndAt7999) {
    for (int code = 7486; code < Pdy::kPhoneticSymbolCount; ++code) {
        // An empty slot is still a real object, so a non-null result does not mean there is text;
        // HasText has to be asked as well.
        ASSERT_NE(PhoneticSymbolOf(code), nullptr) << code;
        EXPECT_FALSE(PhoneticSymbolOf(code)->HasText()) << code;
    }
    EXPECT_EQ(PhoneticSymbolOf(8000), nullptr);
    EXPECT_EQ(PhoneticSymbolOf(-1), nullptr);
}

// A mistyped or repeated base would shift every later code; this catches it anywhere in the lists.
TEST(PhoneticSymbolTableTest, EveryTextIsLettersThenOneToneDigitUniqueWithinItsLanguage) {
    std::set<std::string> cantonese;
    std::set<std::string> mandarin;
    for (int code = 0; code < 7486; ++code) {
        const std::string text = PhoneticSymbolOf(code)->Text();
        ASSERT_GE(text.size(), 2u) << code;
        // The bounds fit the shortest and longest texts: "a1" has 2 characters and "shen2me5" has
        // 8.
        ASSERT_LE(text.size(), 8u) << code;
        const char tone = text.back();
        const std::string base = text.substr(0, text.size() - 1);
        EXPECT_EQ(base.find(' '), std::string::npos) << code;
        // Cutting the last digit leaves "shen2me" here, whose inner 2 would fail the lowercase
        // check.
        if (text != "shen2me5") {
            for (char c : base) {
                EXPECT_TRUE(std::islower(static_cast<unsigned char>(c))) << code << " " << text;
            }
        }
        // Two sets are kept because the same text may stand once in each language.
        if (code < 5012) {
            EXPECT_TRUE(tone >= '1' && tone <= '7') << code << " " << text;
            EXPECT_TRUE(cantonese.insert(text).second) << "repeated " << text;
        } else {
            EXPECT_TRUE(tone >= '1' && tone <= '6') << code << " " << text;
            EXPECT_TRUE(mandarin.insert(text).second) << "repeated " << text;
        }
    }
}

}  // namespace
