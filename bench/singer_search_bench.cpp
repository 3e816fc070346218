// The singer library's search against its budget (offscreen): one keystroke in the search box
// over 300 singers, filtered and laid out, within a quarter of a 60-Hz frame ("frames" < 0.25).
// The rows are only hidden and shown: the run fails when any row was rebuilt.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>

#include <memory>

#include "support/offscreen_frames.h"
#include "util/singleton.h"
#include "view/singer/item_singer_list_widget.h"
#include "view/singer/preview_player.h"
#include "view/singer/singer_list_widget.h"
#include "view/singer/singer_search_widget.h"
#include "works/bean/ai_singer.h"
#include "works/bean/singer_list.h"

namespace {

// Stands in for the preview player so that the view under test plays no sound: each override has
// an empty body.
class SilentPlayer final : public zerlin::PreviewPlayer {
public:
    void SetSource(const QUrl&) override {}
    void Play() override {}
    void Stop() override {}
};

void FillCatalogue(int count) {
    // The benchmark library may call a benchmark function more than once while settling its
    // iteration count; dropping the old list first keeps the catalogue at `count` singers instead
    // of adding to it.
    zerlin::Singleton<zerlin::SingerList>::DestroyInstance();
    const QStringList styles{"流行", "摇滚", "R&B", "民谣", "古风", "电子"};
    for (int i = 0; i < count; ++i) {
        auto singer = std::make_shared<zerlin::AISinger>();
        singer->set_id(QStringLiteral("singer-%1").arg(i));
        singer->set_font(singer->id());
        singer->set_name(QStringLiteral("歌手%1").arg(i));
        singer->set_gender(i % 3);
        auto metadata = std::make_shared<zerlin::SingerMetadata>();
        // Two neighbouring styles each, wrapping at the end: singer 5 gets styles 5 and 0.
        metadata->set_tags({styles[i % styles.size()], styles[(i + 1) % styles.size()]});
        singer->set_metadata(metadata);
        zerlin::SingerList::GetInstance()->Append(singer);
    }
}

// sendEvent delivers synchronously, so the events can live on the stack and the edit has handled
// both on return. Layout or paint work that this posts still waits for processEvents.
void Type(QLineEdit* edit, int key, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(edit, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(edit, &release);
}

void BM_SearchKeystrokeOver300Singers(benchmark::State& state) {
    FillCatalogue(300);
    zerlin::SingerListWidget view(nullptr, new SilentPlayer());
    view.InitView();
    view.InitData();
    view.resize(258, 900);
    view.show();
    QApplication::processEvents();
    // Row pointers taken before any typing, compared after the loop to detect rebuilt rows.
    QList<zerlin::ItemSingerListWidget*> rows;
    for (int i = 0; i < view.RowCount(); ++i) {
        rows << view.RowAt(i);
    }
    QLineEdit* edit = view.search_widget()->line_edit();
    // Typed outside the timing, so the timed strokes only add and remove the character after it.
    Type(edit, Qt::Key_unknown, QStringLiteral("歌"));
    QApplication::processEvents();
    bool narrowed = false;
    for (auto _ : state) {
        // "歌手1" shows 111 rows, "歌手" all 300: each keystroke changes a third of the list.
        if (narrowed) {
            Type(edit, Qt::Key_Backspace, QString());
        } else {
            Type(edit, Qt::Key_1, QStringLiteral("1"));
        }
        narrowed = !narrowed;
        // Inside the timing, so that work queued by the keystroke counts too.
        QApplication::processEvents();
    }
    for (int i = 0; i < view.RowCount(); ++i) {
        // value() gives null past the snapshot's end, so an added row also fails the run.
        if (view.RowAt(i) != rows.value(i)) {
            state.SkipWithError("a row was rebuilt");
            break;
        }
    }
    bench::ReportFrames(state);
}
// Wall-clock time, not CPU time, decides the iteration count.
BENCHMARK(BM_SearchKeystrokeOver300Singers)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return bench::RunOffscreenBenchmarks(argc, argv); }
