// With snap on, what the user places lands on the grid they see, at any zoom: a pen stroke's end
// on the nearest line, a click on the ruler and the paste that follows it on the line at or
// before the click.
#include <gtest/gtest.h>

#include <QTest>

#include "audio/audio_control.h"
#include "view/clipboard/zl_clip_board.h"
#include "view/editor/editor_fixture.h"
#include "view/editor/time_scale_widget.h"
#include "view/piano/piano_fixture.h"
#include "works/bean/curve_container.h"

namespace zerlin::test {
namespace {

// Zoom factors of the roll, from zoomed out to far in: a grid step (120 ticks) is 6 to 360 pixels.
constexpr double kFactors[] = {0.5, 1.0, 3.0, 12.0, 30.0};

class SnapPositionsTest : public PianoFixture {
protected:
    void SetUp() override {
        PianoFixture::SetUp();
        Open(pattern_a);
    }
    void TearDown() override {
        HoldCtrl(view.get(), false);
        Singleton<ZLClipBoard>::DestroyInstance();
        PianoFixture::TearDown();
    }

    /// Zooms to `factor` with absolute tick `tick` 300 pixels into the viewport.
    void ZoomTo(double factor, int tick) {
        controller->scale_x()->set_scale_factor(factor);
        ASSERT_DOUBLE_EQ(controller->scale_x()->factor(), factor);
        view->ScrollTickToViewX(tick, 300);
    }
    /// Viewport x of an absolute tick.
    int ViewX(int tick) const { return view->mapFromScene(QPointF(tick * px() + 0.01, 0)).x(); }
    QPoint AtX(int x, double key) const { return {x, At(kPatternStart, key).y()}; }
};

TEST_F(SnapPositionsTest, APenStrokeEndsOnTheNearestGridLine) {
    UseTool(1);
    // From a grid line at absolute 2880, towards the line four steps on (3360).
    const int start = 2880;
    const int line = start + 480;
    struct Case {
        const char* name;
        int pixels_from_line;  // viewport pixels from the line where the stroke ends
        bool ctrl;
        int expected_length;  // -1: the raw length
    };
    const Case cases[] = {
        {"a few pixels short of the line", -2, false, 480},
        {"a few pixels past the line", 2, false, 480},
        {"with Ctrl held the raw end", -2, true, -1},
    };
    for (const double factor : kFactors) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "factor " << factor << ": " << c.name);
            ZoomTo(factor, start);
            // Pressed inside the first cell, which the note starts at.
            const QPoint from = At(start + 60, 64);
            const QPoint to = AtX(ViewX(line) + c.pixels_from_line, 64);
            HoldCtrl(view.get(), c.ctrl);
            Drag(viewport(), from, to, Qt::LeftButton, c.ctrl ? Qt::ControlModifier : Qt::NoModifier);
            HoldCtrl(view.get(), false);
            ASSERT_EQ(pattern_a->GetNoteCount(), 1);
            const auto note = pattern_a->GetNote(0);
            const int raw_start = static_cast<int>(view->mapToScene(from).x() / px()) - kPatternStart;
            const int raw_end = static_cast<int>(view->mapToScene(to).x() / px()) - kPatternStart;
            EXPECT_EQ(note->start_pos(), c.ctrl ? raw_start : start - kPatternStart);
            EXPECT_EQ(note->width_pos(), c.expected_length >= 0 ? c.expected_length : raw_end - raw_start);
            stack()->undo();  // the note and its item go
            ASSERT_EQ(pattern_a->GetNoteCount(), 0);
        }
    }
}

TEST_F(SnapPositionsTest, ARulerClickSeeksToTheGridAndAPasteStartsThere) {
    // Two copied notes a beat apart, their curves with them.
    NoteContent content;
    content.notes = {std::make_shared<Note>(0, 240, 60), std::make_shared<Note>(480, 240, 62)};
    content.curves = std::make_shared<CurveContainer>(720);
    ZLClipBoard* board = ZLClipBoard::GetInstance();
    // Bar 3 begins at absolute tick 3840; a click a few pixels right of its line.
    const int bar_three = 3840;
    for (const double factor : kFactors) {
        SCOPED_TRACE(testing::Message() << "factor " << factor);
        ZoomTo(factor, bar_three);
        TimeScaleWidget* ruler = view->GetTimeScaleWidget();
        const QPointF click(ViewX(bar_three) + 3, 20);
        const int raw = static_cast<int>(view->mapToScene(QPoint(click.toPoint().x(), 0)).x() / px());
        ASSERT_GT(raw, bar_three);
        Drag(ruler, click, click, Qt::LeftButton);
        // On the 1/16 grid: the line at or before the click.
        const int snapped = raw - (raw - bar_three) % 120;
        EXPECT_EQ(PlayTick(), snapped);

        board->SetContent(ZLClipBoard::kFocusNotes, content);
        ASSERT_TRUE(board->PasteNotes(controller.get(), false));
        ASSERT_EQ(pattern_a->GetNoteCount(), 2);
        EXPECT_EQ(kPatternStart + pattern_a->GetNote(0)->start_pos(), snapped);
        EXPECT_EQ(kPatternStart + pattern_a->GetNote(1)->start_pos(), snapped + 480);
        stack()->undo();
        ASSERT_EQ(pattern_a->GetNoteCount(), 0);
    }
}

// Ctrl+V holds Ctrl, which elsewhere means "do not snap": the play head stopped between grid
// lines still pastes on the grid while the work snaps, and exactly there when it does not.
TEST_F(SnapPositionsTest, APasteFromAPlayHeadBetweenLinesFollowsTheSnapSwitch) {
    NoteContent content;
    content.notes = {std::make_shared<Note>(0, 240, 60)};
    ZLClipBoard* board = ZLClipBoard::GetInstance();
    for (const bool snap : {true, false}) {
        SCOPED_TRACE(snap ? "snap on" : "snap off");
        work->set_is_open_adsorb(snap);
        AudioControl::GetInstance()->SeekToTick(3885);
        ASSERT_EQ(PlayTick(), 3885);
        HoldCtrl(view.get(), true);
        board->SetContent(ZLClipBoard::kFocusNotes, content);
        ASSERT_TRUE(board->PasteNotes(controller.get(), false));
        HoldCtrl(view.get(), false);
        ASSERT_EQ(pattern_a->GetNoteCount(), 1);
        EXPECT_EQ(kPatternStart + pattern_a->GetNote(0)->start_pos(), snap ? 3840 : 3885);
        stack()->undo();
    }
}

}  // namespace
}  // namespace zerlin::test
