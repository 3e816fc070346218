#include "util/pinyin/pdy_ch_dictionary.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// Codes of a few inventory texts, so expectations read as syllables.
constexpr uint32_t kHang2 = 5703;
constexpr uint32_t kXing2 = 7133;
constexpr uint32_t kYin2 = 7211;
constexpr uint32_t kYe4 = 7201;
constexpr uint32_t kZhong1 = 7378;
constexpr uint32_t kZhong4 = 7381;
constexpr uint32_t kJu3 = 5860;
constexpr uint32_t kNoTextCode = 7999;

/// Builds dictionary files byte by byte, in the file's little-endian layout.
class DictionaryBytes {
public:
    DictionaryBytes& U16(uint32_t value) {
        bytes_.push_back(static_cast<char>(value & 0xFF));
        bytes_.push_back(static_cast<char>((value >> 8) & 0xFF));
        return *this;
    }
    DictionaryBytes& CodePoint(uint32_t code_point) {
        if (code_point <= 0xFFFF && code_point != 1) {
            return U16(code_point);
        }
        U16(1);
        U16(code_point & 0xFFFF);
        return U16(code_point >> 16);
    }
    using Phrase = std::vector<std::pair<uint32_t, uint32_t>>;  // (code point, reading code)
    DictionaryBytes& Record(uint32_t code_point, uint32_t reading, const std::vector<Phrase>& phrases = {}) {
        CodePoint(code_point).U16(reading).U16(static_cast<uint32_t>(phrases.size()));
        for (const Phrase& phrase : phrases) {
            U16(static_cast<uint32_t>(phrase.size()));
            for (const auto& [pair_code_point, pair_reading] : phrase) {
                CodePoint(pair_code_point).U16(pair_reading);
            }
        }
        return *this;
    }
    DictionaryBytes& Byte(char b) {
        bytes_.push_back(b);
        return *this;
    }
    const std::string& Bytes() const { return bytes_; }

private:
    std::string bytes_;
};

class PdyChDictionaryTest : public ::testing::Test {
protected:
    std::u16string WriteFile(const DictionaryBytes& content, const QString& name = "dict_file") {
        const QString path = folder_.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content.Bytes().data(), static_cast<qint64>(content.Bytes().size()));
        return path.toStdU16String();
    }

    /// Loads the bytes into dictionary_ and returns what Load wrote on standard error.
    std::string LoadCapturingStderr(const DictionaryBytes& content, int expected_result = 0) {
        const std::u16string path = WriteFile(content);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(dictionary_->Load(path), expected_result);
        return ::testing::internal::GetCapturedStderr();
    }

    /// Readings of the text as their inventory texts, "-" for an empty reading.
    std::vector<std::string> Read(const std::u8string& text) const {
        std::vector<std::string> out;
        for (const Pdy::PhoneticSymbol* reading :
             dictionary_->Lookup(std::string(text.begin(), text.end()))) {
            out.push_back(reading->HasText() ? reading->Text() : "-");
        }
        return out;
    }

    QTemporaryDir folder_;
    std::shared_ptr<Pdy::PdyChDictionary> dictionary_ = std::make_shared<Pdy::PdyChDictionary>();
};

using Texts = std::vector<std::string>;

TEST_F(PdyChDictionaryTest, ReadsTheRecordLayoutOfTheBuiltInFile) {
    // The first bytes of the built-in record of 中: its reading and its first phrase, 中举.
    DictionaryBytes bytes;
    bytes.Record(0x4E2D, kZhong1, {{{0x4E2D, kZhong4}, {0x4E3E, kJu3}}});
    ASSERT_EQ(bytes.Bytes().substr(0, 14), std::string("\x2D\x4E\xD2\x1C\x01\x00\x02\x00\x2D\x4E\xD5\x1C\x3E\x4E", 14));

    EXPECT_EQ(LoadCapturingStderr(bytes), "");
    EXPECT_EQ(Read(u8"中"), (Texts{"zhong1"}));
    EXPECT_EQ(Read(u8"中举"), (Texts{"zhong4", "ju3"}));
    const Pdy::PdyChEntry* entry = dictionary_->Entry(0x4E2D);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->code_point, 0x4E2Du);
    ASSERT_TRUE(entry->phrases);
    EXPECT_EQ(entry->phrases->size(), 1u);
}

