// The material library against its budgets (offscreen):
// - the dock with 200 downloaded 2 MB materials builds within 1 s ("seconds" < 1), each row
//   checking its file against its digest;
// - a press on a row, which checks the row's file again, within 1/20 s ("frames" < 3);
// - one keystroke in the search box over 500 materials within a quarter of a 60-Hz frame
//   ("frames" < 0.25). The rows are only hidden and shown: the run fails when one was rebuilt.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <memory>

#include "models/network/material_data.h"
#include "support/offscreen_frames.h"
#include "view/material/material_data_item.h"
#include "view/material/material_files.h"
#include "view/material/material_lib_presenter.h"
#include "view/material/material_lib_widget.h"
#include "view/singer/preview_player.h"
#include "view/singer/singer_search_widget.h"

namespace {

class SilentPlayer final : public zerlin::PreviewPlayer {
public:
    void SetSource(const QUrl&) override {}
    void Play() override {}
    void Stop() override {}
};

// A data root of the benchmark's own, so no real material folder is touched.
class BenchRoot {
public:
    BenchRoot() { qputenv("ZERLIN_DATA_ROOT", dir_.path().toUtf8()); }
    ~BenchRoot() { qunsetenv("ZERLIN_DATA_ROOT"); }

private:
    QTemporaryDir dir_;
};

QList<std::shared_ptr<zerlin::MaterialData>> MakeMaterials(int count, qsizetype file_bytes) {
    QList<std::shared_ptr<zerlin::MaterialData>> list;
    const QStringList styles{"Trap", "Boom Bap", "Drill", "Lo-fi"};
    for (int i = 0; i < count; ++i) {
        auto m = std::make_shared<zerlin::MaterialData>();
        m->set_type(i % 4 == 3 ? QStringLiteral("flow") : QStringLiteral("beat"));
        m->set_title(QStringLiteral("素材 %1").arg(i));
        m->set_style(styles[i % styles.size()]);
        m->set_author(QStringLiteral("作者%1").arg(i % 17));
        m->set_bpm(80.0F + static_cast<float>(i % 60) + (i % 2 == 0 ? 0.5F : 0.0F));
        m->set_bars(4 + i % 8);
        m->set_segments({8, 8, 4 + i % 13});
        m->set_url(QStringLiteral("https://cdn.test/%1.wav").arg(i));
        m->set_sample_url(QStringLiteral("https://cdn.test/%1.mp3").arg(i));
        if (file_bytes > 0) {
            QByteArray bytes(file_bytes, '\0');
            for (qsizetype b = 0; b < bytes.size(); b += 4096) {
                bytes[b] = static_cast<char>(i + b);
            }
            const QByteArray sample = QByteArray("sample") + QByteArray::number(i);
            m->set_md5(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()));
            m->set_sample_md5(QString::fromLatin1(QCryptographicHash::hash(sample, QCryptographicHash::Md5).toHex()));
            QFile main(zerlin::MaterialFiles::MainPath(*m));
            if (main.open(QIODevice::WriteOnly)) {
                main.write(bytes);
            }
            QFile audition(zerlin::MaterialFiles::AuditionPath(*m));
            if (m->type() == QLatin1String("flow") && audition.open(QIODevice::WriteOnly)) {
                audition.write(sample);
            }
        }
        list.append(m);
    }
    return list;
}

std::unique_ptr<zerlin::MaterialLibWidget> BuildDock(const QList<std::shared_ptr<zerlin::MaterialData>>& list) {
    auto view = std::make_unique<zerlin::MaterialLibWidget>(nullptr, new SilentPlayer());
    view->InitView();
    view->resize(502, 900);
    view->show();
    view->presenter()->LoadMaterialData(list);
    QApplication::processEvents();
    // Files not hashed yet are hashed on the pool first; the dock is built once their rows are in.
    QElapsedTimer waited;
    waited.start();
    while (view->lists_waiting() > 0 && waited.elapsed() < 60000) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return view;
}

// Cold: the digests are computed from the files. Warm: a dock built again in the same run
// finds them in the cache, as the rows' presses do.
void BM_DockWith200Downloaded2MbMaterials(benchmark::State& state) {
    BenchRoot root;
    const auto list = MakeMaterials(200, 2 * 1024 * 1024);
    const bool warm = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!warm) {
            zerlin::MaterialFiles::ForgetDigests();
        } else {
            BuildDock(list);
        }
        state.ResumeTiming();
        auto view = BuildDock(list);
        state.PauseTiming();
        int downloaded = 0;
        for (QListWidget* l : {view->beat_list(), view->flow_list()}) {
            for (zerlin::MaterialDataItem* row : view->Rows(l)) {
                downloaded += row->button() != nullptr && row->material() != nullptr ? 1 : 0;
            }
        }
        if (downloaded != 200) {
            // No timing call may follow an error: the library aborts, and the folder stays behind.
            state.SkipWithError("not every row was built");
            break;
        }
        view.reset();
        state.ResumeTiming();
    }
    state.counters["seconds"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
}
BENCHMARK(BM_DockWith200Downloaded2MbMaterials)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RowPressOnADownloaded2MbMaterial(benchmark::State& state) {
    BenchRoot root;
    const auto list = MakeMaterials(200, 2 * 1024 * 1024);
    auto view = BuildDock(list);
    zerlin::MaterialDataItem* row = view->Rows(view->beat_list()).value(10);
    for (auto _ : state) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(200, 20), row->mapToGlobal(QPointF(200, 20)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(row, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(200, 20), row->mapToGlobal(QPointF(200, 20)),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(row, &release);
        QApplication::processEvents();
    }
    if (!row->downloaded()) {
        state.SkipWithError("the row's file did not match");
    }
    bench::ReportFrames(state);
}
BENCHMARK(BM_RowPressOnADownloaded2MbMaterial)->Unit(benchmark::kMicrosecond)->UseRealTime();

void Type(QLineEdit* edit, int key, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(edit, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(edit, &release);
}

void BM_SearchKeystrokeOver500Materials(benchmark::State& state) {
    BenchRoot root;
    auto view = BuildDock(MakeMaterials(500, 0));
    QList<zerlin::MaterialDataItem*> rows = view->Rows(view->beat_list()) + view->Rows(view->flow_list());
    QLineEdit* edit = view->search_widget()->line_edit();
    Type(edit, Qt::Key_unknown, QStringLiteral("素材 1"));
    QApplication::processEvents();
    bool narrowed = false;
    for (auto _ : state) {
        // "素材 1" matches about a fifth of the titles, "素材 12" far fewer.
        if (narrowed) {
            Type(edit, Qt::Key_Backspace, QString());
        } else {
            Type(edit, Qt::Key_2, QStringLiteral("2"));
        }
        narrowed = !narrowed;
        QApplication::processEvents();
    }
    if (view->Rows(view->beat_list()) + view->Rows(view->flow_list()) != rows) {
        state.SkipWithError("a row was rebuilt");
    }
    bench::ReportFrames(state);
}
BENCHMARK(BM_SearchKeystrokeOver500Materials)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return bench::RunOffscreenBenchmarks(argc, argv); }
