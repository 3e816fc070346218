// The parameter canvas's two hot paths at their frame budgets (60 Hz, 16.7 ms a frame): a full
// repaint of a 1920-px canvas with an edited energy curve over a volume preview (target: a third
// of a frame), and one pointer move of a pen stroke on a ten-minute pattern of 288,000 ticks
// (an eighth of a frame). Each reports its time in frames as the counter "frames".
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <cstdlib>
#include <memory>

#include "center/user_work_center.h"
#include "support/offscreen_frames.h"
#include "view/piano/params/params_canvas.h"
#include "view/piano/piano_state.h"
#include "view/piano/piano_widget.h"
#include "works/bean/note.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/work.h"

namespace {

constexpr int kTicks = 288000;  // ten minutes at 60 BPM

// A ten-minute pattern with a note every beat and edited energy and volume everywhere, open in
// a piano roll whose canvas is 1920 x 150.
struct Canvas {
    std::shared_ptr<zerlin::Work> work = std::make_shared<zerlin::Work>();
    std::shared_ptr<zerlin::SingTrack> track =
        std::make_shared<zerlin::SingTrack>(QStringLiteral("#50B9FA"), QStringLiteral("bench"));
    std::shared_ptr<zerlin::SingPattern> pattern = std::make_shared<zerlin::SingPattern>(0, kTicks);
    std::unique_ptr<zerlin::PianoState> controller = std::make_unique<zerlin::PianoState>(*zerlin::CurrentDocument());
    std::unique_ptr<zerlin::PianoWidget> view;
    std::unique_ptr<zerlin::ParamsCanvas> canvas;

    Canvas() {
        work->AddTempo(0, 60.0F);
        work->AddBeat(0, 4, 4);
        work->set_duration(kTicks + 1920);
        work->AddTrack(track);
        for (int i = 0; i < kTicks / 480; ++i) {
            pattern->AddNote(std::make_shared<zerlin::Note>(i * 480, 400, 60 + i % 12));
        }
        for (int i = 0; i <= kTicks; ++i) {
            pattern->GetCurve(1)[i] = 0.5F + 0.3F * static_cast<float>((i / 97) % 3) / 3.0F;
            pattern->GetCurve(2)[i] = 1.0F + 0.5F * static_cast<float>((i / 131) % 2);
        }
        track->AddPattern(pattern);
        zerlin::UserWorkCenter::GetInstance()->SetCurrentWork(1, work);
        view = std::make_unique<zerlin::PianoWidget>(controller.get());
        view->resize(1920 + 83, 600);
        view->show();
        controller->SwitchPattern(track, pattern);
        canvas = std::make_unique<zerlin::ParamsCanvas>(nullptr, controller.get(), controller->scale_x());
        canvas->resize(1920, 150);
        canvas->set_edit_type(zerlin::kCurveEnergy);
        canvas->set_preview_type(zerlin::kCurveVolume);
        canvas->set_tool_type(zerlin::kToolPen);
        canvas->show();
    }
    ~Canvas() {
        canvas.reset();
        view.reset();
        controller.reset();
    }

    void Send(QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons buttons) const {
        QMouseEvent event(type, pos, canvas->mapToGlobal(pos), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(canvas.get(), &event);
    }
};

void BM_CanvasRepaint1920(benchmark::State& state) {
    Canvas c;
    QImage image(c.canvas->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        c.canvas->render(&painter);
    }
    bench::ReportFrames(state);
}
BENCHMARK(BM_CanvasRepaint1920)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OneMoveOfAPenStroke(benchmark::State& state) {
    Canvas c;
    c.Send(QEvent::MouseButtonPress, {900, 75}, Qt::LeftButton, Qt::LeftButton);
    int step = 0;
    for (auto _ : state) {
        // A quick stroke: 8 px (80 ticks) a move, back and forth over the middle of the canvas.
        const double x = 900 + 8 * (step++ % 2);
        c.Send(QEvent::MouseMove, {x, 40.0 + (step % 7) * 10}, Qt::NoButton, Qt::LeftButton);
    }
    bench::ReportFrames(state);
}
BENCHMARK(BM_OneMoveOfAPenStroke)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return bench::RunOffscreenBenchmarks(argc, argv); }
