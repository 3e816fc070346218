// Opening a large legacy project (".zrlp") within the reader's 64 MB cap: a 42.5 MB file took
// 13.2 s and 588 MB. Targets: under a second (Release) and a peak under four times the file.
// The file is a long song in eight voices: each singing track has a note every eighth with a
// lyric and a pitch line drawn over its whole length, one point per tick, as the pen leaves it;
// two audio tracks and a few tempo changes come with it. A second case holds as many notes as a
// work may hold and little else: there the editor's own notes (a few hundred bytes each, against
// thirty in the file) outweigh the file many times, whatever the reader does.
#include <benchmark/benchmark.h>

#include <QFile>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

#include "support/bench_run.h"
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

const QString& Lyrics() {
    static const QString kLyrics = QStringLiteral("天青色等烟雨而我在等你炊烟袅袅升起隔江千万里");
    return kLyrics;
}

// `ticks` of song per track; the pitch line follows the notes with a slow wobble.
QByteArray LongSong(int singing_tracks, int ticks) {
    constexpr int kEighth = 240;
    LegacyProjectSpec spec;
    spec.tempos = {{0, 12000}, {ticks / 4, 12600}, {ticks / 2, 11800}, {3 * ticks / 4, 12000}};
    for (int t = 0; t < singing_tracks; ++t) {
        LegacyTrackSpec track;
        track.name = QStringLiteral("Voice %1").arg(t + 1);
        track.notes.reserve(ticks / kEighth);
        for (int n = 0; n < ticks / kEighth; ++n) {
            track.notes.append(LegacyNoteSpec{n * kEighth, kEighth, 60 + (n + 3 * t) % 24,
                                              Lyrics().mid(n % Lyrics().size(), 1)});
        }
        QList<LegacyPointSpec> line;
        line.reserve(ticks);
        for (int tick = 1921; tick < ticks; ++tick) {
            const int key = 60 + (tick / kEighth + 3 * t) % 24;
            line.append(LegacyPointSpec{tick, (key - 1) * 100 + (tick % 64) - 32});
        }
        track.pitch_line = std::move(line);
        spec.tracks.append(std::move(track));
    }
    for (int a = 0; a < 2; ++a) {
        LegacyTrackSpec audio;
        audio.kind = LegacyTrackSpec::Kind::kAudio;
        audio.name = QStringLiteral("Backing %1").arg(a + 1);
        spec.tracks.append(audio);
    }
    return zerlin::testing::WriteLegacyProject(spec);
}

// As many notes as a work may hold, each with a lyric, over eight tracks with short pitch lines.
QByteArray MostNotes(int tracks, int notes_per_track, int points_per_track) {
    LegacyProjectSpec spec;
    for (int t = 0; t < tracks; ++t) {
        LegacyTrackSpec track;
        track.name = QStringLiteral("Track %1").arg(t);
        for (int n = 0; n < notes_per_track; ++n) {
            track.notes.append(LegacyNoteSpec{n * 10, 10, 60 + n % 24, Lyrics().mid(n % Lyrics().size(), 1)});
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

double CpuMs() {
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& time) { return static_cast<double>(time.tv_sec) * 1e3 + time.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Opens the file in this process: prints "<milliseconds> <CPU milliseconds> <peak growth kB>
// <process peak kB>".
int OpenOnly(const QString& path) {
    zerlin::Pinyin::GetFirstPinyin(QStringLiteral("天"));  // the dictionary, loaded once per editor
    { std::ofstream("/proc/self/clear_refs") << "5"; }
    const long before = zerlin::test::StatusKb("VmRSS:");
    const double cpu_start = CpuMs();
    const auto start = std::chrono::steady_clock::now();
    zerlin::WorksParseError error(-1);
    auto work = zerlin::ProjectFileManager().OpenProject(path, &error);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    const double cpu = CpuMs() - cpu_start;
    if (!work) {
        return 1;
    }
    const long peak = zerlin::test::StatusKb("VmHWM:");
    std::printf("%f %f %ld %ld\n", took.count(), cpu, peak - before, peak);
    return 0;
}

struct OpenRun {
    double ms = 0;
    double cpu_ms = 0;
    long peak_kb = 0;
    long process_peak_kb = 0;
};

// Memory freed by earlier work in a process is handed out again without showing in its resident
// size, so every open runs in a process of its own.
std::optional<OpenRun> OpenInFreshProcess(const QString& path) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) {
        return std::nullopt;
    }
    const QByteArray native = QFile::encodeName(path);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipe_fds[1], STDOUT_FILENO);
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
        ::execl("/proc/self/exe", "legacy_project_bench", "--open", native.constData(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipe_fds[1]);
    std::string output;
    char buffer[256];
    for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            break;
        }
        output.append(buffer, static_cast<size_t>(n));
    }
    ::close(pipe_fds[0]);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    OpenRun run;
    if (std::sscanf(output.c_str(), "%lf %lf %ld %ld", &run.ms, &run.cpu_ms, &run.peak_kb, &run.process_peak_kb) != 4) {
        return std::nullopt;
    }
    return run;
}

void OpenLegacyProject(benchmark::State& state, const QString& name, QByteArray (*make)()) {
    const QString path = QString::fromStdString(bench::Folder()) + QLatin1Char('/') + name;
    if (!QFile::exists(path)) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(make()) < 0 || !file.flush()) {
            state.SkipWithError("the file could not be written");
            return;
        }
    }
    const qint64 bytes = QFile(path).size();
    long peak_kb = 0;
    long process_peak_kb = 0;
    double cpu_ms = 0;
    for (auto _ : state) {
        const std::optional<OpenRun> run = OpenInFreshProcess(path);
        if (!run) {
            state.SkipWithError("the file was refused");
            return;
        }
        state.SetIterationTime(run->ms / 1000.0);
        cpu_ms += run->cpu_ms;
        peak_kb = std::max(peak_kb, run->peak_kb);
        process_peak_kb = std::max(process_peak_kb, run->process_peak_kb);
    }
    // The time the open took on the processor, which a busy machine stretches less than the wall clock.
    state.counters["cpu_ms"] = benchmark::Counter(cpu_ms, benchmark::Counter::kAvgIterations);
    state.counters["file_MB"] = static_cast<double>(bytes) / (1 << 20);
    state.counters["peak_MB"] = static_cast<double>(peak_kb) / 1024;
    state.counters["peak_per_file_byte"] = static_cast<double>(peak_kb) * 1024 / static_cast<double>(bytes);
    state.counters["process_peak_MB"] = static_cast<double>(process_peak_kb) / 1024;
}

void BM_OpenLargeLegacyProject(benchmark::State& state) {
    OpenLegacyProject(state, QStringLiteral("long_song.zrlp"), [] { return LongSong(8, 325000); });
}
BENCHMARK(BM_OpenLargeLegacyProject)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_OpenLegacyProjectMostNotes(benchmark::State& state) {
    OpenLegacyProject(state, QStringLiteral("most_notes.zrlp"), [] { return MostNotes(8, 125000, 60000); });
}
BENCHMARK(BM_OpenLegacyProjectMostNotes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

// "--open <file>": one measured open (OpenOnly), run by the benchmarks in a fresh process.
int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--open") == 0) {
        return OpenOnly(QFile::decodeName(argv[2]));
    }
    return bench::RunBenchmarks(argc, argv);
}
