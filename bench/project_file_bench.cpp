// Save and load of the native project file, and the curve-line reader alone. The open of the
// large drawn work (78.5 MB) is paired with its floor, a heap protobuf parse of the same file (the
// model and every track message, node messages and all); "ratio R" last is ours over the floor
// (target: at most 1).
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "support/bench_run.h"
#include "support/song_work.h"
#include "works/bean/tempo.h"
#include "works/bean/work.h"
#include "works/project/internal/curve_line.h"
#include "works/project/project_file_manager.h"
#include "zerlin_model.pb.h"

namespace {

using zerlin::ProjectFileManager;
using zerlin::Work;

// Drawn: every tick of all three curves; sparse: a short stroke every two seconds.
std::shared_ptr<Work> LargeWork() { return bench::MakeSongWork(8, 300, 1500, [](int) { return true; }); }
std::shared_ptr<Work> TypicalWork() {
    return bench::MakeSongWork(4, 180, 600, [](int tick) { return tick % 1920 < 120; });
}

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

// The large drawn work saved once for the pair below.
struct LargeFile {
    QTemporaryDir dir;
    QString path = dir.filePath("large.zrlp3");
    bool saved = ProjectFileManager::SaveProject(LargeWork(), path);
};

const LargeFile& TheLargeFile() {
    static const LargeFile file;
    return file;
}

// Times `open` alone: what it built is freed outside the timing, on both sides.
template <typename Open>
void TimeOpen(benchmark::State& state, Open open) {
    if (!TheLargeFile().saved) {
        state.SkipWithError("save failed");
        return;
    }
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto built = open(TheLargeFile().path);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!built) {
            state.SkipWithError("the file did not open");
            return;
        }
    }
}

void BM_OpenLargeWork(benchmark::State& state) {
    TimeOpen(state, [](const QString& path) { return ProjectFileManager().OpenProject(path, nullptr); });
}

// The floor: the file read whole and parsed by protobuf on the heap, the model and then every
// track entry's message.
struct HeapParse {
    zerlin::proto::AppModel model;
    std::vector<std::unique_ptr<zerlin::proto::SingingTrack>> tracks;
};

void BM_ParseLargeWorkOnTheHeap(benchmark::State& state) {
    TimeOpen(state, [](const QString& path) {
        std::unique_ptr<HeapParse> parsed;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            return parsed;
        }
        const QByteArray bytes = file.readAll();
        parsed = std::make_unique<HeapParse>();
        if (!parsed->model.ParseFromArray(bytes.constData(), static_cast<int>(bytes.size()))) {
            parsed.reset();
            return parsed;
        }
        for (const auto& entry : parsed->model.track_list()) {
            parsed->tracks.push_back(std::make_unique<zerlin::proto::SingingTrack>());
            if (!entry.UnpackTo(parsed->tracks.back().get())) {
                parsed.reset();
                return parsed;
            }
        }
        return parsed;
    });
}

BENCHMARK(BM_OpenLargeWork)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseLargeWorkOnTheHeap)->UseManualTime()->Unit(benchmark::kMillisecond);
const bool kOpenPair = bench::Pair("open of the 78.5 MB drawn work against a heap parse", "BM_OpenLargeWork",
                                   "BM_ParseLargeWorkOnTheHeap", bench::PairClock::real);

// 100,000 tempo points (884 KB) once took 362 s to open: each point was added with a scan and a
// full sort. The target is well under a second, and time growing with N, not N squared.
void BM_LoadTempoPoints(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    auto work = std::make_shared<Work>();
    work->AddBeat(0, 4, 4);
    work->AddTone(0, QStringLiteral("-"));
    QList<std::shared_ptr<zerlin::Tempo>> tempos;
    for (int i = 0; i < n; ++i) {
        tempos.append(std::make_shared<zerlin::Tempo>(i * 120, 60.0f + static_cast<float>(i % 200)));
    }
    work->SetTempoList(tempos);
    Load(state, work);
    state.SetComplexityN(n);
}
BENCHMARK(BM_LoadTempoPoints)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity();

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

ZERLIN_BENCHMARK_MAIN()
