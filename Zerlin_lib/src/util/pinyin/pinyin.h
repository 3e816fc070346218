#pragma once
// Lyrics to pinyin and phones: the process-wide pinyin dictionary, phone-id table and
// phone-mapping table, their loaders and their lookups.
//
// The phone tables are loaded at start-up and the dictionary once an editing window opens, each on a
// pool thread (util/pinyin/pinyin_preload.h), while the GUI and
// rendering threads may already look things up. Each loader fills a private table and publishes it
// whole, so every lookup, from any thread, answers from either the empty or the complete table.
// Before the phone tables are published their lookups give phone ids 0; a text conversion asked
// for before the dictionary is published loads it (or waits for the load under way) first.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class QIODevice;
class QString;

namespace zerlin::Pinyin {

/// Initial, nucleus and coda phone names of a syllable ("zhu", "u_h", "ng_h").
using PhoneNames = std::array<std::string, 3>;
/// Ids of the three phones in the synthesis service's phone set; 0 for an unknown name.
using PhoneIds = std::array<int32_t, 3>;

/// Builds the dictionary from the built-in ":/dict/ZhCNDictFile" and its word list
/// ":/dict/ZhCNWordFile", copied to a temporary folder first because the reader works on file
/// paths. False only when no temporary folder can be made;
/// the dictionary is then empty.
bool LoadDictionary();
/// Loads the dictionary unless it is loaded already (or waits for a load under way).
void WarmDictionary();

/// Reads a phone-set XML device (unopened) into the phone-id table; the first id of a name wins.
/// False when the device cannot be opened (logged) or does not parse; the table is then unchanged.
bool LoadPhoneSet(QIODevice* device);

/// Reads a phone-mapping XML device (unopened) into the phone-mapping table; the first item of a
/// syllable (its tone-1 item) wins. Failures as for LoadPhoneSet.
bool LoadPhoneMapping(QIODevice* device);

/// One toneless syllable per code point of the text ("行业" gives "hang", "ye"); an empty string
/// where a character has no reading (Latin letters, digits, punctuation, unknown characters).
/// Loads the dictionary first when none is loaded yet, so it may block for a load.
std::vector<std::string> TextToPinyin(const QString& text);

/// The first syllable of TextToPinyin(text); the whole text is looked up, so a phrase starting at
/// the first character decides it. Empty for an empty text.
std::string GetFirstPinyin(const QString& text);

/// True for a toneless Mandarin syllable of the inventory, lower case with "v" for ü ("ni", "lv").
/// Needs no loaded table.
bool IsSyllable(std::string_view toneless);

/// Phone names of a toneless syllable ("ba"); three empty names when it is unknown.
PhoneNames GetPhoneNames(const std::string& syllable);

PhoneIds PhoneNamesToIds(std::string first, std::string second, std::string third);

/// Phone ids of a toneless syllable; a first id of 0 means the syllable is unknown.
PhoneIds GetPhonesOfPinyin(const QString& syllable);

/// Phone ids of the dictionary reading of the lyric's first character.
PhoneIds GetPhonesOfText(const QString& text);

}  // namespace zerlin::Pinyin
