// The piano roll's hot paths at their frame budgets (60 Hz, 16.7 ms a frame): opening a pattern
// of 2,000 notes (target: 9 frames), a full 1920 x 1080 repaint with 2,000 notes and 20,000
// reference notes (1 frame), one pointer move of a 200-note drag (half a frame), and a key move,
// its undo and a quantize of 2,000 selected notes (1 frame each, 16 ms).
// Each reports its time in frames as the counter "frames".
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <memory>

#include "center/user_work_center.h"
#include "document/document.h"
#include "support/offscreen_frames.h"
#include "view/piano/note_drag_op.h"
#include "view/piano/piano_state.h"
#include "view/piano/piano_widget.h"
#include "view/piano/sing_note_item.h"
#include "works/bean/note.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/work.h"

namespace {

// One open pattern of `notes` quarter notes and `reference_notes` notes spread over patterns of a
// second track, in a piano roll of 1920 x 1080.
struct Roll {
    std::shared_ptr<zerlin::Work> work = std::make_shared<zerlin::Work>();
    std::shared_ptr<zerlin::SingTrack> track =
        std::make_shared<zerlin::SingTrack>(QStringLiteral("#50B9FA"), QStringLiteral("bench"));
    std::shared_ptr<zerlin::SingPattern> pattern;
    std::unique_ptr<zerlin::PianoState> controller = std::make_unique<zerlin::PianoState>(*zerlin::CurrentDocument());
    std::unique_ptr<zerlin::PianoWidget> view;

