// The home page's recent works against their budgets (offscreen): 1,000 works loaded into the
// list and sorted newest first (target: 0.2 s), and one search keystroke over those 1,000 rows
// (target: a quarter of a 60-Hz frame; rows are hidden or shown, never rebuilt). Each reports
// "frames".
#include <benchmark/benchmark.h>

#include <QListWidget>

#include <memory>

#include "models/user_work_info.h"
#include "support/offscreen_frames.h"
#include "view/home/user_work_widget.h"

namespace {

const QDateTime kNow(QDate(2026, 5, 20), QTime(15, 0, 0));

QList<std::shared_ptr<zerlin::UserWorkInfo>> ThousandWorks() {
    QList<std::shared_ptr<zerlin::UserWorkInfo>> works;
    for (int i = 0; i < 1000; ++i) {
        auto info = std::make_shared<zerlin::UserWorkInfo>();
        info->id = i;
        const QString name = QStringLiteral("Song %1").arg(i);
        info->path = QStringLiteral("/home/user/Zerlin/%1/%1.zrlp3").arg(name);
        info->duration = 60 + i;
        // Scrambled, so the sort has work to do.
        info->modify_time = kNow.addSecs(-((i * 7919) % 100000));
        info->singers = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")};
        works.append(info);
    }
    return works;
}

void BM_LoadAndSortThousandWorks(benchmark::State& state) {
    const auto works = ThousandWorks();
    for (auto _ : state) {
        state.PauseTiming();
        auto view = std::make_unique<zerlin::UserWorkWidget>(nullptr, [] { return kNow; });
        view->InitView();
        state.ResumeTiming();
        view->ShowWorks(works);
        view->SortWorks();
        state.PauseTiming();
        view.reset();
        state.ResumeTiming();
    }
    bench::ReportFrames(state);
}
BENCHMARK(BM_LoadAndSortThousandWorks)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_SearchKeystrokeOverThousandWorks(benchmark::State& state) {
    zerlin::UserWorkWidget view(nullptr, [] { return kNow; });
    view.InitView();
    view.ShowWorks(ThousandWorks());
    view.SortWorks();
    QWidget* first_row = view.RowAt(0);
    const QString texts[] = {QStringLiteral("Song 9"), QStringLiteral("Song 99"), QStringLiteral("Song"), QString()};
    int i = 0;
    for (auto _ : state) {
        view.FilterWorks(texts[i++ % 4]);
    }
    if (view.RowAt(0) != first_row) {
        state.SkipWithError("a search rebuilt the rows");
    }
    bench::ReportFrames(state);
}
BENCHMARK(BM_SearchKeystrokeOverThousandWorks)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return bench::RunOffscreenBenchmarks(argc, argv); }
