#include "util/pinyin/pdy_ch_dictionary.h"

#include <utf8.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>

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

}  // namespace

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

const PdyPhrase* PdyPhraseIndex::LongestMatch(const PdyPhraseList& phrases, const std::vector<PdyCharReading>& text,
                                              std::size_t pos) const {
    for (const Group& group : groups_) {
        if (group.length > text.size() - pos) {
            continue;  // the text ends before a phrase of this length would
        }
        const auto found = std::lower_bound(
            group.order.begin(), group.order.end(), pos,
            [&](uint32_t index, std::size_t at) { return CompareTail(phrases[index], text, at) < 0; });
        if (found != group.order.end() && CompareTail(phrases[*found], text, pos) == 0) {
            return &phrases[*found];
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
    }
    overflow_.clear();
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

PdyReadingList PdyChDictionary::Lookup(const std::string& utf8) const {
    return LookupCodePoints(TextToCodePoints(utf8));
}

PdyReadingList PdyChDictionary::LookupCodePoints(const std::vector<PdyCharReading>& code_points) const {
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