TEST_F(PdyChDictionaryTest, EscapedCodePointAboveTheBmpLandsInTheOverflowMap) {
    DictionaryBytes bytes;
    bytes.Record(0x20000, kYin2).Record(0x4E2D, kZhong1, {{{0x4E2D, kZhong4}, {0x20001, kHang2}}});
    EXPECT_EQ(LoadCapturingStderr(bytes), "");

    const Pdy::PdyChEntry* entry = dictionary_->Entry(0x20000);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->code_point, 0x20000u);
    EXPECT_STREQ(entry->reading->Text(), "yin2");
    EXPECT_EQ(dictionary_->Entry(0x20001), nullptr);  // named only inside a phrase

    // Each character above U+FFFF counts once; one without a record reads empty.
    EXPECT_EQ(Read(u8"\U00020000\U00020002中"), (Texts{"yin2", "-", "zhong1"}));
    EXPECT_EQ(Read(u8"中\U00020001"), (Texts{"zhong4", "hang2"}));
}

TEST_F(PdyChDictionaryTest, FileCutInsideARecordKeepsEarlierRecordsAndReportsLine270) {
    DictionaryBytes bytes;
    bytes.Record(0x884C, kXing2).Byte('\x4E');  // next record cut after its first byte
    EXPECT_EQ(LoadCapturingStderr(bytes),
              "Corrupted dictionary (phonetic symbol code out of range): 65535 at line 270\n");
    EXPECT_EQ(Read(u8"行"), (Texts{"xing2"}));
}

TEST_F(PdyChDictionaryTest, OutOfRangeCodeInAPhraseKeepsTheRecordsOwnReadingButNoPhrases) {
    DictionaryBytes bytes;
    bytes.Record(0x94F6, kYin2).Record(0x884C, kXing2, {{{0x884C, kHang2}, {0x4E1A, 8000}}}).Record(0x4E1A, kYe4);
    EXPECT_EQ(LoadCapturingStderr(bytes),
              "Corrupted dictionary (phonetic symbol code out of range): 8000 at line 330\n");
    EXPECT_EQ(Read(u8"银行业"), (Texts{"yin2", "xing2", "-"}));  // 业's record comes after the error
    EXPECT_FALSE(dictionary_->Entry(0x884C)->phrases);
}

TEST_F(PdyChDictionaryTest, RecordReadingOf8000StopsAtLine270AndCode7999IsAcceptedWithoutText) {
    DictionaryBytes bytes;
    bytes.Record(0x4E00, kNoTextCode).Record(0x4E01, 8000).Record(0x4E02, kYe4);
    EXPECT_EQ(LoadCapturingStderr(bytes),
              "Corrupted dictionary (phonetic symbol code out of range): 8000 at line 270\n");
    const Pdy::PdyChEntry* accepted = dictionary_->Entry(0x4E00);
    EXPECT_EQ(accepted->reading, &Pdy::PhoneticSymbolTable[kNoTextCode]);
    EXPECT_EQ(Read(u8"一丁丂"), (Texts{"-", "-", "-"}));
}

TEST_F(PdyChDictionaryTest, MissingFileGivesMinusOneSilentlyAndEmptyFileGivesNoReadings) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(dictionary_->Load(folder_.filePath("absent").toStdU16String()), -1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(Read(u8"行"), (Texts{"-"}));

    EXPECT_EQ(LoadCapturingStderr(DictionaryBytes()), "");
    EXPECT_EQ(Read(u8"行a"), (Texts{"-", "-"}));
}

TEST_F(PdyChDictionaryTest, LoadStartsFromAnEmptyDictionary) {
    DictionaryBytes first;
    first.Record(0x884C, kXing2, {{{0x884C, kHang2}, {0x4E1A, kYe4}}}).Record(0x20000, kYin2);
    LoadCapturingStderr(first);
    DictionaryBytes second;
    second.Record(0x4E1A, kYe4);
    LoadCapturingStderr(second);

    EXPECT_EQ(Read(u8"行业"), (Texts{"-", "ye4"}));
    EXPECT_EQ(dictionary_->Entry(0x20000), nullptr);
}

TEST_F(PdyChDictionaryTest, LaterRecordOfACharacterOverwritesItsReadingAndKeepsPhrasesUnlessItHasSome) {
    DictionaryBytes bytes;
    bytes.Record(0x884C, kXing2, {{{0x884C, kHang2}, {0x4E1A, kYe4}}})
        .Record(0x884C, kHang2)
        .Record(0x4E2D, kZhong1, {{{0x4E2D, kZhong4}, {0x4E3E, kJu3}}})
        .Record(0x4E2D, kZhong4, {{{0x4E2D, kYin2}, {0x884C, kYin2}}});
    LoadCapturingStderr(bytes);
    EXPECT_EQ(Read(u8"行行业"), (Texts{"hang2", "hang2", "ye4"}));
    EXPECT_EQ(Read(u8"中举中行"), (Texts{"zhong4", "-", "yin2", "yin2"}));
}

