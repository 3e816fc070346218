// Start-up loading of the pinyin tables and the conversion of long lyrics.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "support/bench_run.h"
#include "util/pinyin/pdy_ch_dictionary.h"
#include "util/pinyin/pinyin.h"

namespace {

constexpr qsizetype kLyricLength = 10000;

QString Repeated(const QString& verse) {
    QString lyric;
    while (lyric.size() < kLyricLength) {
        lyric += verse;
    }
    lyric.truncate(kLyricLength);
    return lyric;
}

// The verse that bench/compare_pinyin_pro.sh also gives the npm converter.
QString VerseLyric() {
    QFile file(QStringLiteral(ZERLIN_BENCH_DATA_DIR "/pinyin_verse.txt"));
    if (!file.open(QIODevice::ReadOnly)) {
        return QString();
    }
    return Repeated(QString::fromUtf8(file.readAll()).trimmed());
}

// The built-in dictionary as a private instance, to see its entries.
std::shared_ptr<Pdy::PdyChDictionary> BuiltInDictionary(QTemporaryDir& folder) {
    auto dictionary = std::make_shared<Pdy::PdyChDictionary>();
    const QString path = folder.filePath("dict_file");
    QFile::copy(":/dict/ZhCNDictFile", path);
    dictionary->Load(path.toStdU16String());
    return dictionary;
}

void BM_LoadDictionary(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(zerlin::Pinyin::LoadDictionary());
    }
}
BENCHMARK(BM_LoadDictionary)->Unit(benchmark::kMillisecond);

void BM_LoadPhoneTables(benchmark::State& state) {
    for (auto _ : state) {
        QFile mapping(":/dict/sr_phone2tts.xml");
        QFile phone_set(":/dict/phone_set.xml");
        benchmark::DoNotOptimize(zerlin::Pinyin::LoadPhoneMapping(&mapping));
        benchmark::DoNotOptimize(zerlin::Pinyin::LoadPhoneSet(&phone_set));
    }
}
BENCHMARK(BM_LoadPhoneTables)->Unit(benchmark::kMillisecond);

// A lyric of 10,000 characters: common words, polyphones with their phrases, Latin and digits.
void BM_TextToPinyin10000Characters(benchmark::State& state) {
    zerlin::Pinyin::LoadDictionary();
    const QString lyric = VerseLyric();
    if (lyric.isEmpty()) {
        state.SkipWithError("bench/data/pinyin_verse.txt not found");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(zerlin::Pinyin::TextToPinyin(lyric));
    }
    state.SetItemsProcessed(state.iterations() * lyric.size());
}
BENCHMARK(BM_TextToPinyin10000Characters)->Unit(benchmark::kMicrosecond);

// 10,000 copies of the built-in character with the most phrases: every position searches its
// whole phrase list. Target: under 5 ms.
void BM_TextToPinyinWorstBuiltInCharacter(benchmark::State& state) {
    QTemporaryDir folder;
    const std::shared_ptr<Pdy::PdyChDictionary> dictionary = BuiltInDictionary(folder);
    char32_t worst = 0;
    std::size_t most = 0;
    for (char32_t c = 0; c < 0x10000; ++c) {
        const Pdy::PdyChEntry* entry = dictionary->Entry(c);
        if (entry->phrases && entry->phrases->size() > most) {
            most = entry->phrases->size();
            worst = c;
        }
    }
    zerlin::Pinyin::LoadDictionary();
    const QString lyric = Repeated(QString::fromUcs4(&worst, 1));
    for (auto _ : state) {
        benchmark::DoNotOptimize(zerlin::Pinyin::TextToPinyin(lyric));
    }
    state.counters["phrases"] = static_cast<double>(most);
    state.SetLabel(QString::fromUcs4(&worst, 1).toStdString());
}
BENCHMARK(BM_TextToPinyinWorstBuiltInCharacter)->Unit(benchmark::kMicrosecond);

// A crafted character with 10,130 phrases (the largest list the format's reference file has), all
// starting with the character twice and the text made of it alone: a scan would compare every
// phrase at every position. Target: under 5 ms.
void BM_LookupCrafted10130PhraseCharacter(benchmark::State& state) {
    constexpr uint32_t kCharacter = 0x4E00;
    constexpr uint32_t kReading = 7211;
    std::string bytes;
    const auto u16 = [&bytes](uint32_t value) {
        bytes.push_back(static_cast<char>(value & 0xFF));
        bytes.push_back(static_cast<char>(value >> 8));
    };
    u16(kCharacter);
    u16(kReading);
    u16(10130);
    for (uint32_t p = 0; p < 10130; ++p) {
        u16(3);
        for (uint32_t code_point : {kCharacter, kCharacter, 0x5000 + p}) {
            u16(code_point);
            u16(kReading);
        }
    }
    QTemporaryDir folder;
    const QString path = folder.filePath("crafted");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    file.close();
    Pdy::PdyChDictionary dictionary;
    dictionary.Load(path.toStdU16String());
    const std::vector<Pdy::PdyCharReading> text(kLyricLength, Pdy::PdyCharReading{kCharacter, nullptr});
    for (auto _ : state) {
        benchmark::DoNotOptimize(dictionary.LookupCodePoints(text));
    }
}
BENCHMARK(BM_LookupCrafted10130PhraseCharacter)->Unit(benchmark::kMicrosecond);

}  // namespace

ZERLIN_BENCHMARK_MAIN()
