#pragma once
// The pinyin dictionary: a default reading per character plus phrase readings for the characters
// whose pronunciation changes with the one or two characters that follow them.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "util/pinyin/phonetic_symbol_table.h"

namespace Pdy {

/// One character with its reading; reading is nullptr where none is set.
struct PdyCharReading {
    uint32_t code_point = 0;
    const PhoneticSymbol* reading = nullptr;
};

/// A phrase starts with the character it is stored under; the rest must follow it in the text.
using PdyPhrase = std::vector<PdyCharReading>;
using PdyPhraseList = std::vector<PdyPhrase>;

/// Finds the longest phrase of a list that matches a text, the first in list order among equal
/// lengths, without scanning the list: phrases are grouped by length, longest group first, and each
/// group is sorted by the code points after the first (ties keep list order), so every length costs
/// one binary search. A character may carry thousands of phrases.
class PdyPhraseIndex {
public:
    explicit PdyPhraseIndex(const PdyPhraseList& phrases);

    /// The phrase of `phrases` (the list the index was built from) that the text matches from
    /// `pos`, or nullptr. The phrase's first element is not compared: it stands for text[pos].
    const PdyPhrase* LongestMatch(const PdyPhraseList& phrases, const std::vector<PdyCharReading>& text,
                                  std::size_t pos) const;

    /// The first phrase of exactly `length` elements that the text matches from `pos`, or nullptr.
    const PdyPhrase* MatchOfLength(const PdyPhraseList& phrases, const std::vector<PdyCharReading>& text,
                                   std::size_t pos, std::size_t length) const;

private:
    struct Group {
        std::size_t length = 0;
        std::vector<uint32_t> order;  // positions in the phrase list
    };
    static const PdyPhrase* FindInGroup(const Group& group, const PdyPhraseList& phrases,
                                        const std::vector<PdyCharReading>& text, std::size_t pos);
    std::vector<Group> groups_;
};

/// The words of the word list that start with one character, for segmenting a text: grouped by
/// length, each group's tails (the code points after the first) sorted, so each length costs one
/// binary search.
class PdyWordIndex {
public:
    struct Word {
        std::vector<uint32_t> tail;
        uint16_t cost = 0;
    };
    explicit PdyWordIndex(std::vector<Word> words);

    /// Calls found(length, cost) for every word the text holds from `pos`.
    template <typename Found>
    void ForEachMatch(const std::vector<PdyCharReading>& text, std::size_t pos, Found found) const {
        for (const Group& group : groups_) {
            if (group.length > text.size() - pos) {
                continue;
            }
            const std::size_t index = Find(group, text, pos);
            if (index != kNone) {
                found(group.length, group.costs[index]);
            }
        }
    }

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    struct Group {
        std::size_t length = 0;
        std::vector<uint32_t> tails;  // (length - 1) code points per word, words in order
        std::vector<uint16_t> costs;
    };
    static std::size_t Find(const Group& group, const std::vector<PdyCharReading>& text, std::size_t pos);
    std::vector<Group> groups_;
};

/// Cost of a character or word the word list does not name.
inline constexpr uint16_t kPdyNoCost = 0xFFFF;

/// Everything the dictionary knows about one character. Phrases keep the file's order; the index
/// is built from them whenever they are set.
struct PdyChEntry {
    uint32_t code_point = 0;
    const PhoneticSymbol* reading = nullptr;
    std::unique_ptr<PdyPhraseList> phrases;
    std::unique_ptr<const PdyPhraseIndex> phrase_index;
    /// From the word list: the character's own cost and the words that start with it.
    uint16_t cost = kPdyNoCost;
    std::unique_ptr<const PdyWordIndex> words;
};

/// One reading per code point of the looked-up text, each a slot of PhoneticSymbolTable or the
/// dictionary's own empty slot.
using PdyReadingList = std::vector<const PhoneticSymbol*>;

/// Decodes UTF-8 into one element per code point, readings unset. Malformed UTF-8 throws utfcpp's
/// errors (utf8::invalid_utf8, utf8::not_enough_room, utf8::invalid_code_point). The
/// noncharacters U+FFFE and U+FFFF decode like any other code point (utfcpp 3 accepts them), so a
/// lyric holding them gets empty readings there instead of an exception.
std::vector<PdyCharReading> TextToCodePoints(const std::string& utf8);

/// The dictionary read from the binary dictionary file. Characters of the Basic Multilingual Plane
/// are indexed directly; others go through an ordered map. Load() is for the thread that owns a
/// fresh instance; once loaded and shared, the lookups may run on any number of threads.
/// About 1.5 MB: allocate it on the heap (std::make_shared).
class PdyChDictionary {
public:
    PdyChDictionary();
    PdyChDictionary(const PdyChDictionary&) = delete;
    PdyChDictionary& operator=(const PdyChDictionary&) = delete;

    /// Resets the dictionary and reads the file at path. −1 when the file cannot be opened, else 0,
    /// also when reading stopped at a corrupt record (reported on standard error).
    int Load(const std::u16string& path);

    /// Reads the word list at path (after Load, which drops it): from then on a lookup segments
    /// the text. −1 when the file cannot be opened, else 0 (a cut last entry is left out).
    int LoadWords(const std::u16string& path);
    bool HasWords() const { return has_words_; }

    /// Readings of UTF-8 text, one per code point. With a word list the text is cut into the words
    /// and characters of least total cost (the most likely reading), each word read through the
    /// phrase that spells it, and a few readings that hang on the words around are set by rule;
    /// without one, phrases are matched greedily, longest first.
    PdyReadingList Lookup(const std::string& utf8) const;
    PdyReadingList LookupCodePoints(const std::vector<PdyCharReading>& code_points) const;

    /// The entry of a character, or nullptr for one above U+FFFF that no record named.
    const PdyChEntry* Entry(uint32_t code_point) const;

private:
    static constexpr std::size_t kDirectEntryCount = 0x10000;

    void Reset();
    PdyReadingList LookupGreedy(const std::vector<PdyCharReading>& code_points) const;
    PdyReadingList LookupSegmented(const std::vector<PdyCharReading>& code_points) const;
    int ReadRecords(const std::u16string& path);
    PdyChEntry& EntryForRecord(uint32_t code_point);

    std::array<PdyChEntry, kDirectEntryCount> entries_;
    std::map<int32_t, PdyChEntry> overflow_;
    PhoneticSymbol empty_reading_;
    bool has_words_ = false;
};

}  // namespace Pdy