    // `offset` shifts every note off the quarter-note grid.
    Roll(int notes, int reference_notes, int offset = 0) {
        work->AddTempo(0, 120.0F);
        work->AddBeat(0, 4, 4);
        work->AddTone(0, QStringLiteral("C大调"));
        work->set_duration(notes * 480 + 1920);
        work->AddTrack(track);
        pattern = std::make_shared<zerlin::SingPattern>(0, notes * 480);
        for (int i = 0; i < notes; ++i) {
            auto note = std::make_shared<zerlin::Note>(i * 480 + offset, offset == 0 ? 480 : 400, 48 + (i * 5) % 24);
            note->set_state(zerlin::Note::kStateValid);
            pattern->AddNote(note);
        }
        track->AddPattern(pattern);
        // A drawn pitch line under every note, which moves with the notes.
        for (float& value : pattern->GetCurve(0)) {
            value = 60.0f;
        }
        auto other = std::make_shared<zerlin::SingTrack>(QStringLiteral("#FF3A3A"), QStringLiteral("bench"));
        work->AddTrack(other);
        // Ten patterns side by side over the same time: reference lines fill every visible bar.
        const int per_pattern = reference_notes / 10;
        for (int p = 0; p < 10 && per_pattern > 0; ++p) {
            auto reference = std::make_shared<zerlin::SingPattern>(0, per_pattern * 240);
            for (int i = 0; i < per_pattern; ++i) {
                auto note = std::make_shared<zerlin::Note>(i * 240, 240, 40 + (i + p * 3) % 40);
                note->set_state(zerlin::Note::kStateValid);
                reference->AddNote(note);
            }
            other->AddPattern(reference);
        }
        zerlin::UserWorkCenter::GetInstance()->SetCurrentWork(1, work);
        view = std::make_unique<zerlin::PianoWidget>(controller.get());
        view->resize(1920 + 83, 1080 + 35);
        view->show();
    }
    ~Roll() {
        view.reset();
        controller.reset();
    }
};

void BM_OpenPatternOf2000Notes(benchmark::State& state) {
    Roll roll(2000, 0);
    for (auto _ : state) {
        roll.controller->SwitchPattern(roll.track, roll.pattern);
        QApplication::processEvents();
        state.PauseTiming();
        roll.controller->SwitchPattern(nullptr, nullptr);
        state.ResumeTiming();
    }
    bench::ReportFrames(state);
}
BENCHMARK(BM_OpenPatternOf2000Notes)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FullRepaintWithReferenceNotes(benchmark::State& state) {
    Roll roll(2000, 20000);
    roll.controller->SwitchPattern(roll.track, roll.pattern);
    QImage image(roll.view->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        roll.view->render(&painter);
    }
    bench::ReportFrames(state);
}
BENCHMARK(BM_FullRepaintWithReferenceNotes)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OneMoveOfA200NoteDrag(benchmark::State& state) {
    Roll roll(2000, 0);
    roll.controller->SwitchPattern(roll.track, roll.pattern);
    for (int i = 0; i < 200; ++i) {
        roll.controller->GetNoteItem(roll.pattern->GetNote(i))->setSelected(true);
    }
    zerlin::SingNoteItem* dragged = roll.controller->GetNoteItem(roll.pattern->GetNote(0));
    zerlin::NoteDragOp op(roll.controller.get());
    const double px = roll.controller->PixelsPerTick();
    const double y = roll.controller->RowHeight() * 60;
    int step = 0;
    for (auto _ : state) {
        // Alternate between two pointer positions a grid step apart, as a slow drag does.
        op.Move(dragged, 240 * px, (240 + (step++ % 2) * 120) * px, y);
    }
    bench::ReportFrames(state);
}
BENCHMARK(BM_OneMoveOfA200NoteDrag)->Unit(benchmark::kMillisecond)->UseRealTime();

// The document's history, which the piano area's edits are executed on; emptied at the end.
struct UndoStack {
    ~UndoStack() { zerlin::CurrentDocument()->Clear(); }
};

void SelectAll(Roll& roll) {
    for (int i = 0; i < roll.pattern->GetNoteCount(); ++i) {
        roll.controller->GetNoteItem(roll.pattern->GetNote(i))->setSelected(true);
    }
}

void BM_KeyMoveOf2000SelectedNotes(benchmark::State& state) {
    Roll roll(2000, 0);
    roll.controller->SwitchPattern(roll.track, roll.pattern);
    SelectAll(roll);
    UndoStack undo;
    int step = 0;
    for (auto _ : state) {
        // Up and down in turn, as the arrow keys do: one undo step each.
        roll.controller->MoveSelectedNotes(0, (step++ % 2) == 0 ? 1 : -1, true);
    }
    bench::ReportFrames(state);
}
BENCHMARK(BM_KeyMoveOf2000SelectedNotes)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UndoOfA2000NoteMove(benchmark::State& state) {
    Roll roll(2000, 0);
    roll.controller->SwitchPattern(roll.track, roll.pattern);
    SelectAll(roll);
    UndoStack undo;
    roll.controller->MoveSelectedNotes(480, 0, true);
    for (auto _ : state) {
        zerlin::CurrentDocument()->Undo();
        state.PauseTiming();
        zerlin::CurrentDocument()->Redo();
        state.ResumeTiming();
    }
    bench::ReportFrames(state);
}
BENCHMARK(BM_UndoOfA2000NoteMove)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QuantizeOf2000SelectedNotes(benchmark::State& state) {
    Roll roll(2000, 0, 30);
    roll.controller->SwitchPattern(roll.track, roll.pattern);
    UndoStack undo;
    for (auto _ : state) {
        state.PauseTiming();
        SelectAll(roll);
        state.ResumeTiming();
        roll.controller->QuanTizeSelectedNotes();
        state.PauseTiming();
        if (zerlin::CurrentDocument()->count() != 1) {
            state.SkipWithError("quantize pushed no step");
            break;
        }
        zerlin::CurrentDocument()->Undo();
        zerlin::CurrentDocument()->Clear();
        state.ResumeTiming();
    }
    bench::ReportFrames(state);
}
BENCHMARK(BM_QuantizeOf2000SelectedNotes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return bench::RunOffscreenBenchmarks(argc, argv); }
