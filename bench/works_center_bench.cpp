// The works centre's share of the GUI thread: a save or an auto-backup copies the work there (the
// pool builds the file model from the copy and writes it), so the copy must fit in one 60-Hz frame
// (16.7 ms) for a large song and for a 10-MB project: read the median of the repetitions, since
// fresh pages under a loaded machine make single runs swing widely. The pool's share is measured
// beside it.
#include <benchmark/benchmark.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

#include "support/bench_run.h"
#include "support/song_work.h"
#include "works/bean/work.h"
#include "works/bean/work_clone.h"
#include "works/project/project_file_manager.h"

namespace {

using zerlin::ProjectFileManager;
using zerlin::Work;

bool SaveOnce(benchmark::State& state, const std::shared_ptr<Work>& work, const QString& path) {
    if (!ProjectFileManager::SaveProject(work, path)) {
        state.SkipWithError("save failed");
        return false;
    }
    state.counters["file_MB"] = static_cast<double>(QFileInfo(path).size()) / (1024.0 * 1024.0);
    return true;
}

// The GUI thread's share.
void Copy(benchmark::State& state, const std::shared_ptr<Work>& work) {
    QTemporaryDir dir;
    if (!SaveOnce(state, work, dir.filePath("bench.zrlp3"))) {
        return;
    }
    for (auto _ : state) {
        std::shared_ptr<Work> copy = zerlin::CloneWork(work);
        benchmark::DoNotOptimize(copy);
        // The copy is released on the pool after its write, so its release is not the GUI's share.
        state.PauseTiming();
        copy.reset();
        state.ResumeTiming();
    }
}

// The pool's share before the write: the file model of the copy.
void Model(benchmark::State& state, const std::shared_ptr<Work>& work) {
    QTemporaryDir dir;
    const QString path = dir.filePath("bench.zrlp3");
    if (!SaveOnce(state, work, path)) {
        return;
    }
    for (auto _ : state) {
        zerlin::proto::AppModel model;
        ProjectFileManager::WorkToModel(work, path.toStdString(), &model);
        benchmark::DoNotOptimize(model);
    }
}

// 20 tracks, 50,000 notes in all, sparse curves.
std::shared_ptr<Work> TwentyTracks() {
    return bench::MakeSongWork(20, 300, 2500, [](int tick) { return tick % 1000 < 60; });
}
// A project of about 10 MB on disk: curves drawn over much of the song.
std::shared_ptr<Work> TenMegabytes() {
    return bench::MakeSongWork(8, 300, 1500, [](int tick) { return tick % 1000 < 400; });
}

void BM_GuiCopyTwentyTracksFiftyThousandNotes(benchmark::State& state) { Copy(state, TwentyTracks()); }
void BM_GuiCopyTenMegabyteProject(benchmark::State& state) { Copy(state, TenMegabytes()); }
void BM_PoolModelTwentyTracksFiftyThousandNotes(benchmark::State& state) { Model(state, TwentyTracks()); }
void BM_PoolModelTenMegabyteProject(benchmark::State& state) { Model(state, TenMegabytes()); }

BENCHMARK(BM_GuiCopyTwentyTracksFiftyThousandNotes)->Unit(benchmark::kMillisecond)->Repetitions(7);
BENCHMARK(BM_GuiCopyTenMegabyteProject)->Unit(benchmark::kMillisecond)->Repetitions(7);
BENCHMARK(BM_PoolModelTwentyTracksFiftyThousandNotes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PoolModelTenMegabyteProject)->Unit(benchmark::kMillisecond);

}  // namespace

ZERLIN_BENCHMARK_MAIN()
