#pragma once
// The syllable inventory: every syllable spelling with its tone digit that the pinyin dictionary can
// name, indexed by its phonetic symbol code. Constant from before main() on; any thread may read it.
#include <array>

namespace Pdy {

/// One slot of the inventory: a reference to a constant, NUL-terminated ASCII text ("zhong1") or to
/// nothing. Readings elsewhere are pointers to slots, never copies of the text.
class PhoneticSymbol {
public:
    constexpr PhoneticSymbol() = default;
    constexpr explicit PhoneticSymbol(const char* text) : text_(text) {}

    /// Lower-case letters followed by the tone digit, or nullptr for a slot without text.
    constexpr const char* Text() const { return text_; }
    constexpr bool HasText() const { return text_ != nullptr; }

private:
    const char* text_ = nullptr;
};

inline constexpr int kPhoneticSymbolCount = 8000;

/// Codes 0-5011 are Cantonese (Jyutping, tones 1-7), 5012-7485 Mandarin (Hanyu Pinyin with "v"
/// for u-umlaut, tones 1-6); codes 7486-7999 hold no text.
extern const std::array<PhoneticSymbol, kPhoneticSymbolCount> PhoneticSymbolTable;

/// The slot of a code, or nullptr for a code outside 0-7999.
const PhoneticSymbol* PhoneticSymbolOf(int code);

}  // namespace Pdy