// Phrase choice, on letters used as characters: a, b, c read "a1", "ba1", "ca1" by default.
struct PhraseCase {
    const char8_t* text;
    Texts readings;
};

class PhraseChoiceTest : public PdyChDictionaryTest, public ::testing::WithParamInterface<PhraseCase> {
protected:
    void SetUp() override {
        constexpr uint32_t a = 'a', b = 'b', c = 'c', d = 'd';
        constexpr uint32_t kA1 = 5012, kA2 = 5013, kA3 = 5014, kA4 = 5015, kA5 = 5016;
        constexpr uint32_t kBa1 = 5042, kBa2 = 5043, kBa3 = 5044, kBa4 = 5045, kBa5 = 5046;
        constexpr uint32_t kCa1 = 5138, kCa3 = 5140, kDa4 = 5351;
        DictionaryBytes bytes;
        bytes.Record(a, kA1,
                     {
                         {{a, kA2}, {b, kBa2}},             // ab: first of its length
                         {{a, kA4}, {b, kBa4}},             // ab again: never chosen
                         {{a, kA3}, {b, kBa3}, {c, kCa3}},  // abc: longer, later, still wins
                         {{a, kA5}},                        // a single element always matches
                         {{a, kA4}, {d, kDa4}},             // ad
                         {},                                // an empty phrase is never chosen
                     })
            .Record(b, kBa1, {{{b, kBa5}, {a, kA5}}})  // ba
            .Record(c, kCa1);
        LoadCapturingStderr(bytes);
    }
};

TEST_P(PhraseChoiceTest, LongestMatchingPhraseWinsAndFirstOfEqualLength) {
    EXPECT_EQ(Read(GetParam().text), GetParam().readings);
}

INSTANTIATE_TEST_SUITE_P(
    Phrases, PhraseChoiceTest,
    ::testing::Values(PhraseCase{u8"", {}},
                      PhraseCase{u8"a", {"a5"}},
                      PhraseCase{u8"ab", {"a2", "ba2"}},
                      PhraseCase{u8"abc", {"a3", "ba3", "ca3"}},
                      PhraseCase{u8"abd", {"a2", "ba2", "-"}},
                      PhraseCase{u8"ad", {"a4", "da4"}},
                      PhraseCase{u8"c", {"ca1"}},
                      // after a phrase the lookup goes on behind it: "ba" inside "aba" is not read
                      PhraseCase{u8"aba", {"a2", "ba2", "a5"}},
                      PhraseCase{u8"bab", {"ba5", "a5", "ba1"}},
                      PhraseCase{u8"xa\u884C", {"-", "a5", "-"}}));

/// The code of an inventory text ("hui4").
uint32_t Code(const char* text) {
    for (uint32_t code = 5012; code < 8000; ++code) {
        const char* slot = Pdy::PhoneticSymbolTable[code].Text();
        if (slot != nullptr && std::string(slot) == text) {
            return code;
        }
    }
    ADD_FAILURE() << text << " is not in the inventory";
    return 0;
}

// With a word list the lookup cuts the text into the pieces of least total cost and reads each
// word through the phrase that spells it; without one it matches greedily.
TEST_F(PdyChDictionaryTest, AWordListCutsTheTextWhereTheCostIsLeast) {
    const uint32_t ta = U'他', hui = U'会', ji = U'计', suan = U'算', huan = U'还', qian = U'钱';
    DictionaryBytes bytes;
    bytes.Record(ta, Code("ta1"))
        .Record(hui, Code("hui4"), {{{hui, Code("kuai4")}, {ji, Code("ji4")}}})  // 会计
        .Record(ji, Code("ji4"))
        .Record(suan, Code("suan4"))
        .Record(huan, Code("hai2"))
        .Record(qian, Code("qian2"));
    LoadCapturingStderr(bytes);
    EXPECT_EQ(Read(u8"他会计算"), (Texts{"ta1", "kuai4", "ji4", "suan4"})) << "greedy without a word list";

    // u16 cost, u8 length, code points: 会计 2000, 计算 1500, each character 3000.
    DictionaryBytes words;
    const auto word = [&words](uint32_t cost, std::vector<uint32_t> code_points) {
        words.U16(cost).Byte(static_cast<char>(code_points.size()));
        for (const uint32_t code_point : code_points) {
            words.CodePoint(code_point);
        }
    };
    word(2000, {hui, ji});
    word(1500, {ji, suan});
    for (const uint32_t character : {ta, hui, ji, suan, huan, qian}) {
        word(3000, {character});
    }
    words.Byte(2);  // a cut entry at the end is left out
    ASSERT_EQ(dictionary_->LoadWords(WriteFile(words, "words")), 0);
    ASSERT_TRUE(dictionary_->HasWords());
    // 他|会|计算 (7500) beats 他|会计|算 (8000).
    EXPECT_EQ(Read(u8"他会计算"), (Texts{"ta1", "hui4", "ji4", "suan4"}));
    EXPECT_EQ(Read(u8"会计"), (Texts{"kuai4", "ji4"}));
    // A verb alone before the word that decides it: 还 before 钱 is returned, not "still".
    EXPECT_EQ(Read(u8"还钱"), (Texts{"huan2", "qian2"}));
    EXPECT_EQ(Read(u8"钱还"), (Texts{"qian2", "hai2"}));

    EXPECT_EQ(dictionary_->LoadWords(folder_.filePath("missing").toStdU16String()), -1);
    LoadCapturingStderr(bytes);
    EXPECT_FALSE(dictionary_->HasWords()) << "a new load drops the word list";
}

