// Opening a large legacy project (".zrlp") within the reader's 64 MB cap: a 42.5 MB file took
// 13.2 s and 588 MB. Targets: under a second (Release) and a peak under four times the file.
// The file is the largest kind of old project there is: as many notes as a work may hold, each
// with a lyric, over eight tracks with drawn pitch lines.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <fstream>
#include <memory>
#include <algorithm>

#include "support/peak_memory.h"
#include "util/pinyin/pinyin.h"
#include "works/bean/work.h"
#include "works/project/nrbf/legacy_project_writer.h"
#include "works/project/project_file_manager.h"

namespace {

using zerlin::testing::LegacyNoteSpec;
using zerlin::testing::LegacyPointSpec;
using zerlin::testing::LegacyProjectSpec;
using zerlin::testing::LegacyTrackSpec;

QByteArray LargeLegacyProject(int tracks, int notes_per_track, int points_per_track) {
    static const QString kLyrics = QStringLiteral("天青色等烟雨而我在等你炊烟袅袅升起隔江千万里");
    LegacyProjectSpec spec;
    for (int t = 0; t < tracks; ++t) {
        LegacyTrackSpec track;
        track.name = QStringLiteral("Track %1").arg(t);
        for (int n = 0; n < notes_per_track; ++n) {
            track.notes.append(LegacyNoteSpec{n * 10, 10, 60 + n % 24, kLyrics.mid(n % kLyrics.size(), 1)});
        }
        QList<LegacyPointSpec> line;
        for (int p = 0; p < points_per_track; ++p) {
            line.append(LegacyPointSpec{1920 + p * 10, 7000 + p % 500});
        }
        track.pitch_line = line;
        spec.tracks.append(track);
    }
    return zerlin::testing::WriteLegacyProject(spec);
}

void BM_OpenLargeLegacyProject(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.zrlp"));
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(LargeLegacyProject(8, 125000, 60000));
    }
    const qint64 bytes = QFile(path).size();
    zerlin::Pinyin::GetFirstPinyin(QStringLiteral("天"));  // the dictionary, loaded once per process
    long peak_kb = 0;
    for (auto _ : state) {
        { std::ofstream("/proc/self/clear_refs") << "5"; }
        const long before = zerlin::test::StatusKb("VmRSS:");
        zerlin::WorksParseError error(-1);
        auto work = zerlin::ProjectFileManager().OpenProject(path, &error);
        if (!work) {
            state.SkipWithError("the file was refused");
            return;
        }
        peak_kb = std::max(peak_kb, zerlin::test::StatusKb("VmHWM:") - before);
        benchmark::DoNotOptimize(work);
    }
    state.counters["file_MB"] = static_cast<double>(bytes) / (1 << 20);
    state.counters["peak_MB"] = static_cast<double>(peak_kb) / 1024;
    state.counters["peak_per_file_byte"] = static_cast<double>(peak_kb) * 1024 / static_cast<double>(bytes);
}
BENCHMARK(BM_OpenLargeLegacyProject)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
