// The arrangement's pattern items against their frame budgets (60 Hz, 16.7 ms a frame):
// recomputing the waveform of a 5-minute stereo clip across 1600 px (target: 0.6 frame), a cached
// repaint of that clip (1/16 frame), one move event with 20 selected patterns (half a frame) and
// scrolling 30 tracks at 1920 x 1080 (median repaint: one frame). Each reports "frames".
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QGraphicsSceneMouseEvent>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionGraphicsItem>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "center/user_work_center.h"
#include "support/offscreen_frames.h"
#include "view/track/item/audio_pattern_item.h"
#include "view/track/item/pattern_move_op.h"
#include "view/track/item/waveform_image.h"
#include "view/track/track_scene.h"
#include "view/track/track_state.h"
#include "view/track/track_widget.h"
#include "works/bean/audio_pattern.h"
#include "works/bean/audio_track.h"
#include "works/bean/note.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/work.h"

namespace {

// Sample rate of the generated audio. It is separate from the 960 ticks a second used for
// positions, so one tick spans 44100 / 960, about 46 samples.
constexpr int kRate = 44100;

// A sine at `hz` multiplied by a slow one with a four-second period, so the loudness falls to zero
// every two seconds and the drawn waveform has a varying outline. The product stays within -0.8 to
// 0.8.
std::vector<float> Tone(int64_t samples, double hz) {
    std::vector<float> out(static_cast<size_t>(samples));
    for (int64_t i = 0; i < samples; ++i) {
        out[static_cast<size_t>(i)] =
            static_cast<float>(0.8 * std::sin(i * hz * 2 * M_PI / kRate) * std::sin(i * 0.5 * M_PI / kRate));
    }
    return out;
}

/// An arrangement of 1920 x 1080 over a work at 120 BPM (960 ticks a second).
struct Arrangement {
    std::shared_ptr<zerlin::Work> work = std::make_shared<zerlin::Work>();
    std::unique_ptr<zerlin::TrackState> state = std::make_unique<zerlin::TrackState>(*zerlin::CurrentDocument());
    std::unique_ptr<zerlin::TrackWidget> view;