// The lookup finds phrases through a per-character index; it must choose exactly what a plain scan
// of the file's phrase list chooses: the longest match, the first in the file among equal lengths.
TEST_F(PdyChDictionaryTest, IndexedLookupChoosesWhatAScanOfThePhraseListChooses) {
    using Phrase = DictionaryBytes::Phrase;
    const std::vector<uint32_t> letters{'a', 'b', 'c', 'd'};
    std::mt19937 random(17);
    auto pick = [&random](std::size_t count) { return std::uniform_int_distribution<std::size_t>(0, count - 1)(random); };
    const auto reading = [&] { return static_cast<uint32_t>(5012 + pick(200)); };  // all have text

    // Many phrases that share their first letters, duplicates and empty or one-element phrases
    // included, so ties and lengths are really exercised.
    std::map<uint32_t, uint32_t> defaults;
    std::map<uint32_t, std::vector<Phrase>> phrases;
    DictionaryBytes bytes;
    for (uint32_t letter : letters) {
        defaults[letter] = reading();
        const std::size_t count = letter == 'a' ? 600 : 40;
        for (std::size_t p = 0; p < count; ++p) {
            Phrase phrase;
            const std::size_t length = pick(6);
            for (std::size_t i = 0; i < length; ++i) {
                phrase.emplace_back(i == 0 ? letter : letters[pick(letters.size())], reading());
            }
            phrases[letter].push_back(phrase);
        }
        bytes.Record(letter, defaults[letter], phrases[letter]);
    }
    LoadCapturingStderr(bytes);

    const auto scan = [&](const std::u32string& text) {
        Texts out;
        for (std::size_t pos = 0; pos < text.size();) {
            const Phrase* best = nullptr;
            for (const Phrase& phrase : phrases[text[pos]]) {
                if (phrase.size() <= (best != nullptr ? best->size() : 0) || pos + phrase.size() > text.size()) {
                    continue;
                }
                bool matches = true;
                for (std::size_t k = 1; k < phrase.size(); ++k) {
                    matches = matches && phrase[k].first == text[pos + k];
                }
                best = matches ? &phrase : best;
            }
            if (best != nullptr) {
                for (const auto& pair : *best) {
                    out.push_back(Pdy::PhoneticSymbolTable[pair.second].Text());
                }
                pos += best->size();
            } else {
                out.push_back(defaults.count(text[pos]) != 0 ? Pdy::PhoneticSymbolTable[defaults[text[pos]]].Text()
                                                            : "-");
                ++pos;
            }
        }
        return out;
    };

    const std::u32string alphabet = U"abcdx";
    for (int round = 0; round < 3000; ++round) {
        std::u32string text;
        for (std::size_t i = pick(12); i > 0; --i) {
            text += alphabet[pick(alphabet.size())];
        }
        std::u8string utf8;
        for (char32_t c : text) {
            utf8 += static_cast<char8_t>(c);
        }
        ASSERT_EQ(Read(utf8), scan(text)) << std::string(utf8.begin(), utf8.end());
    }
}

TEST(TextToCodePointsTest, DecodesOneElementPerCodePoint) {
    const std::u8string text = u8"a行\U00020000\uFFFE\uFFFF";
    const std::vector<Pdy::PdyCharReading> code_points = Pdy::TextToCodePoints(std::string(text.begin(), text.end()));
    ASSERT_EQ(code_points.size(), 5u);
    const uint32_t expected[] = {'a', 0x884C, 0x20000, 0xFFFE, 0xFFFF};
    for (std::size_t i = 0; i < code_points.size(); ++i) {
        EXPECT_EQ(code_points[i].code_point, expected[i]);
        EXPECT_EQ(code_points[i].reading, nullptr);
    }
}

}  // namespace
