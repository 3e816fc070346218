// The MD5 a cloud task takes of its source on the GUI thread (the duplicate check and every
// start), on the largest source accepted: 300 s of 48 kHz 24-bit stereo WAV (about 86 MB), against
// the system's md5sum on the same file. Target: within 1.5 times md5sum.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdint>
#include <algorithm>

#include "support/bench_run.h"
#include "util/app_paths.h"

namespace {

void AppendLe(QByteArray& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

/// The WAV file, written once per run.
const QString& LargestSource() {
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file_path = dir.filePath(QStringLiteral("source.wav"));
        constexpr uint32_t kRate = 48000;
        constexpr uint32_t kChannels = 2;
        constexpr uint32_t kBytesPerSample = 3;
        const uint32_t data_bytes = 300 * kRate * kChannels * kBytesPerSample;
        QByteArray head("RIFF");
        AppendLe(head, 36 + data_bytes, 4);
        head.append("WAVEfmt ");
        AppendLe(head, 16, 4);
        AppendLe(head, 1, 2);
        AppendLe(head, kChannels, 2);
        AppendLe(head, kRate, 4);
        AppendLe(head, kRate * kChannels * kBytesPerSample, 4);
        AppendLe(head, kChannels * kBytesPerSample, 2);
        AppendLe(head, 24, 2);
        head.append("data");
        AppendLe(head, data_bytes, 4);
        QFile file(file_path);
        if (!file.open(QIODevice::WriteOnly)) {
            return QString();
        }
        file.write(head);
        // A changing signal, so the bytes are not one repeated block.
        QByteArray block(1 << 20, Qt::Uninitialized);
        uint32_t state = 12345;
        for (uint32_t written = 0; written < data_bytes; written += static_cast<uint32_t>(block.size())) {
            for (char& c : block) {
                state = state * 1664525u + 1013904223u;
                c = static_cast<char>(state >> 24);
            }
            file.write(block.constData(), std::min<qint64>(block.size(), data_bytes - written));
        }
        return file_path;
    }();
    return path;
}

void BM_TaskSourceMd5(benchmark::State& state) {
    const QString& path = LargestSource();
    for (auto _ : state) {
        benchmark::DoNotOptimize(zerlin::AppPaths::FileMd5ByPath(path));
    }
    state.SetBytesProcessed(state.iterations() * QFile(path).size());
}
BENCHMARK(BM_TaskSourceMd5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SystemMd5sum(benchmark::State& state) {
    const QString& path = LargestSource();
    for (auto _ : state) {
        QProcess md5sum;
        md5sum.start(QStringLiteral("md5sum"), {path});
        md5sum.waitForFinished(-1);
        benchmark::DoNotOptimize(md5sum.readAllStandardOutput());
    }
    state.SetBytesProcessed(state.iterations() * QFile(path).size());
}
BENCHMARK(BM_SystemMd5sum)->Unit(benchmark::kMillisecond)->UseRealTime();

// The pair, run in turns with the ratio printed last (support/bench_run.h).
[[maybe_unused]] const bool kPairs =
    bench::Pair("source MD5 against md5sum", "BM_TaskSourceMd5", "BM_SystemMd5sum", bench::PairClock::real);

}  // namespace

ZERLIN_BENCHMARK_MAIN()
