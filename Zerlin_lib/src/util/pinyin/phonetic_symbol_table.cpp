#include "util/pinyin/phonetic_symbol_table.h"

#include <string_view>

namespace Pdy {
namespace {

// The dictionary file stores readings as codes into this table, so the order of both lists and the
// exceptions below must never change.
constexpr std::string_view kJyutpingBases[] = {
#include "util/pinyin/internal/jyutping_bases.inc"
};
constexpr std::string_view kMandarinBases[] = {
#include "util/pinyin/internal/mandarin_bases.inc"
};

constexpr int kTextSlotCount = 7486;
constexpr int kTextWidth = 9;  // the longest text, "shen2me5", and its NUL

struct TextStore {
    char chars[kTextSlotCount * kTextWidth]{};
};

constexpr void PutText(TextStore& store, int& code, std::string_view base, char tone) {
    char* out = store.chars + code * kTextWidth;
    for (char c : base) {
        *out++ = c;
    }
    *out = tone;
    ++code;
}

constexpr TextStore BuildTexts() {
    TextStore store;
    int code = 0;
    for (std::string_view base : kJyutpingBases) {
        for (char tone = '1'; tone <= '7'; ++tone) {
            PutText(store, code, base, tone);
        }
    }
    for (std::string_view base : kMandarinBases) {
        if (base == "r") {
            PutText(store, code, base, '5');  // "r" only exists as the neutral-tone suffix
            continue;
        }
        for (char tone = '1'; tone <= '6'; ++tone) {
            PutText(store, code, base, tone);
            if (base == "shen" && tone == '1') {
                PutText(store, code, "shen2me", '5');  // the one two-syllable text
            }
        }
    }
    if (code != kTextSlotCount) {
        throw "syllable lists do not fill the table";  // stops the build, never runs
    }
    return store;
}

constexpr TextStore kTexts = BuildTexts();

constexpr std::array<PhoneticSymbol, kPhoneticSymbolCount> BuildTable() {
    std::array<PhoneticSymbol, kPhoneticSymbolCount> table{};
    for (int code = 0; code < kTextSlotCount; ++code) {
        table[code] = PhoneticSymbol(kTexts.chars + code * kTextWidth);
    }
    return table;
}

}  // namespace

// Constant-initialised: complete before any dynamic initialiser or thread can read it.
constinit const std::array<PhoneticSymbol, kPhoneticSymbolCount> PhoneticSymbolTable = BuildTable();

const PhoneticSymbol* PhoneticSymbolOf(int code) {
    if (code < 0 || code >= kPhoneticSymbolCount) {
        return nullptr;
    }
    return &PhoneticSymbolTable[code];
}

}  // namespace Pdy
