#include "util/pinyin/pinyin.h"

#include <gflags/gflags.h>
#include <glog/logging.h>

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileDevice>
#include <QIODevice>
#include <QString>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>

#include "util/pinyin/internal/published_table.h"
#include "util/pinyin/pdy_ch_dictionary.h"

// Data-path flags of the pinyin module. Nothing parses command-line flags and the loaders always
// read the built-in resources, so these only document where the data files live in the source tree.
DEFINE_string(id_file_path, "src/resources/dict/phone_set.xml", "Pinyin phone id");
DEFINE_string(phone_file_path, "src/resources/dict/sr_phone2tts.xml", "Pinyin phone mapping");
DEFINE_string(pinyin_file_path, "src/resources/dict/ZhCNDictFile", "Pinyin dict data");

namespace zerlin::Pinyin {
namespace {

using PhoneIdTable = std::map<std::string, int32_t>;
using PhoneMappingTable = std::map<std::string, PhoneNames>;

constexpr char kDictionaryResource[] = ":/dict/ZhCNDictFile";
constexpr char kDictionaryFileName[] = "dict_file";
constexpr char kWordResource[] = ":/dict/ZhCNWordFile";
constexpr char kWordFileName[] = "word_file";

// Constant-initialised, so they exist before any loader or lookup can run and outlive every
// dynamically initialised object (the global thread pool included).
constinit PublishedTable<Pdy::PdyChDictionary> g_dictionary;
constinit PublishedTable<PhoneIdTable> g_phone_ids;
constinit PublishedTable<PhoneMappingTable> g_phone_mapping;
// Serialises loaders, so one that extends a table never drops what another added meanwhile.
constinit std::mutex g_loader_mutex;

bool ReadXmlDocument(QIODevice* device, QDomDocument& document) {
    if (device == nullptr || !device->open(QIODevice::ReadOnly)) {
        const auto* file = qobject_cast<const QFileDevice*>(device);
        LOG(ERROR) << "Open " << (file != nullptr ? file->fileName().toStdString() : std::string()) << " fail";
        return false;
    }
    const bool parsed = static_cast<bool>(document.setContent(device));
    device->close();
    return parsed;
}

// Decimal id with the standard string-to-int rules (leading white space, stops at the first
// other character); nothing for text that is not a number or does not fit 32 bits.
std::optional<int32_t> ParsePhoneId(const std::string& text) {
    try {
        return std::stoi(text);
    } catch (const std::invalid_argument&) {
    } catch (const std::out_of_range&) {
    }
    return std::nullopt;
}

std::string MappingKey(const std::string& to) {
    const std::size_t last_space = to.rfind(' ');
    std::string key = last_space == std::string::npos ? to : to.substr(0, last_space);
    std::erase(key, ' ');
    return key;
}

PhoneNames MappingNames(const std::string& from) {
    const std::size_t first_space = from.find(' ');
    if (first_space == std::string::npos) {
        return {from, std::string(), std::string()};
    }
    const std::size_t last_space = from.rfind(' ');
    return {from.substr(0, first_space), from.substr(first_space + 1, last_space - first_space - 1),
            from.substr(last_space + 1)};
}

template <typename Table>
std::shared_ptr<Table> PrivateCopy(const PublishedTable<Table>& published) {
    const std::shared_ptr<const Table> current = published.Get();
    return current ? std::make_shared<Table>(*current) : std::make_shared<Table>();
}

enum class FirstChild { kRead, kSkip };

// Extends a private copy of the published table with every element child of the document's root,
// then publishes the copy whole. A device that cannot be read leaves the table as it was.
template <typename Table, typename AddElement>
bool LoadXmlTable(QIODevice* device, PublishedTable<Table>& published, FirstChild first_child, AddElement add) {
    std::lock_guard<std::mutex> loading(g_loader_mutex);
    QDomDocument document;
    if (!ReadXmlDocument(device, document)) {
        return false;
    }
    std::shared_ptr<Table> table = PrivateCopy(published);
    QDomNode node = document.documentElement().firstChild();
    if (first_child == FirstChild::kSkip) {
        node = node.nextSibling();
    }
    for (; !node.isNull(); node = node.nextSibling()) {
        if (node.isElement()) {
            add(node.toElement(), *table);
        }
    }
    published.Publish(std::move(table));
    return true;
}

// Caller holds g_loader_mutex.
bool LoadDictionaryLocked() {
    auto dictionary = std::make_shared<Pdy::PdyChDictionary>();
    QTemporaryDir folder;
    if (!folder.isValid()) {
        LOG(ERROR) << "Create temp dir failed";
        g_dictionary.Publish(std::move(dictionary));
        return false;
    }
    // The reader works on a file path, so the resource is copied out first. A failed copy leaves
    // no file behind and so an empty dictionary.
    const QString path = QDir::toNativeSeparators(folder.path() + QDir::separator() + kDictionaryFileName);
    QFile::copy(kDictionaryResource, path);
    dictionary->Load(path.toStdU16String());
    // The word list lets a lookup segment a line instead of matching phrases greedily.
    const QString words = QDir::toNativeSeparators(folder.path() + QDir::separator() + kWordFileName);
    if (QFile::copy(kWordResource, words)) {
        dictionary->LoadWords(words.toStdU16String());
    }
    g_dictionary.Publish(std::move(dictionary));
    return true;
}

// Imports may convert lyrics before the start-up preload has reached the dictionary; answering
// them from no dictionary would write empty pronunciations over good ones. So the first
// conversion loads it, or waits on the loader mutex for a load already under way.
std::shared_ptr<const Pdy::PdyChDictionary> LoadedDictionary() {
    if (std::shared_ptr<const Pdy::PdyChDictionary> dictionary = g_dictionary.Get()) {
        return dictionary;
    }
    std::lock_guard<std::mutex> loading(g_loader_mutex);
    if (std::shared_ptr<const Pdy::PdyChDictionary> dictionary = g_dictionary.Get()) {
        return dictionary;  // published while this thread waited
    }
    LoadDictionaryLocked();
    return g_dictionary.Get();
}

}  // namespace

bool LoadDictionary() {
    std::lock_guard<std::mutex> loading(g_loader_mutex);
    return LoadDictionaryLocked();
}

void WarmDictionary() { LoadedDictionary(); }

bool LoadPhoneSet(QIODevice* device) {
    // The first child describes the syllable structure, not a phone.
    return LoadXmlTable(device, g_phone_ids, FirstChild::kSkip, [](const QDomElement& element, PhoneIdTable& table) {
        const std::string name = element.attribute("name").toStdString();
        const std::string id_text = element.attribute("id").toStdString();
        const std::optional<int32_t> id = ParsePhoneId(id_text);
        if (!id) {
            LOG(WARNING) << "Skip phone \"" << name << "\" with bad id \"" << id_text << "\"";
            return;
        }
        table.emplace(name, *id);  // keeps the first id of a name
    });
}

bool LoadPhoneMapping(QIODevice* device) {
    return LoadXmlTable(device, g_phone_mapping, FirstChild::kRead,
                        [](const QDomElement& element, PhoneMappingTable& table) {
                            const std::string to = element.attribute("to").toStdString();
                            const std::string from = element.attribute("from").toStdString();
                            // keeps the first (tone-1) item of a key
                            table.emplace(MappingKey(to), MappingNames(from));
                        });
}

std::vector<std::string> TextToPinyin(const QString& text) {
    const std::vector<Pdy::PdyCharReading> code_points = Pdy::TextToCodePoints(text.toStdString());
    std::vector<std::string> syllables(code_points.size());
    if (code_points.empty()) {
        return syllables;
    }
    const std::shared_ptr<const Pdy::PdyChDictionary> dictionary = LoadedDictionary();
    const Pdy::PdyReadingList readings = dictionary->LookupCodePoints(code_points);
    for (std::size_t i = 0; i < readings.size(); ++i) {
        if (const char* reading = readings[i]->Text(); reading != nullptr) {
            const std::string_view with_tone(reading);
            syllables[i].assign(with_tone.substr(0, with_tone.size() - 1));  // drop the tone digit
        }
    }
    return syllables;
}

std::string GetFirstPinyin(const QString& text) {
    if (text.isEmpty()) {
        return std::string();
    }
    std::vector<std::string> syllables = TextToPinyin(text);
    return syllables.empty() ? std::string() : std::move(syllables.front());
}

bool IsSyllable(std::string_view toneless) {
    static const std::unordered_set<std::string_view> syllables = [] {
        std::unordered_set<std::string_view> all;
        constexpr int kFirstMandarinCode = 5012;  // the codes before it are Cantonese
        for (int code = kFirstMandarinCode; code < Pdy::kPhoneticSymbolCount; ++code) {
            const char* text = Pdy::PhoneticSymbolTable[static_cast<size_t>(code)].Text();
            if (text == nullptr) {
                continue;
            }
            // Letters then one tone digit; "shen2me5" and the like are no single syllable.
            const std::string_view spelled(text);
            if (spelled.find_first_of("0123456789") == spelled.size() - 1) {
                all.insert(spelled.substr(0, spelled.size() - 1));
            }
        }
        return all;
    }();
    return !toneless.empty() && syllables.count(toneless) > 0;
}

PhoneNames GetPhoneNames(const std::string& syllable) {
    const std::shared_ptr<const PhoneMappingTable> table = g_phone_mapping.Get();
    if (table) {
        if (const auto found = table->find(syllable); found != table->end()) {
            return found->second;
        }
    }
    return PhoneNames();
}

PhoneIds PhoneNamesToIds(std::string first, std::string second, std::string third) {
    PhoneIds ids{0, 0, 0};
    const std::shared_ptr<const PhoneIdTable> table = g_phone_ids.Get();
    if (!table) {
        return ids;
    }
    const std::string* names[] = {&first, &second, &third};
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (const auto found = table->find(*names[i]); found != table->end()) {
            ids[i] = found->second;
        }
    }
    return ids;
}

PhoneIds GetPhonesOfPinyin(const QString& syllable) {
    PhoneNames names = GetPhoneNames(syllable.toStdString());
    return PhoneNamesToIds(std::move(names[0]), std::move(names[1]), std::move(names[2]));
}

PhoneIds GetPhonesOfText(const QString& text) {
    PhoneNames names = GetPhoneNames(GetFirstPinyin(text));
    return PhoneNamesToIds(std::move(names[0]), std::move(names[1]), std::move(names[2]));
}

}  // namespace zerlin::Pinyin
