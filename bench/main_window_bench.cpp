// The editing window against its budgets (offscreen): opening a 30-track work into the window
// (scene, pattern items, header rows; target: 0.2 s) and a burst of 200 delivered-fragment
// replies handled on the GUI thread ahead of a mouse event (target: one 60-Hz frame). Each
// reports "frames".
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>

#include <memory>

#include "center/user_work_center.h"
#include "models/model_provider.h"
#include "models/rendering/work_rendering_response_event.h"
#include "support/offscreen_frames.h"
#include "view/main/create_main_window.h"
#include "works/bean/audio_pattern.h"
#include "works/bean/audio_track.h"
#include "works/bean/note.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/work.h"

namespace {

/// Ends nothing: the benchmark keeps its window.
class BenchWindow final : public zerlin::CreateMainWindow {
public:
    using CreateMainWindow::CreateMainWindow;

protected:
    void ExitProcess() override {}
};

// 20 singing tracks of 10 patterns with 100 notes each, and 10 audio tracks with one clip.
std::shared_ptr<zerlin::Work> ThirtyTrackWork() {
    // Ten patterns of 9600 ticks end at tick 96000, so the duration of 97920 leaves 1920 ticks
    // free after the last one.
    auto work = std::make_shared<zerlin::Work>();
    work->AddTempo(0, 120.0F);
    work->AddBeat(0, 4, 4);
    work->AddTone(0, QStringLiteral("C"));
    work->set_duration(10 * 9600 + 1920);
    for (int t = 0; t < 20; ++t) {
        auto track = std::make_shared<zerlin::SingTrack>(QStringLiteral("#50B9FA"), QStringLiteral("bench"));
        for (int p = 0; p < 10; ++p) {
            auto pattern = std::make_shared<zerlin::SingPattern>(p * 9600, 9600);
            for (int n = 0; n < 100; ++n) {
                // Each note starts where the last one ends, and 100 notes of 96 ticks fill the
                // 9600-tick pattern exactly. Stepping by 7 modulo 24 visits all 24 keys from 48 to
                // 71 before one repeats, and the track number shifts the line: track 3, note 5
                // gives 48 + 38 % 24 = 62.
                pattern->AddNote(std::make_shared<zerlin::Note>(n * 96, 96, 48 + (n * 7 + t) % 24));
            }
            pattern->SetSegment(p, 0.0, 5.0, false);
            track->AddPattern(pattern);
        }
        work->AddTrack(track);
    }
    for (int t = 0; t < 10; ++t) {
        auto track = std::make_shared<zerlin::AudioTrack>();
        auto clip = std::make_shared<zerlin::AudioPattern>(QStringLiteral("/tmp/bench.wav"), QStringLiteral("clip"),
                                                           t * 960, 9600, 0, 9600);
        // At 120 BPM, with 960 ticks to the second, the clip's 9600 ticks last these ten seconds;
        // change one and the other must follow.
        clip->set_real_dur_seconds(10.0);
        clip->set_play_dur_seconds(10.0);
        track->AddPattern(clip);
        work->AddTrack(track);
    }
    return work;
}

// The member initialiser creates the window before the constructor body runs. Showing it and
// draining the event queue here keeps the first layout out of the timed loops.
struct ShownWindow {
    std::unique_ptr<BenchWindow> window = std::make_unique<BenchWindow>(*zerlin::CurrentDocument());
    ShownWindow() {
        window->InitView();
        window->InitData();
        window->resize(1920, 1080);
        window->show();
        QApplication::processEvents();
    }
};

// Puts a work into the window by emitting the centre's success signal directly, with no file read.
// The centre holds the work before the signal goes out, and the final event pass makes work queued
// by the slots count towards the caller's time.
void Open(const std::shared_ptr<zerlin::Work>& work, int id) {
    zerlin::UserWorkCenter* works = zerlin::UserWorkCenter::GetInstance();
    works->SetCurrentWork(id, work);
    emit works->SnOpenWorkSuccessByWorkCenter(id, work, false);
    QApplication::processEvents();
}

void BM_OpenThirtyTrackWork(benchmark::State& state) {
    ShownWindow shown;
    int id = 1;
    for (auto _ : state) {
        // Building the work and opening the empty one, with its event pass, stay untimed. Each
        // iteration uses two new ids, 1 and 2, then 3 and 4.
        state.PauseTiming();
        auto work = ThirtyTrackWork();
        Open(std::make_shared<zerlin::Work>(), id++);  // start each open from an empty arrangement
        state.ResumeTiming();
        Open(work, id++);
    }
    bench::ReportFrames(state);
}
BENCHMARK(BM_OpenThirtyTrackWork)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_MouseEventBehind200FragmentReplies(benchmark::State& state) {
    ShownWindow shown;
    auto work = ThirtyTrackWork();
    Open(work, 1);
    QList<std::shared_ptr<zerlin::SingPattern>> patterns;
    for (const auto& track : work->GetSingTracks()) {
        // The casts are unchecked and rely on ThirtyTrackWork putting only SingPattern objects
        // into its singing tracks.
        const auto sing_track = std::static_pointer_cast<zerlin::SingTrack>(track);
        for (int p = 0; p < sing_track->GetPatternCount(); ++p) {
            patterns << std::static_pointer_cast<zerlin::SingPattern>(sing_track->GetPattern(p));
        }
    }
    zerlin::ModelProvider* bus = zerlin::ModelProvider::GetInstance();
    QWidget* target = shown.window->centralWidget();
    for (auto _ : state) {
        // Replies come from the rendering threads: queued, like the mouse event behind them.
        for (int i = 0; i < 200; ++i) {
            zerlin::WorkRenderingResponseEvent reply(zerlin::WorkRenderingResponseEvent::kSingingFragmentDone);
            // Twenty tracks of ten patterns give 200 entries, so a burst addresses each pattern
            // once. Reply 37 goes to the eighth pattern of the fourth track, with fragment 7.
            const auto& pattern = patterns.at(i % patterns.size());
            reply.SetPatternId(pattern->pattern_id());
            reply.SetFragment(static_cast<uint64_t>(i % 10));
            // The reply is captured by value because the loop's own object is gone by the time the
            // queued call runs.
            QMetaObject::invokeMethod(
                bus, [bus, reply] { emit bus->SnRepRenderingByWorkRendering(reply); }, Qt::QueuedConnection);
        }
        // The event queue takes ownership of the event and deletes it after delivery, so it must
        // be allocated on the heap.
        QCoreApplication::postEvent(target, new QMouseEvent(QEvent::MouseMove, QPointF(10, 10), QPointF(10, 10),
                                                            Qt::NoButton, Qt::NoButton, Qt::NoModifier));
        // Delivers what was posted in order, so the iteration ends only after all 200 replies and
        // the mouse event behind them are handled.
        QCoreApplication::sendPostedEvents();
    }
    bench::ReportFrames(state);
}
BENCHMARK(BM_MouseEventBehind200FragmentReplies)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return bench::RunOffscreenBenchmarks(argc, argv); }
