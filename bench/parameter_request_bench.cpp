// A parameter request after an edit of a three-minute pattern: everything the handler does on the
// provider thread (split, merge with the old fragments, ids, cache, queueing, sorting) against the
// quantise-and-split time of the same pattern, the part no handler can avoid.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>

#include "ai/engine/quantified_score.h"
#include "ai/engine/score_util.h"
#include "ai/engine/split_util.h"
#include "center/user_work_center.h"
#include "models/rendering/singing_queue.h"
#include "models/rendering/wr_pattern_rendering_handler.h"
#include "models/rendering/wr_shared_state.h"
#include "support/bench_run.h"
#include "util/pinyin/pinyin.h"
#include "works/bean/ai_singer.h"
#include "works/bean/curve_container.h"
#include "works/bean/note.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/singer_list.h"
#include "works/bean/work.h"

namespace {

constexpr int kTicksPerSecond = 960;  // 120 beats per minute
constexpr int kSongSeconds = 180;
const QString kSinger = QStringLiteral("bench-singer");

// Phrases of eight quarter-second notes, then a rest of a second or half a second, for three
// minutes: about 30 fragments.
struct Song {
    std::shared_ptr<zerlin::Work> work = std::make_shared<zerlin::Work>();
    std::shared_ptr<zerlin::SingPattern> pattern =
        std::make_shared<zerlin::SingPattern>(0, kSongSeconds * kTicksPerSecond);

    Song() {
        work->AddTempo(0, 120.0F);
        work->AddBeat(0, 4, 4);
        work->AddTone(0, QStringLiteral("C大调"));
        auto track = std::make_shared<zerlin::SingTrack>(QStringLiteral("#336699"), kSinger);
        work->AddTrack(track);
        track->AddPattern(pattern);
        const int length = kSongSeconds * kTicksPerSecond;
        int tick = kTicksPerSecond / 2;
        for (int phrase = 0; tick + 8 * 240 < length; ++phrase) {
            for (int i = 0; i < 8; ++i) {
                auto note = std::make_shared<zerlin::Note>(tick, 240, 55 + (i * 3) % 12);
                note->set_lyric(QStringLiteral("la"));
                note->set_state(zerlin::Note::kStateValid);
                pattern->AddNote(note);
                tick += 240;
            }
            tick += phrase % 2 == 0 ? kTicksPerSecond : kTicksPerSecond / 2;
        }
        QList<float>& pitch = pattern->GetCurve(zerlin::CurveContainer::kPitchCurve);
        for (qsizetype i = 0; i < pitch.size(); ++i) {
            pitch[i] = 60.0F + static_cast<float>(i % 97) / 97.0F;
        }
    }
};

void Prepare() {
    static const bool ready = [] {
        QFile mapping(":/dict/sr_phone2tts.xml");
        QFile phone_set(":/dict/phone_set.xml");
        auto singer = std::make_shared<zerlin::AISinger>();
        singer->set_id(kSinger);
        singer->set_font(QStringLiteral("voice"));
        zerlin::SingerList::GetInstance()->Append(singer);
        return zerlin::Pinyin::LoadPhoneMapping(&mapping) && zerlin::Pinyin::LoadPhoneSet(&phone_set) &&
               zerlin::Pinyin::LoadDictionary();
    }();
    benchmark::DoNotOptimize(ready);
}

void BM_QuantiseAndSplitOfA3MinutePattern(benchmark::State& state) {
    Prepare();
    Song song;
    qsizetype fragments = 0;
    for (auto _ : state) {
        const auto score = zerlin::QuantifyScore(song.work, song.pattern);
        fragments = zerlin::SplitFragments(score, zerlin::QuantifiedScore::BuildFragments(score)).size();
        benchmark::DoNotOptimize(fragments);
    }
    state.counters["fragments"] = static_cast<double>(fragments);
}
BENCHMARK(BM_QuantiseAndSplitOfA3MinutePattern)->Unit(benchmark::kMillisecond);

// From the handler's start to its last reply (reply 1), the pattern waiting each time and its
// previous fragments in the map, so the merge finds their twins as after a small edit.
void BM_ParameterRequestOfA3MinutePattern(benchmark::State& state) {
    Prepare();
    Song song;
    zerlin::UserWorkCenter::GetInstance()->SetCurrentWork(1, song.work);
    auto shared = std::make_shared<zerlin::WRSharedState>();
    zerlin::WRParameterHandler handler;
    const zerlin::WRParams params;
    zerlin::WRSharedState& s = *shared;
    for (auto _ : state) {
        state.PauseTiming();
        zerlin::SingingQueue::GetInstance()->Mark(song.pattern);
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            s.waiting.clear();
        }
        state.ResumeTiming();
        handler.handle(s, params);
    }
    state.counters["fragments"] = static_cast<double>(s.fragments.value(song.pattern->pattern_id()).size());
    zerlin::UserWorkCenter::GetInstance()->SetCurrentWork(-1, nullptr);
}
BENCHMARK(BM_ParameterRequestOfA3MinutePattern)->Unit(benchmark::kMillisecond);

// The pair, run in turns with the ratio printed last (support/bench_run.h).
[[maybe_unused]] const bool kPairs = bench::Pair("parameter request against quantise and split",
                                                 "BM_ParameterRequestOfA3MinutePattern",
                                                 "BM_QuantiseAndSplitOfA3MinutePattern");

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // As in the running program, where start-up switches the default category's lines off.
    QLoggingCategory::defaultCategory()->setEnabled(QtDebugMsg, false);
    return bench::RunBenchmarks(argc, argv);
}
