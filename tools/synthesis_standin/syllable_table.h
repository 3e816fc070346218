#pragma once
// The editor's phone-id triples of sung syllables, read back to toneless pinyin. Constant; any thread.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zerlin::synthesis_standin {

using PhoneTriple = std::array<int32_t, 3>;

/// The syllable the editor sends as these ids ("shan" for 106 17 86); empty when no syllable has them.
std::string_view SyllableOfPhones(const PhoneTriple& ids);
/// The ids the editor sends for a toneless syllable; all 0 when it is not one.
PhoneTriple PhonesOfSyllable(std::string_view syllable);
/// Every syllable of the table, in the order of its ids.
const std::vector<std::string_view>& AllSyllables();

/// The syllable sung for a triple no syllable has, as the editor does for a reading it does not know.
inline constexpr std::string_view kUnknownSyllable = "la";
inline constexpr bool IsSilencePhone(int32_t id) { return id == 3 || id == 4; }

}  // namespace zerlin::synthesis_standin
