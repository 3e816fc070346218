/*
 * Translates between phone-id triples and pinyin syllables through one constant table, by binary
 * search from ids and by linear scan from names.
 */
#include "synthesis_standin/syllable_table.h"

#include <algorithm>

namespace zerlin::synthesis_standin {

namespace {

struct Row {
    PhoneTriple ids;
    std::string_view syllable;
};

// Rows must ascend by ids, compared element by element, or the binary search in SyllableOfPhones
// misses entries.
constexpr Row kRows[] = {
#include "synthesis_standin/syllable_table.inc"
};

}  // namespace

std::string_view SyllableOfPhones(const PhoneTriple& ids) {
    const auto* end = std::end(kRows);
    const auto* found = std::lower_bound(std::begin(kRows), end, ids, [](const Row& row, const PhoneTriple& key) { return row.ids < key; });
    // An absent triple lands on the next larger row or the end, hence both checks.
    return found != end && found->ids == ids ? found->syllable : std::string_view();
}

// The "lo" fallback recurses at most once, since "luo" cannot take that branch again.
PhoneTriple PhonesOfSyllable(std::string_view syllable) {
    for (const Row& row : kRows) {
        if (row.syllable == syllable) return row.ids;
    }
    // "lo" sings as "luo", whose ids it shares.
    return syllable == "lo" ? PhonesOfSyllable("luo") : PhoneTriple{0, 0, 0};
}

const std::vector<std::string_view>& AllSyllables() {
    // Never destroyed: the warm-up thread walks it and may outlive static destruction.
    static const std::vector<std::string_view>& all = *[] {
        auto* names = new std::vector<std::string_view>;
        for (const Row& row : kRows) names->push_back(row.syllable);
        return names;
    }();
    return all;
}

}  // namespace zerlin::synthesis_standin
