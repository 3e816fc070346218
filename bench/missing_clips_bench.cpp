// Opening a work whose audio clips are all missing, beside three 8 MB WAVs: the reader looks for
// each clip in the work's folder by the MD5 in its name. It once hashed every WAV again for every
// missing clip (1,000 clips took 57.5 s); the target is under 1 s.
#include <benchmark/benchmark.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <memory>

#include "support/bench_run.h"
#include "support/tone_wav.h"
#include "works/bean/audio_pattern.h"
#include "works/bean/audio_track.h"
#include "works/bean/work.h"
#include "works/project/project_file_manager.h"

namespace {

using zerlin::ProjectFileManager;

constexpr int kMissingClips = 1000;
// 95 s of 44.1 kHz mono 16-bit: 8.4 MB each.
constexpr double kWavSeconds = 95.0;

QString FolderOf(const char* name) {
    const QString folder = QDir(QString::fromStdString(bench::Folder())).filePath(QString::fromLatin1(name));
    QDir().mkpath(folder);
    return folder;
}

bool WriteWav(const QString& path, double hz) {
    const std::vector<uint8_t> wav = bench::ToneWav(kWavSeconds, 44100, hz);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.write(reinterpret_cast<const char*>(wav.data()), static_cast<qint64>(wav.size())) ==
               static_cast<qint64>(wav.size());
}

// `clips` clips whose files were copied into a work folder on another machine, named by MD5s
// that none of the WAVs beside the project has.
std::shared_ptr<zerlin::Work> WorkWithMissingClips(int clips) {
    auto work = std::make_shared<zerlin::Work>();
    work->AddTempo(0, 120.0f);
    work->AddBeat(0, 4, 4);
    work->AddTone(0, QStringLiteral("-"));
    work->set_duration(clips * 480);
    auto track = std::make_shared<zerlin::AudioTrack>();
    for (int i = 0; i < clips; ++i) {
        const QString md5 = QString::fromLatin1(
            QCryptographicHash::hash(QByteArray::number(i), QCryptographicHash::Md5).toHex());
        track->AddPattern(std::make_shared<zerlin::AudioPattern>(
            QStringLiteral("/home/someone/work_audio/") + md5 + QStringLiteral(".wav"), QStringLiteral("clip"),
            i * 480, 480, 0, 480));
    }
    work->AddTrack(track);
    return work;
}

void BM_OpenWorkWithMissingClips(benchmark::State& state) {
    const QString folder = FolderOf("missing_clips");
    const QString project = QDir(folder).filePath(QStringLiteral("moved.zrlp3"));
    for (int i = 0; i < 3; ++i) {
        if (!WriteWav(QDir(folder).filePath(QStringLiteral("take%1.wav").arg(i)), 220.0 + 110.0 * i)) {
            state.SkipWithError("the WAVs could not be written");
            return;
        }
    }
    if (!ProjectFileManager::SaveProject(WorkWithMissingClips(static_cast<int>(state.range(0))), project)) {
        state.SkipWithError("save failed");
        return;
    }
    for (auto _ : state) {
        const auto opened = ProjectFileManager().OpenProject(project, nullptr);
        if (!opened) {
            state.SkipWithError("open failed");
            return;
        }
        benchmark::DoNotOptimize(opened);
    }
    state.SetLabel("target: under 1 s");
}
BENCHMARK(BM_OpenWorkWithMissingClips)->Arg(kMissingClips)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

ZERLIN_BENCHMARK_MAIN()
