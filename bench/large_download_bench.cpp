// A 2 GB chunked download through the HTTP client into a file, 20 times over: the process's peak
// resident memory must stay under 150 MB in every run. One run in 28 once peaked at 1,168 MB,
// and, with the probe GET gone, one in 20 still at 4,177 MB (Qt's network thread read the answer
// whole before the read buffer size reached it); the others at 28 to 65 MB.
// Prints each run's peak; the counter "worst_peak_mb" is the largest of them.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <algorithm>
#include <cstdio>

#include "ovinet/http_client.h"
#include "ovinet/http_request.h"
#include "ovinet/stream_server.h"
#include "support/bench_run.h"
#include "support/peak_memory.h"

namespace {

constexpr uint64_t kTwoGigabytes = uint64_t{2} << 30;
constexpr int kRuns = 20;
constexpr long kPeakLimitMb = 150;

void BM_ChunkedDownloadPeakMemory(benchmark::State& state) {
    ovinet_test::StreamServer server(ovinet_test::StreamServer::Framing::kChunked, kTwoGigabytes,
                                     "application/octet-stream");
    if (!server.listening()) {
        state.SkipWithError("no loopback server");
        return;
    }
    Ovinet::HttpClient client;
    long worst = 0;
    int run = 0;
    for (auto _ : state) {
        std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
        qint64 written = 0;
        int outcome = 0;  // 1 done, 2 failed
        // The null device stands for the file: the bytes pass the same way, the disk is spared.
        client.get(server.Url("/installer.bin"))
            .downloadTo(QStringLiteral("/dev/null"))
            .registerCallback(19, QVariant::fromValue(std::function<void(qint64, qint64)>(
                                      [&written](qint64 received, qint64) { written = received; })))
            .onSuccess([&outcome](QByteArray) { outcome = 1; })
            .onFailed([&outcome](QByteArray) { outcome = 2; })
            .exec();
        while (outcome == 0) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        }
        const long peak_mb = zerlin::test::StatusKb("VmHWM:") / 1024;
        std::printf("run %2d: peak %ld MB\n", ++run, peak_mb);
        worst = std::max(worst, peak_mb);
        if (outcome != 1 || static_cast<uint64_t>(written) != kTwoGigabytes) {
            state.SkipWithError("the download did not complete");
            return;
        }
    }
    state.counters["worst_peak_mb"] = static_cast<double>(worst);
    state.SetLabel("target: every run under 150 MB");
    if (worst >= kPeakLimitMb) {
        state.SkipWithError("a run peaked at 150 MB or more");
    }
}
BENCHMARK(BM_ChunkedDownloadPeakMemory)->Iterations(kRuns)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return bench::RunBenchmarks(argc, argv);
}
