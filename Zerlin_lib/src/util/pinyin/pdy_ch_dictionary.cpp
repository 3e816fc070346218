#include "util/pinyin/pdy_ch_dictionary.h"

#include <utf8.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <string_view>
#include <unordered_map>

namespace Pdy {
namespace {

constexpr uint32_t kCodePointEscape = 1;
constexpr int kRecordReadingLine = 270;
constexpr int kPhraseReadingLine = 330;

// Reads the little-endian numbers of the dictionary file. A read past the end yields 0xFF bytes,
// so a cut record ends in an out-of-range reading code rather than in a silent zero.
class RecordReader {
public:
    explicit RecordReader(std::istream& in) : in_(in) {}

    uint32_t Byte() {
        const int c = in_.get();
        return c == std::char_traits<char>::eof() ? 0xFFu : static_cast<uint32_t>(c);
    }
    uint32_t U16() {
        const uint32_t low = Byte();
        return low + (Byte() << 8);
    }
    uint32_t U32() {
        const uint32_t low = U16();
        return low + (U16() << 16);
    }
    /// A code point whose u16 low byte has already been read.
    uint32_t CodePointAfter(uint32_t first_byte) {
        const uint32_t code_point = first_byte + (Byte() << 8);
        return code_point == kCodePointEscape ? U32() : code_point;
    }
    uint32_t CodePoint() { return CodePointAfter(Byte()); }

private:
    std::istream& in_;
};

void ReportRange(uint32_t code, int line) {
    std::cerr << "Corrupted dictionary (phonetic symbol code out of range): " << code << " at line "
              << line << std::endl;
}

// Orders a phrase's code points after the first against those of the text after pos (the text
// holds at least as many); <0, 0 or >0.
int CompareTail(const PdyPhrase& phrase, const std::vector<PdyCharReading>& text, std::size_t pos) {
    for (std::size_t k = 1; k < phrase.size(); ++k) {
        const uint32_t want = phrase[k].code_point;
        const uint32_t have = text[pos + k].code_point;
        if (want != have) {
            return want < have ? -1 : 1;
        }
    }
    return 0;
}

bool TailLess(const PdyPhrase& left, const PdyPhrase& right) {
    return std::lexicographical_compare(
        left.begin() + 1, left.end(), right.begin() + 1, right.end(),
        [](const PdyCharReading& l, const PdyCharReading& r) { return l.code_point < r.code_point; });
}

// The Mandarin slot of a syllable text ("huan2"), or nullptr.
const PhoneticSymbol* MandarinSlot(const char* text) {
    constexpr int kFirstMandarinCode = 5012;
    for (int code = kFirstMandarinCode; code < kPhoneticSymbolCount; ++code) {
        const char* slot = PhoneticSymbolTable[code].Text();
        if (slot != nullptr && std::strcmp(slot, text) == 0) {
            return &PhoneticSymbolTable[code];
        }
    }
    return nullptr;
}

// Readings that hang on the words around a word, where the word list has no word for the whole
// (还钱, 弹一首, 你得走, 把我落下): a piece of the segmentation spelled `word` takes the rule's
// readings when the text before it ends with one of the `before` alternatives and the text after
// it starts with one of the `after` ones. Alternatives are separated by "|"; "?" stands for any
// character and "^" for the start of the text; an empty list fits anything.
struct ContextRule {
    std::u32string_view word;
    std::u32string_view before;
    std::u32string_view after;
    const char* readings;  // one syllable with its tone per character, separated by spaces
};

constexpr ContextRule kContextRules[] = {
    // 还 huán: giving back.
    {U"还", U"", U"钱|债|款|给|清", "huan2"},
    {U"了", U"不", U"", "liao3"},
    // 得 děi: must, between who must and what they must do.
    {U"得", U"我|你|他|她|它|们|咱|您|就|还|也|都|又|总|可|须",
     U"去|走|来|回|做|学习|学会|写|说|想|相|等|留|离|努|加|赶|快|先|早|跟|给|让|把|找|带|看|听|吃|睡|记|再|坚|"
     U"面|放|抓|守|忍|靠|小心|好好|马上",
     "dei3"},
    // 弹 alone is the verb (to play, to pluck, to flick): dàn, the shell, comes in words (子弹, 炸弹).
    {U"弹", U"", U"", "tan2"},
    {U"种", U"", U"花|树|地|田|菜", "zhong4"},
    {U"转", U"", U"圈", "zhuan4"},
    // 落下 là: left behind (by someone, or someone left behind).
    {U"落下", U"被|把?", U"", "la4 xia4"},
    {U"落下", U"", U"我|你|他|她|它", "la4 xia4"},
    // 都城 dū, the capital, where the segmentation cut it (都/城里).
    {U"都", U"^|的|座|在|到|回|进|入|出|离|那|这|古|帝|京|旧|新|个", U"城", "du1"},
};

struct ResolvedRule {
    const ContextRule* rule;
    std::vector<const PhoneticSymbol*> readings;
};

const std::vector<ResolvedRule>& ContextRules() {
    static const std::vector<ResolvedRule> rules = [] {
        std::vector<ResolvedRule> resolved;
        for (const ContextRule& rule : kContextRules) {
            ResolvedRule entry{&rule, {}};
            std::string_view rest(rule.readings);
            while (!rest.empty()) {
                const std::size_t space = rest.find(' ');
                const std::string syllable(rest.substr(0, space));
                entry.readings.push_back(MandarinSlot(syllable.c_str()));
                rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
            }
            const bool complete = std::none_of(entry.readings.begin(), entry.readings.end(),
                                               [](const PhoneticSymbol* slot) { return slot == nullptr; });
            if (complete && entry.readings.size() == rule.word.size()) {
                resolved.push_back(std::move(entry));
            }
        }
        return resolved;
    }();
    return rules;
}

/// Whether the text at [at, at + alternative's length) spells the alternative ("?" any character).
bool Spells(std::u32string_view alternative, const std::vector<PdyCharReading>& text, std::size_t at) {
    if (at + alternative.size() > text.size()) {
        return false;
    }
    for (std::size_t k = 0; k < alternative.size(); ++k) {
        if (alternative[k] != U'?' && alternative[k] != static_cast<char32_t>(text[at + k].code_point)) {
            return false;
        }
    }
    return true;
}

/// Whether any alternative of the list fits before `begin` (before) or from `end` on (after).
bool FitsAround(std::u32string_view alternatives, const std::vector<PdyCharReading>& text, std::size_t begin,
                std::size_t end, bool before) {
    if (alternatives.empty()) {
        return true;
    }
    while (true) {
        const std::size_t bar = alternatives.find(U'|');
        const std::u32string_view alternative = alternatives.substr(0, bar);
        if (before ? (alternative == U"^" ? begin == 0
                                          : alternative.size() <= begin &&
                                                Spells(alternative, text, begin - alternative.size()))
                   : Spells(alternative, text, end)) {
            return true;
        }
        if (bar == std::u32string_view::npos) {
            return false;
        }
        alternatives.remove_prefix(bar + 1);
    }
}

/// The rule that gives the piece [begin, end) of the text its readings, or nullptr.
const ResolvedRule* RuleFor(const std::vector<PdyCharReading>& text, std::size_t begin, std::size_t end) {
    for (const ResolvedRule& rule : ContextRules()) {
        const std::u32string_view word = rule.rule->word;
        if (word.size() == end - begin && Spells(word, text, begin) &&
            FitsAround(rule.rule->before, text, begin, end, true) && FitsAround(rule.rule->after, text, begin, end, false)) {
            return &rule;
        }
    }
    return nullptr;
}

}  // namespace

PdyWordIndex::PdyWordIndex(std::vector<Word> words) {
    std::map<std::size_t, std::vector<Word*>, std::greater<>> by_length;
    for (Word& word : words) {
        by_length[word.tail.size() + 1].push_back(&word);
    }
    groups_.reserve(by_length.size());
    for (auto& [length, members] : by_length) {
        std::sort(members.begin(), members.end(), [](const Word* l, const Word* r) { return l->tail < r->tail; });
        Group group;
        group.length = length;
        group.tails.reserve(members.size() * (length - 1));
        group.costs.reserve(members.size());
        for (const Word* word : members) {
            group.tails.insert(group.tails.end(), word->tail.begin(), word->tail.end());
            group.costs.push_back(word->cost);
        }
        groups_.push_back(std::move(group));
    }
}

std::size_t PdyWordIndex::Find(const Group& group, const std::vector<PdyCharReading>& text, std::size_t pos) {
    const std::size_t width = group.length - 1;
    // <0, 0 or >0: word k's tail against the text after pos.
    const auto compare = [&](std::size_t k) {
        for (std::size_t i = 0; i < width; ++i) {
            const uint32_t want = group.tails[k * width + i];
            const uint32_t have = text[pos + 1 + i].code_point;
            if (want != have) {
                return want < have ? -1 : 1;
            }
        }
        return 0;
    };
    std::size_t low = 0;
    std::size_t high = group.costs.size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        const int order = compare(middle);
        if (order == 0) {
            return middle;
        }
        if (order < 0) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return kNone;
}

PdyPhraseIndex::PdyPhraseIndex(const PdyPhraseList& phrases) {
    std::map<std::size_t, std::vector<uint32_t>, std::greater<>> by_length;
    for (std::size_t i = 0; i < phrases.size(); ++i) {
        if (!phrases[i].empty()) {  // an empty phrase never beats the empty match
            by_length[phrases[i].size()].push_back(static_cast<uint32_t>(i));
        }
    }
    groups_.reserve(by_length.size());
    for (auto& [length, order] : by_length) {
        // Stable: of equal phrases the earlier one in the list stays first and is found first.
        std::stable_sort(order.begin(), order.end(),
                         [&phrases](uint32_t l, uint32_t r) { return TailLess(phrases[l], phrases[r]); });
        groups_.push_back({length, std::move(order)});
    }
}

const PdyPhrase* PdyPhraseIndex::FindInGroup(const Group& group, const PdyPhraseList& phrases,
                                             const std::vector<PdyCharReading>& text, std::size_t pos) {
    const auto found =
        std::lower_bound(group.order.begin(), group.order.end(), pos,
                         [&](uint32_t index, std::size_t at) { return CompareTail(phrases[index], text, at) < 0; });
    return found != group.order.end() && CompareTail(phrases[*found], text, pos) == 0 ? &phrases[*found] : nullptr;
}

const PdyPhrase* PdyPhraseIndex::LongestMatch(const PdyPhraseList& phrases, const std::vector<PdyCharReading>& text,
                                              std::size_t pos) const {
    for (const Group& group : groups_) {
        if (group.length > text.size() - pos) {
            continue;  // the text ends before a phrase of this length would
        }
        if (const PdyPhrase* phrase = FindInGroup(group, phrases, text, pos)) {
            return phrase;
        }
    }
    return nullptr;
}

const PdyPhrase* PdyPhraseIndex::MatchOfLength(const PdyPhraseList& phrases, const std::vector<PdyCharReading>& text,
                                               std::size_t pos, std::size_t length) const {
    for (const Group& group : groups_) {
        if (group.length == length) {
            return FindInGroup(group, phrases, text, pos);
        }
    }
    return nullptr;
}

std::vector<PdyCharReading> TextToCodePoints(const std::string& utf8) {
    std::vector<PdyCharReading> code_points;
    code_points.reserve(utf8.size());
    auto it = utf8.cbegin();
    const auto end = utf8.cend();
    while (it != end) {
        code_points.push_back({utf8::next(it, end), nullptr});
    }
    return code_points;
}

PdyChDictionary::PdyChDictionary() = default;

int PdyChDictionary::Load(const std::u16string& path) {
    Reset();
    {
        std::ifstream probe(std::filesystem::path(path), std::ios::binary);
        if (!probe.is_open()) {
            return -1;
        }
    }
    ReadRecords(path);
    return 0;
}

void PdyChDictionary::Reset() {
    for (PdyChEntry& entry : entries_) {
        entry.reading = nullptr;
        entry.phrases.reset();
        entry.phrase_index.reset();
        entry.cost = kPdyNoCost;
        entry.words.reset();
    }
    overflow_.clear();
    has_words_ = false;
}

PdyChEntry& PdyChDictionary::EntryForRecord(uint32_t code_point) {
    if (code_point < kDirectEntryCount) {
        return entries_[code_point];
    }
    return overflow_[static_cast<int32_t>(code_point)];
}

int PdyChDictionary::ReadRecords(const std::u16string& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    RecordReader reader(in);
    while (in.good()) {
        const int first = in.get();
        if (first == std::char_traits<char>::eof()) {
            break;
        }
        const uint32_t code_point = reader.CodePointAfter(static_cast<uint32_t>(first));
        const uint32_t reading_code = reader.U16();
        if (reading_code >= kPhoneticSymbolCount) {
            ReportRange(reading_code, kRecordReadingLine);
            return -1;
        }
        PdyChEntry& entry = EntryForRecord(code_point);
        entry.code_point = code_point;
        entry.reading = &PhoneticSymbolTable[reading_code];

        const uint32_t phrase_count = reader.U16();
        if (phrase_count == 0) {
            continue;
        }
        // Counts come from the file: grow the lists as pairs arrive instead of trusting them.
        auto phrases = std::make_unique<PdyPhraseList>();
        for (uint32_t p = 0; p < phrase_count; ++p) {
            const uint32_t pair_count = reader.U16();
            PdyPhrase phrase;
            for (uint32_t i = 0; i < pair_count; ++i) {
                const uint32_t pair_code_point = reader.CodePoint();
                const uint32_t pair_code = reader.U16();
                if (pair_code >= kPhoneticSymbolCount) {
                    ReportRange(pair_code, kPhraseReadingLine);
                    return -1;
                }
                phrase.push_back({pair_code_point, &PhoneticSymbolTable[pair_code]});
            }
            phrases->push_back(std::move(phrase));
        }
        entry.phrase_index = std::make_unique<const PdyPhraseIndex>(*phrases);
        entry.phrases = std::move(phrases);
    }
    return 0;
}

const PdyChEntry* PdyChDictionary::Entry(uint32_t code_point) const {
    if (code_point < kDirectEntryCount) {
        return &entries_[code_point];
    }
    const auto found = overflow_.find(static_cast<int32_t>(code_point));
    return found == overflow_.end() ? nullptr : &found->second;
}

int PdyChDictionary::LoadWords(const std::u16string& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    if (!in.is_open()) {
        return -1;
    }
    RecordReader reader(in);
    std::unordered_map<uint32_t, std::vector<PdyWordIndex::Word>> by_first;
    while (in.good()) {
        const int first = in.get();
        if (first == std::char_traits<char>::eof()) {
            break;
        }
        const uint32_t cost = static_cast<uint32_t>(first) + (reader.Byte() << 8);
        const uint32_t length = reader.Byte();
        std::vector<uint32_t> code_points;
        for (uint32_t i = 0; i < length && in.good(); ++i) {
            code_points.push_back(reader.CodePoint());
        }
        if (!in.good() || code_points.empty()) {
            break;  // a cut entry: the ones before it stay
        }
        if (code_points.size() == 1) {
            EntryForRecord(code_points[0]).cost = static_cast<uint16_t>(cost);
        } else {
            by_first[code_points[0]].push_back(
                {std::vector<uint32_t>(code_points.begin() + 1, code_points.end()), static_cast<uint16_t>(cost)});
        }
    }
    for (auto& [code_point, words] : by_first) {
        EntryForRecord(code_point).words = std::make_unique<const PdyWordIndex>(std::move(words));
    }
    has_words_ = true;
    return 0;
}

PdyReadingList PdyChDictionary::Lookup(const std::string& utf8) const {
    return LookupCodePoints(TextToCodePoints(utf8));
}

PdyReadingList PdyChDictionary::LookupCodePoints(const std::vector<PdyCharReading>& code_points) const {
    return has_words_ ? LookupSegmented(code_points) : LookupGreedy(code_points);
}

PdyReadingList PdyChDictionary::LookupSegmented(const std::vector<PdyCharReading>& code_points) const {
    const std::size_t count = code_points.size();
    // best[i]: the least cost of the text from i on; step[i]: the length of the first piece of it.
    std::vector<uint64_t> best(count + 1, 0);
    std::vector<uint32_t> step(count + 1, 1);
    for (std::size_t i = count; i-- > 0;) {
        const PdyChEntry* entry = Entry(code_points[i].code_point);
        best[i] = (entry != nullptr ? entry->cost : kPdyNoCost) + best[i + 1];
        if (entry != nullptr && entry->words) {
            entry->words->ForEachMatch(code_points, i, [&](std::size_t length, uint16_t cost) {
                const uint64_t total = cost + best[i + length];
                if (total < best[i]) {
                    best[i] = total;
                    step[i] = static_cast<uint32_t>(length);
                }
            });
        }
    }
    PdyReadingList readings;
    readings.reserve(count);
    const auto reading_of = [this](const PdyChEntry* entry) {
        return entry != nullptr && entry->reading != nullptr ? entry->reading : &empty_reading_;
    };
    for (std::size_t pos = 0; pos < count;) {
        const std::size_t length = step[pos];
        const PdyChEntry* entry = Entry(code_points[pos].code_point);
        const PdyPhrase* phrase = length > 1 && entry != nullptr && entry->phrase_index
                                      ? entry->phrase_index->MatchOfLength(*entry->phrases, code_points, pos, length)
                                      : nullptr;
        if (const ResolvedRule* rule = RuleFor(code_points, pos, pos + length)) {
            readings.insert(readings.end(), rule->readings.begin(), rule->readings.end());
        } else if (phrase != nullptr) {
            for (const PdyCharReading& pair : *phrase) {
                readings.push_back(pair.reading != nullptr ? pair.reading : &empty_reading_);
            }
        } else if (length > 1) {
            for (std::size_t k = pos; k < pos + length; ++k) {
                readings.push_back(reading_of(Entry(code_points[k].code_point)));
            }
        } else {
            readings.push_back(reading_of(entry));
        }
        pos += length;
    }
    return readings;
}

PdyReadingList PdyChDictionary::LookupGreedy(const std::vector<PdyCharReading>& code_points) const {
    PdyReadingList readings;
    readings.reserve(code_points.size());
    const std::size_t count = code_points.size();
    std::size_t pos = 0;
    while (pos < count) {
        const PdyChEntry* entry = Entry(code_points[pos].code_point);
        const PdyPhrase* best = entry != nullptr && entry->phrase_index
                                    ? entry->phrase_index->LongestMatch(*entry->phrases, code_points, pos)
                                    : nullptr;
        if (best != nullptr) {
            for (const PdyCharReading& pair : *best) {
                readings.push_back(pair.reading != nullptr ? pair.reading : &empty_reading_);
            }
            pos += best->size();
        } else {
            readings.push_back(entry != nullptr && entry->reading != nullptr ? entry->reading : &empty_reading_);
            ++pos;
        }
    }
    return readings;
}

}  // namespace Pdy
