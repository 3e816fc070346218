// The works centre's share of the GUI thread: a save or an auto-backup snapshots the work into its
// file model there (the pool only writes it), so the snapshot must fit in one 60-Hz frame (16.7 ms)
// for a large song and for a 10-MB project.
#include <benchmark/benchmark.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

#include "support/song_work.h"
#include "works/bean/work.h"
#include "works/project/project_file_manager.h"

namespace {

using zerlin::ProjectFileManager;
using zerlin::Work;

void Snapshot(benchmark::State& state, const std::shared_ptr<Work>& work) {
    QTemporaryDir dir;
    const QString path = dir.filePath("bench.zrlp3");
    if (!ProjectFileManager::SaveProject(work, path)) {
        state.SkipWithError("save failed");
        return;
    }
    state.counters["file_MB"] = static_cast<double>(QFileInfo(path).size()) / (1024.0 * 1024.0);
    for (auto _ : state) {
        zerlin::proto::AppModel model;
        ProjectFileManager::WorkToModel(work, path.toStdString(), &model);
        benchmark::DoNotOptimize(model);
    }
}

// 20 tracks, 50,000 notes in all, sparse curves.
void BM_SnapshotTwentyTracksFiftyThousandNotes(benchmark::State& state) {
    Snapshot(state, bench::MakeSongWork(20, 300, 2500, [](int tick) { return tick % 1000 < 60; }));
}
// A project of about 10 MB on disk: curves drawn over much of the song.
void BM_SnapshotTenMegabyteProject(benchmark::State& state) {
    Snapshot(state, bench::MakeSongWork(8, 300, 1500, [](int tick) { return tick % 1000 < 400; }));
}

BENCHMARK(BM_SnapshotTwentyTracksFiftyThousandNotes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SnapshotTenMegabyteProject)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
