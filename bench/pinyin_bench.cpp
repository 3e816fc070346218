// Start-up loading of the pinyin tables and the conversion of a long lyric.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QString>

#include "util/pinyin/pinyin.h"

namespace {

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
    const QString verse = QStringLiteral("银行行业的中国人一下不是你好la我们唱歌12长大了重新开始");
    QString lyric;
    while (lyric.size() < 10000) {
        lyric += verse;
    }
    lyric.truncate(10000);
    for (auto _ : state) {
        benchmark::DoNotOptimize(zerlin::Pinyin::TextToPinyin(lyric));
    }
    state.SetItemsProcessed(state.iterations() * lyric.size());
}
BENCHMARK(BM_TextToPinyin10000Characters)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
