// Save and load of the native project file, and the curve-line reader alone.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <cmath>
#include <memory>

#include "works/bean/note.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/work.h"
#include "works/project/internal/curve_line.h"
#include "works/project/project_file_manager.h"

namespace {

using zerlin::ProjectFileManager;
using zerlin::SingPattern;
using zerlin::SingTrack;
using zerlin::Work;

constexpr int kTicksPerSecondAt120 = 960;

enum class Curves { kDrawnEverywhere, kSparse };

// `tracks` singing tracks with one pattern of `seconds` at 120 BPM and `notes` notes each.
std::shared_ptr<Work> MakeWork(int tracks, int seconds, int notes, Curves curves) {
    auto work = std::make_shared<Work>();
    work->AddTempo(0, 120.0f);
    work->AddBeat(0, 4, 4);
    work->AddTone(0, QStringLiteral("-"));
    const int ticks = seconds * kTicksPerSecondAt120;
    work->set_duration(ticks);
    for (int t = 0; t < tracks; ++t) {
        auto track = std::make_shared<SingTrack>(QStringLiteral("#8E9CB6"), QStringLiteral("singer"));
        auto pattern = std::make_shared<SingPattern>(0, ticks);
        const int width = ticks / notes;
        for (int n = 0; n < notes; ++n) {
            auto note = std::make_shared<zerlin::Note>(n * width, width - 10, 48 + n % 24);
            note->set_lyric(QStringLiteral("啦"));
            note->SetPronunciation(QStringLiteral("la"));
            pattern->AddNote(note);
        }
        for (int i = 0; i <= ticks; ++i) {
            // Sparse: a short stroke every two seconds; drawn: every tick of all three curves.
            const bool drawn = curves == Curves::kDrawnEverywhere || i % 1920 < 120;
            if (!drawn) continue;
            pattern->GetCurve(0)[i] = 60.0f + std::sin(static_cast<float>(i) * 0.01f);
            pattern->GetCurve(1)[i] = 0.5f;
            pattern->GetCurve(2)[i] = 1.0f + 0.5f * std::cos(static_cast<float>(i) * 0.003f);
        }
        track->AddPattern(pattern);
        work->AddTrack(track);
    }
    return work;
}

std::shared_ptr<Work> LargeWork() { return MakeWork(8, 300, 1500, Curves::kDrawnEverywhere); }
std::shared_ptr<Work> TypicalWork() { return MakeWork(4, 180, 600, Curves::kSparse); }

void Save(benchmark::State& state, const std::shared_ptr<Work>& work) {
    QTemporaryDir dir;
    const QString path = dir.filePath("bench.zrlp3");
    for (auto _ : state) {
        benchmark::DoNotOptimize(ProjectFileManager::SaveProject(work, path));
    }
}

void Load(benchmark::State& state, const std::shared_ptr<Work>& work) {
    QTemporaryDir dir;
    const QString path = dir.filePath("bench.zrlp3");
    if (!ProjectFileManager::SaveProject(work, path)) {
        state.SkipWithError("save failed");
        return;
    }
    for (auto _ : state) {
        auto loaded = ProjectFileManager().OpenProject(path, nullptr);
        benchmark::DoNotOptimize(loaded);
    }
}

void BM_SaveLargeWork(benchmark::State& state) { Save(state, LargeWork()); }
void BM_LoadLargeWork(benchmark::State& state) { Load(state, LargeWork()); }
void BM_SaveTypicalWork(benchmark::State& state) { Save(state, TypicalWork()); }
void BM_LoadTypicalWork(benchmark::State& state) { Load(state, TypicalWork()); }

BENCHMARK(BM_SaveLargeWork)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadLargeWork)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveTypicalWork)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadTypicalWork)->Unit(benchmark::kMillisecond);

// The reader must stay one pass over curve and nodes: time grows with N, not N squared.
void BM_ReadCurveLine(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    QList<float> curve(n);
    for (int i = 0; i < n; ++i) curve[i] = i % 100 < 80 ? 60.0f : -1.0f;
    zerlin::CurveLine line;
    zerlin::WriteCurveLine(curve, 0, 0, &line);
    QList<float> target(n, -1.0f);
    for (auto _ : state) {
        zerlin::ReadCurveLine(line, 0, target);
        benchmark::ClobberMemory();
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_ReadCurveLine)->RangeMultiplier(4)->Range(1 << 12, 1 << 20)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
