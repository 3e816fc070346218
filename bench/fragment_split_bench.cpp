// Every edit of a singing pattern quantises it and splits it again on the rendering thread before
// anything can be sent, so a whole song's pattern must stay well under a frame of editing latency.
#include <benchmark/benchmark.h>

#include <QFile>

#include "ai/engine/score_util.h"
#include "ai/engine/split_util.h"
#include "support/bench_run.h"
#include "util/pinyin/pinyin.h"
#include "works/bean/curve_container.h"
#include "works/bean/note.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/work.h"

namespace {

constexpr int kTicksPerSecond = 960;  // 120 beats per minute
constexpr int kSongSeconds = 180;

std::shared_ptr<zerlin::Work> MakeWork() {
    auto work = std::make_shared<zerlin::Work>();
    work->AddTempo(0, 120.0F);
    work->AddBeat(0, 4, 4);
    work->AddTone(0, QStringLiteral("C大调"));
    return work;
}

// Phrases of eight notes of a quarter second with a slur and a breath, then a rest of a second
// or half a second, for three minutes; pitch and volume edited all along.
std::shared_ptr<zerlin::SingPattern> MakeSong() {
    const int length = kSongSeconds * kTicksPerSecond;
    auto pattern = std::make_shared<zerlin::SingPattern>(0, length);
    const QString lyrics[] = {QStringLiteral("你"), QStringLiteral("好"), QStringLiteral("ni"), QStringLiteral("-")};
    int tick = kTicksPerSecond / 2;
    int phrase = 0;
    while (tick + 8 * 240 < length) {
        for (int i = 0; i < 8; ++i) {
            auto note = std::make_shared<zerlin::Note>(tick, 240, 55 + (i * 3) % 12);
            note->set_lyric(i == 0 ? lyrics[0] : lyrics[(i + phrase) % 4]);
            note->set_state(zerlin::Note::kStateValid);
            if (i == 0) {
                note->set_sp_len(300);
            }
            pattern->AddNote(note);
            tick += 240;
        }
        tick += phrase % 2 == 0 ? kTicksPerSecond : kTicksPerSecond / 2;
        ++phrase;
    }
    for (const int id : {zerlin::CurveContainer::kPitchCurve, zerlin::CurveContainer::kVolumeCurve}) {
        QList<float>& curve = pattern->GetCurve(id);
        for (qsizetype i = 0; i < curve.size(); ++i) {
            curve[i] = 60.0F + static_cast<float>(i % 97) / 97.0F;
        }
    }
    return pattern;
}

void LoadPhoneTables() {
    static const bool loaded = [] {
        QFile mapping(":/dict/sr_phone2tts.xml");
        QFile phone_set(":/dict/phone_set.xml");
        return zerlin::Pinyin::LoadPhoneMapping(&mapping) && zerlin::Pinyin::LoadPhoneSet(&phone_set) &&
               zerlin::Pinyin::LoadDictionary();
    }();
    benchmark::DoNotOptimize(loaded);
}

void BM_QuantifyScore(benchmark::State& state) {
    const auto work = MakeWork();
    const auto pattern = MakeSong();
    for (auto _ : state) {
        benchmark::DoNotOptimize(zerlin::QuantifyScore(work, pattern));
    }
}
BENCHMARK(BM_QuantifyScore)->Unit(benchmark::kMillisecond);

void BM_BuildAndSplitFragments(benchmark::State& state) {
    LoadPhoneTables();
    const auto score = zerlin::QuantifyScore(MakeWork(), MakeSong());
    for (auto _ : state) {
        benchmark::DoNotOptimize(zerlin::SplitFragments(score, zerlin::QuantifiedScore::BuildFragments(score)));
    }
}
BENCHMARK(BM_BuildAndSplitFragments)->Unit(benchmark::kMillisecond);

void BM_QuantifyAndSplit(benchmark::State& state) {
    LoadPhoneTables();
    const auto work = MakeWork();
    const auto pattern = MakeSong();
    for (auto _ : state) {
        const auto score = zerlin::QuantifyScore(work, pattern);
        benchmark::DoNotOptimize(zerlin::SplitFragments(score, zerlin::QuantifiedScore::BuildFragments(score)));
    }
}
BENCHMARK(BM_QuantifyAndSplit)->Unit(benchmark::kMillisecond);

}  // namespace

ZERLIN_BENCHMARK_MAIN()
