// Hostile banner archives (a 4 GiB bomb declared as such, one declared as a kilobyte, a crowd of
// 200,000 entries) refused by the banner widget, offscreen.
//
// Counters, the worst of the three archives:
//   refuse_s        seconds from the download's end to the archive being dealt with (target:
//                   under 1 s);
//   gui_block_ms    the longest gap between two turns of a 5 ms timer on the GUI thread
//                   meanwhile (target: under 50 ms).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <memory>

#include "models/model_provider.h"
#include "support/offscreen_frames.h"
#include "util/app_paths.h"
#include "view/widget/app_banner_widget.h"
#include "view/widget/banner_archives.h"

namespace {

void BM_RefuseHostileArchives(benchmark::State& state) {
    zerlin::ModelProvider::GetInstance()->InitLocalProvider();
    const QString folder = zerlin::AppPaths::BannerProjectDir();
    const std::vector<zerlin::testing::BannerArchive> archives = zerlin::testing::HostileBannerArchives();
    double worst_refuse = 0;
    qint64 worst_block = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        const QList<zerlin::AppEventInfo> events = zerlin::testing::PlaceBannerArchives(folder, archives);
        if (events.size() != static_cast<qsizetype>(archives.size())) {
            state.SkipWithError("cannot write the archives");
            break;
        }
        auto banner = std::make_unique<zerlin::AppBannerWidget>();
        banner->setFixedSize(180, 304);
        banner->Init();
        banner->setAppEvents(events);
        // The dots' style sheets are the widget's own set-up, not part of the refusal.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        int handled = 0;
        bool unpacked = false;
        QObject::connect(banner.get(), &zerlin::AppBannerWidget::SnArchiveHandled, [&](const QString&, bool done) {
            ++handled;
            unpacked = unpacked || done;
        });
        state.ResumeTiming();

        QElapsedTimer since_turn;
        qint64 longest = 0;
        QTimer ticker;
        ticker.setInterval(5);
        QObject::connect(&ticker, &QTimer::timeout, [&] { longest = std::max(longest, since_turn.restart()); });
        for (const zerlin::AppEventInfo& event : events) {
            const int before = handled;
            QElapsedTimer clock;
            clock.start();
            since_turn.start();
            ticker.start();
            banner->downSuccess({}, {}, zerlin::NetworkProvider::DOWNLOAD_BANNER_PACKAGE, event.zrlp_name());
            longest = std::max(longest, since_turn.restart());
            while (handled == before && clock.elapsed() < 60000) {
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            }
            ticker.stop();
            if (handled == before) {
                state.SkipWithError("an archive was never dealt with");
                return;
            }
            if (unpacked) {
                state.SkipWithError("a hostile archive was unpacked");
                return;
            }
            worst_refuse = std::max(worst_refuse, static_cast<double>(clock.nsecsElapsed()) / 1e9);
        }
        worst_block = std::max(worst_block, longest);
    }
    state.counters["refuse_s"] = worst_refuse;
    state.counters["gui_block_ms"] = static_cast<double>(worst_block);
    emit zerlin::ModelProvider::GetInstance()->SnRelease();
    zerlin::ModelProvider::GetInstance()->WaitForProviderThreads();
}
BENCHMARK(BM_RefuseHostileArchives)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::RunOffscreenBenchmarks(argc, argv, bench::Engine::kNone); }