    // Makes the still empty work current. Callers then add tracks to the same shared object and
    // call Show last, which syncs them to the scene.
    explicit Arrangement(int duration_ticks) {
        work->AddTempo(0, 120.0F);
        work->AddBeat(0, 4, 4);
        work->set_duration(duration_ticks);
        work->set_is_open_adsorb(true);
        zerlin::UserWorkCenter::GetInstance()->SetCurrentWork(1, work);
    }
    // Call this once the tracks and patterns are in the work. The events left pending by showing
    // and syncing are handled here, so that they don't fall into the first timed iteration.
    void Show() {
        view = std::make_unique<zerlin::TrackWidget>(state.get(), nullptr);
        view->resize(1920, 1080);
        view->show();
        state->SyncAllTrackToScene(false);
        QApplication::processEvents();
    }
    std::shared_ptr<zerlin::AudioPattern> AddClip(const std::shared_ptr<zerlin::AudioTrack>& track, int start_tick,
                                                  double seconds, int channels) {
        // Seconds become ticks at 960 a second: a clip of 300 s is 288,000 ticks long. The factor
        // holds only for the constant 120 BPM set in the constructor.
        const int ticks = static_cast<int>(seconds * 960);
        auto clip = std::make_shared<zerlin::AudioPattern>(QStringLiteral("/tmp/bench.wav"), QStringLiteral("clip"),
                                                           start_tick, ticks, 0, ticks);
        // Dividing by 960.0 keeps the fraction: a start at tick 480 gives 0.5 s, where integer
        // division would give 0.
        clip->set_real_pos_seconds(start_tick / 960.0);
        clip->set_real_dur_seconds(seconds);
        clip->set_play_dur_seconds(seconds);
        std::list<std::vector<float>> samples;
        for (int c = 0; c < channels; ++c) {
            // Each channel gets its own pitch, 220 Hz for the first and 440 Hz for the second, so
            // a stereo clip has two different sample arrays.
            samples.push_back(Tone(static_cast<int64_t>(seconds * kRate), 220.0 * (c + 1)));
        }
        clip->SetFragments(samples);
        // The samples were handed over directly above, so the clip is marked as loaded by hand.
        clip->set_is_fragments_loaded(true);
        clip->set_is_added_to_engine(true);
        track->AddPattern(clip);
        return clip;
    }
    // The view was built on the raw pointer from `state`, so it has to go first. Keep this order
    // if the members are ever rearranged.
    ~Arrangement() {
        view.reset();
        state.reset();
    }
};

// Recomputing after a zoom, a scroll or a move: the item keeps the samples' block summary.
void BM_WaveformOfFiveMinuteStereoClipAcross1600Px(benchmark::State& state) {
    // Two channels of 300 * 44100 = 13,230,000 samples each, about 8,269 samples for each of the
    // 1600 pixels. They and the summary are built outside the loop, so only the drawing is timed.
    std::list<std::vector<float>> channels{Tone(300LL * kRate, 220), Tone(300LL * kRate, 330)};
    const zerlin::WaveformSummary summary = zerlin::BuildWaveformSummary(channels);
    const zerlin::WaveformSpan span{0, 1600, 0, 1600, 68};
    for (auto _ : state) {
        QImage image = zerlin::DrawWaveformImage(channels, span, &summary);
        // Using the pixel pointer keeps the compiler from discarding an image that nothing else
        // reads.
        benchmark::DoNotOptimize(image.constBits());
    }
    bench::ReportFrames(state);
}
// Wall-clock time is the measure here, since a frame budget is spent in real time whichever thread
// does the work.
BENCHMARK(BM_WaveformOfFiveMinuteStereoClipAcross1600Px)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same without a summary: every sample read, as the first image after new samples does
// (together with building the summary below).
void BM_WaveformOfFiveMinuteStereoClipWithoutSummary(benchmark::State& state) {
    std::list<std::vector<float>> channels{Tone(300LL * kRate, 220), Tone(300LL * kRate, 330)};
    // The same span and tones as in the benchmark above, so the difference between the two is what
    // the summary saves.
    const zerlin::WaveformSpan span{0, 1600, 0, 1600, 68};
    for (auto _ : state) {
        QImage image = zerlin::DrawWaveformImage(channels, span);
        benchmark::DoNotOptimize(image.constBits());
    }
    bench::ReportFrames(state);
}
BENCHMARK(BM_WaveformOfFiveMinuteStereoClipWithoutSummary)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SummaryOfFiveMinuteStereoClip(benchmark::State& state) {
    std::list<std::vector<float>> channels{Tone(300LL * kRate, 220), Tone(300LL * kRate, 330)};
    for (auto _ : state) {
        const zerlin::WaveformSummary summary = zerlin::BuildWaveformSummary(channels);
        benchmark::DoNotOptimize(summary.largest.front().data());
    }
    bench::ReportFrames(state);
}
BENCHMARK(BM_SummaryOfFiveMinuteStereoClip)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CachedRepaintOfTheClip(benchmark::State& state) {
    // The clip's 288,000 ticks plus 1920, one 4/4 bar of four 480-tick beats, leave some room
    // after its end.
    Arrangement arrangement(300 * 960 + 1920);
    auto track = std::make_shared<zerlin::AudioTrack>();
    arrangement.work->AddTrack(track);
    const auto clip = arrangement.AddClip(track, 0, 300, 2);
    arrangement.Show();
    // The lookup follows Show because the item belongs to the synced scene. It returns the general
    // item type, hence the cast.
    auto* item = dynamic_cast<zerlin::AudioPatternItem*>(arrangement.state->FindPatternItem(clip));
    QImage target(1920, 76, QImage::Format_ARGB32_Premultiplied);
    QStyleOptionGraphicsItem option;
    {
        // The inner scope ends this painter before the loop opens its own: a QImage accepts only
        // one active painter at a time.
        QPainter painter(&target);
        item->paint(&painter, &option, arrangement.view->viewport());  // the first paint computes
    }
    for (auto _ : state) {
        QPainter painter(&target);
        item->paint(&painter, &option, arrangement.view->viewport());
    }
    bench::ReportFrames(state);
}
BENCHMARK(BM_CachedRepaintOfTheClip)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OneMoveWith20SelectedPatterns(benchmark::State& state) {
    // Four tracks of five patterns make the 20. Each pattern is 3840 ticks long with an equal gap
    // after it, and the last ends at 1920 + 4 * 7680 + 3840 = 36,480, far inside the 153,600 ticks
    // of the work.
    Arrangement arrangement(40 * 3840);
    for (int t = 0; t < 4; ++t) {
        auto track = std::make_shared<zerlin::SingTrack>(QStringLiteral("#50B9FA"), QStringLiteral("bench"));
        arrangement.work->AddTrack(track);
        for (int p = 0; p < 5; ++p) {
            track->AddPattern(std::make_shared<zerlin::SingPattern>(1920 + p * 7680, 3840));
        }
    }
    arrangement.Show();
    zerlin::BasePatternItem* dragged = nullptr;
    for (zerlin::BasePatternItem* item : arrangement.state->AllPatternItems()) {
        item->setSelected(true);
        // The last item listed becomes the one under the pointer. Which one it is hardly matters,
        // as all of them are selected.
        dragged = item;
    }
    // A second loop, so that every item is already selected when the first edit begins.
    for (zerlin::BasePatternItem* item : arrangement.state->AllPatternItems()) {
        item->BeginEdit();  // as after the first move
    }
    zerlin::PatternMoveOp op(arrangement.state.get());
    QGraphicsSceneMouseEvent event(QEvent::GraphicsSceneMouseMove);
    // A point inside the item, 20 px right of and 30 px below its origin, in scene coordinates
    // like the event positions below.
    const QPointF press = dragged->scenePos() + QPointF(20, 30);
    // The item keeps its press point from a real press; here the operation measures from the same.
    QGraphicsSceneMouseEvent press_event(QEvent::GraphicsSceneMousePress);
    press_event.setScenePos(press);
    press_event.setButton(Qt::LeftButton);
    arrangement.view->scene()->sendEvent(dragged, &press_event);
    int step = 0;
    for (auto _ : state) {
        // Alternate between two pointer positions a beat apart, as a slow drag does.
        event.setScenePos(press + QPointF((step++ % 2) * 48, 0));
        // Called directly, which leaves the scene's event dispatch out of the measured time.
        op.Move(&event, dragged);
    }
    bench::ReportFrames(state);
}
BENCHMARK(BM_OneMoveWith20SelectedPatterns)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScrollThirtyTracks(benchmark::State& state) {
    const int song_ticks = 20 * 9600;  // 20 patterns of 9600 ticks (10 s) per singing track
    Arrangement arrangement(song_ticks);
    for (int t = 0; t < 20; ++t) {
        auto track = std::make_shared<zerlin::SingTrack>(QStringLiteral("#50B9FA"), QStringLiteral("bench"));
        arrangement.work->AddTrack(track);
        for (int p = 0; p < 20; ++p) {
            auto pattern = std::make_shared<zerlin::SingPattern>(p * 9600, 9600);
            // 200 notes of 48 ticks fill the 9600-tick pattern exactly, giving 80,000 notes over
            // the 20 tracks. Pitches stay within 48 to 71, and `t` shifts the sequence from track
            // to track.
            for (int n = 0; n < 200; ++n) {
                pattern->AddNote(std::make_shared<zerlin::Note>(n * 48, 48, 48 + (n * 7 + t) % 24));
            }
            track->AddPattern(pattern);
        }
    }
    for (int t = 0; t < 10; ++t) {
        auto track = std::make_shared<zerlin::AudioTrack>();
        arrangement.work->AddTrack(track);
        // Mono clips of three minutes, each starting a second after the previous one. The last
        // ends at 8640 + 172,800 = 181,440 ticks, before the song's 192,000.
        arrangement.AddClip(track, t * 960, 180, 1);
    }
    arrangement.Show();
    QScrollBar* bar = arrangement.view->horizontalScrollBar();
    QImage target(arrangement.view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    int step = 0;
    for (auto _ : state) {
        // Moves 200 px on each time and wraps: with a maximum of 1000 the values are 0, 200, 400,
        // 600, 800, then 0 again. The lower bound of 1 avoids a modulo by zero when there is
        // nothing to scroll.
        bar->setValue((step++ * 200) % std::max(bar->maximum(), 1));
        QPainter painter(&target);
        // Rendering into the image paints within the timed loop, without waiting for a paint
        // event.
        arrangement.view->render(&painter);
    }
    bench::ReportFrames(state);
}
// Seven repetitions, reported only as aggregates, supply the median that the target refers to.
// Each repetition runs the whole function again, so the arrangement is rebuilt outside the timing.
BENCHMARK(BM_ScrollThirtyTracks)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

}  // namespace

// No QApplication is made here, though the widgets above can't exist without one, so the helper
// has to provide it before any benchmark body runs.
int main(int argc, char** argv) { return bench::RunOffscreenBenchmarks(argc, argv); }
