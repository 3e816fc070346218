#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <cmath>

#include "ai/engine/fragment_feature.h"
#include "view/piano/params/params_canvas.h"
#include "view/piano/piano_fixture.h"
#include "edit/command/params/curve_edit_command.h"
#include "support/test_pictures.h"

namespace zerlin::test {
namespace {

// A 1000 x 150 canvas over the piano view, with pattern A open (ticks 1920..9600, 960 ticks a
// second). At the view's factor one canvas pixel is 10 ticks.
class ParamsCanvasTest : public PianoFixture {
protected:
    static constexpr int kHeight = 150;

    void SetUp() override {
        PianoFixture::SetUp();
        Open(pattern_a);
        canvas = std::make_unique<ParamsCanvas>(nullptr, controller.get(), controller->scale_x());
        canvas->resize(1000, kHeight);
        canvas->show();
        canvas->set_edit_type(kCurveEnergy);
        canvas->set_preview_type(kCurveVolume);
        canvas->set_tool_type(kToolPen);
        ASSERT_GT(T(600) - T(100), 1000);
        ASSERT_GE(T(100), 0);
    }
    void TearDown() override {
        canvas.reset();
        PianoFixture::TearDown();
    }

    /// Pattern tick under canvas x.
    int T(int x) const { return canvas->XToTick(x); }
    QList<float>& Curve(int type) const { return pattern_a->GetCurve(type); }
    void Fill(int type, int from, int to, float value) const {
        for (int i = from; i <= to; ++i) {
            Curve(type)[i] = value;
        }
    }
    void Stroke(std::initializer_list<QPoint> points) const {
        auto it = points.begin();
        QTest::mousePress(canvas.get(), Qt::LeftButton, Qt::NoModifier, *it);
        QPoint last = *it;
        for (++it; it != points.end(); ++it) {
            QTest::mouseMove(canvas.get(), *it);
            last = *it;
        }
        QTest::mouseRelease(canvas.get(), Qt::LeftButton, Qt::NoModifier, last);
    }
    const CurveEditCommand* LastCommand() const {
        return stack()->count() > 0 ? dynamic_cast<const CurveEditCommand*>(stack()->command(stack()->count() - 1))
                                    : nullptr;
    }
    QImage Render(const QString& name) const {
        QImage image(canvas->size(), QImage::Format_ARGB32);
        image.fill(QColor(0x10, 0x12, 0x16));
        canvas->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        zerlin::test::KeepTestPicture(image, QStringLiteral("params_%1.png").arg(name));
        return image;
    }
    /// Whether a line of `colour` crosses column x within a pixel of row y (antialiasing spreads
    /// a line over two rows).
    static bool LineNear(const QImage& image, int x, double y, QColor colour) {
        for (int row = static_cast<int>(std::floor(y)) - 1; row <= static_cast<int>(std::ceil(y)) + 1; ++row) {
            if (row < 0 || row >= image.height()) {
                continue;
            }
            const QColor got = image.pixelColor(x, row);
            // At least about half of the line's colour over the dark background.
            const auto near = [](int channel, int target) { return std::abs(channel - target) < 0.5 * target + 20; };
            const bool yellowish = got.green() - got.blue() > (colour.green() - colour.blue()) / 3;
            const bool greyish = std::abs(got.red() - got.blue()) < 20 && got.red() > 80;
            const bool wanted_yellow = colour.green() - colour.blue() > 100;
            if (near(got.red(), colour.red()) && near(got.green(), colour.green()) &&
                (wanted_yellow ? yellowish : greyish)) {
                return true;
            }
        }
        return false;
    }
    /// Gives pattern A a rendered energy of `value` over its whole length.
    void RenderEnergy(float value) {
        work->ResetParams();
        auto fragment = FragmentOver(pattern_a);
        auto reply = std::make_shared<ZW::Singing::MetadataReply>();
        for (int i = 0; i < 2000; ++i) {  // 10 s of 5-ms frames
            reply->add_energy(value);
        }
        fragment->set_addition_metadata_reply(reply);
        work->ApplyAdditionMetadata(fragment);
    }

    std::unique_ptr<ParamsCanvas> canvas;
    const QColor edited{0xE6, 0xFF, 0x47};
    const QColor rendered{192, 192, 192};
};

TEST_F(ParamsCanvasTest, PenInterpolatesBetweenPointerPositionsAsOneCommand) {
    Stroke({{200, 75}, {300, 30}});  // 0.5 to 0.8
    const int a = T(200);
    const int b = T(300);
    EXPECT_NEAR(Curve(1)[a], 0.5f, 1e-5);
    EXPECT_NEAR(Curve(1)[(a + b) / 2], 0.65f, 0.01);
    EXPECT_NEAR(Curve(1)[b], 0.8f, 1e-5);
    EXPECT_FLOAT_EQ(Curve(1)[a - 1], -1.0f);
    EXPECT_FLOAT_EQ(Curve(1)[b + 1], -1.0f);
    ASSERT_EQ(stack()->count(), 1);
    const auto* command = LastCommand();
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->start_tick(), a);
    EXPECT_EQ(command->new_values().size(), b - a + 1);
    EXPECT_EQ(command->curve_type(), kCurveEnergy);
    stack()->undo();
    EXPECT_FLOAT_EQ(Curve(1)[(a + b) / 2], -1.0f);
    stack()->redo();
    EXPECT_NEAR(Curve(1)[(a + b) / 2], 0.65f, 0.01);
}

TEST_F(ParamsCanvasTest, VolumePenValuesAreDoubled) {
    canvas->set_edit_type(kCurveVolume);
    Stroke({{200, 75}, {250, 75}});
    EXPECT_FLOAT_EQ(Curve(2)[T(220)], 1.0f);
}

TEST_F(ParamsCanvasTest, PointsAboveOrBelowThePanelLeaveTheirTicksAlone) {
    Fill(1, T(100), T(600), 0.3f);
    const struct {
        const char* name;
        int y_from;
        int y_to;
    } strokes[] = {{"above", -10, -40}, {"below", kHeight + 5, kHeight + 30}};
    for (const auto& stroke : strokes) {
        SCOPED_TRACE(stroke.name);
        Stroke({{200, stroke.y_from}, {300, stroke.y_to}});
        for (int i = T(200); i <= T(300); ++i) {
            ASSERT_FLOAT_EQ(Curve(1)[i], 0.3f) << i;
        }
    }
    // A stroke leaving the panel keeps what lay inside it.
    Stroke({{400, 75}, {500, -75}});  // 0.5 .. 1.5: the first half is inside
    EXPECT_NEAR(Curve(1)[T(420)], 0.7f, 0.01);
    EXPECT_FLOAT_EQ(Curve(1)[T(480)], 0.3f);
}

TEST_F(ParamsCanvasTest, UndoRestoresEveryTickTheStrokeTouched) {
    // Out to x 400 and back to 300: the ticks beyond the release point were written too.
    Stroke({{200, 75}, {400, 75}, {300, 30}});  // back from 0.5 at x 400 to 0.8 at x 300
    EXPECT_NEAR(Curve(1)[T(380)], 0.56f, 1e-3);
    const auto* command = LastCommand();
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->start_tick(), T(200));
    EXPECT_EQ(command->new_values().size(), T(400) - T(200) + 1);
    stack()->undo();
    for (int i = T(200); i <= T(400); ++i) {
        ASSERT_FLOAT_EQ(Curve(1)[i], -1.0f) << i;
    }
    stack()->redo();
    EXPECT_NEAR(Curve(1)[T(380)], 0.56f, 1e-3);
}

TEST_F(ParamsCanvasTest, ClickWithoutMovementCommitsOneTick) {
    Stroke({{250, 75}});
    const auto* command = LastCommand();
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->start_tick(), T(250));
    EXPECT_EQ(command->new_values().size(), 1);
    EXPECT_EQ(command->old_values(), command->new_values());
}

TEST_F(ParamsCanvasTest, StrokesBeyondThePatternEndsStopAtThem) {
    // Pattern B (ticks 11520..15360) scrolled to start 300 px into the canvas.
    Open(pattern_b);
    auto* bar = view->horizontalScrollBar();
    bar->setValue(bar->value() + static_cast<int>(std::lround(canvas->TickToX(0))) - 300);
    ASSERT_NEAR(canvas->TickToX(0), 300, 1);
    QList<float>& curve = pattern_b->GetCurve(1);

    // Left of the start nothing changes, not even the stroke's last point, until it comes back.
    Stroke({{350, 75}, {250, 75}, {200, 30}, {400, 30}});
    for (int i = 0; i < T(350); ++i) {
        ASSERT_FLOAT_EQ(curve[i], -1.0f) << i;
    }
    EXPECT_NEAR(curve[T(350)], 0.5f, 1e-5);
    EXPECT_NEAR(curve[T(400)], 0.8f, 1e-5);

    // Right of the end only the last tick is written, and it survives undo and redo.
    const int end_x = static_cast<int>(canvas->TickToX(pattern_b->real_dur()));
    Stroke({{end_x + 100, 75}, {end_x + 200, 30}});
    EXPECT_NEAR(curve[pattern_b->real_dur()], 0.5f, 1e-5);
    EXPECT_FLOAT_EQ(curve[pattern_b->real_dur() - 1], -1.0f);
    stack()->undo();
    stack()->redo();
    EXPECT_NEAR(curve[pattern_b->real_dur()], 0.5f, 1e-5);
}

TEST_F(ParamsCanvasTest, ErasedTicksShowTheRenderedEnergyAndTheNeutralVolume) {
    RenderEnergy(0.4f);
    ASSERT_NEAR(work->GetRenderedCurveValue(pattern_a->pattern_id(), 1, T(450)), 0.4f, 1e-6);
    Fill(1, 0, pattern_a->real_dur(), 0.8f);  // row 30
    Fill(2, 0, pattern_a->real_dur(), 1.5f);  // row 37.5
    canvas->set_tool_type(kToolEraser);
    Stroke({{400, 75}, {500, 75}});
    for (int i = T(400); i <= T(500); ++i) {
        ASSERT_FLOAT_EQ(Curve(1)[i], -1.0f) << i;
    }
    const int erased = 450;
    const int kept = 700;

    const QImage energy = Render(QStringLiteral("erased_energy"));
    EXPECT_TRUE(LineNear(energy, kept, 30, edited));
    EXPECT_TRUE(LineNear(energy, kept, 90, rendered));
    EXPECT_TRUE(LineNear(energy, erased, 90, edited));  // the edited line follows the rendered one
    EXPECT_FALSE(LineNear(energy, erased, 30, edited));

    canvas->set_edit_type(kCurveVolume);
    Stroke({{400, 75}, {500, 75}});
    const QImage volume = Render(QStringLiteral("erased_volume"));
    EXPECT_TRUE(LineNear(volume, kept, 37.5, edited));
    EXPECT_TRUE(LineNear(volume, erased, 75, edited));
    EXPECT_FALSE(LineNear(volume, erased, 37.5, edited));
}

TEST_F(ParamsCanvasTest, PreviewAreaFillsBelowThePreviewCurve) {
    Fill(2, T(300), T(600), 1.5f);  // volume preview row 37.5; elsewhere the neutral row 75
    const QImage image = Render(QStringLiteral("preview"));
    const QColor background(0x10, 0x12, 0x16);
    const QColor filled = image.pixelColor(450, 60);
    const QColor empty = image.pixelColor(700, 60);
    EXPECT_GT(filled.red(), background.red() + 15);  // white at alpha 26 over the background
    EXPECT_LT(filled.red(), background.red() + 35);
    EXPECT_EQ(empty, background);
    EXPECT_GT(image.pixelColor(700, 120).red(), background.red() + 15);
    EXPECT_EQ(image.pixelColor(900, 120), background);  // past the pattern's end
}

// Fader on the volume curve, two notes: [0, 480) and [960, 1440) of pattern A.
class ParamsFaderTest : public ParamsCanvasTest {
protected:
    void SetUp() override {
        ParamsCanvasTest::SetUp();
        first = AddNote(pattern_a, 0, 480, 60);
        second = AddNote(pattern_a, 960, 480, 62);
        canvas->set_edit_type(kCurveVolume);
        canvas->set_tool_type(kToolFader);
    }
    int X(int tick) const { return static_cast<int>(std::lround(canvas->TickToX(tick))); }

    std::shared_ptr<Note> first;
    std::shared_ptr<Note> second;
};

TEST_F(ParamsFaderTest, ValuePushedPastTheTopLeavesItOnlyAfterComingBackByTheOvershoot) {
    Fill(2, 0, 480, 1.8f);
    const int x = X(200);
    QTest::mousePress(canvas.get(), Qt::LeftButton, Qt::NoModifier, {x, 100});
    QTest::mouseMove(canvas.get(), {x, 55});  // up by 0.3: 2.0, 0.1 past the top
    EXPECT_FLOAT_EQ(Curve(2)[100], 2.0f);
    QTest::mouseMove(canvas.get(), {x, 61});  // back by 0.04: still 0.06 past it
    EXPECT_FLOAT_EQ(Curve(2)[100], 2.0f);
    QTest::mouseMove(canvas.get(), {x, 73});  // back by 0.08 more: 0.02 below the top
    EXPECT_NEAR(Curve(2)[100], 1.98f, 1e-5);
    EXPECT_FLOAT_EQ(Curve(2)[600], -1.0f);  // outside the note
    QTest::mouseRelease(canvas.get(), Qt::LeftButton, Qt::NoModifier, {x, 73});
    const auto* command = LastCommand();
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->start_tick(), 0);
    EXPECT_FLOAT_EQ(command->old_values()[100], 1.8f);
    stack()->undo();
    EXPECT_FLOAT_EQ(Curve(2)[100], 1.8f);
}

TEST_F(ParamsFaderTest, BlankTicksStartFromUnityAndTheGapBetweenSelectedNotesStays) {
    first->set_is_selected(true);
    second->set_is_selected(true);
    Fill(2, 481, 959, 0.25f);
    const int x = X(1200);
    QTest::mousePress(canvas.get(), Qt::LeftButton, Qt::NoModifier, {x, 100});
    QTest::mouseMove(canvas.get(), {x, 85});  // up by 0.1
    QTest::mouseRelease(canvas.get(), Qt::LeftButton, Qt::NoModifier, {x, 85});
    EXPECT_FLOAT_EQ(Curve(2)[0], 1.1f);
    EXPECT_FLOAT_EQ(Curve(2)[480], 1.1f);  // the gap's ends belong to the notes
    for (int i = 481; i < 960; ++i) {
        ASSERT_FLOAT_EQ(Curve(2)[i], 0.25f) << i;
    }
    EXPECT_FLOAT_EQ(Curve(2)[1439], 1.1f);
    EXPECT_FLOAT_EQ(Curve(2)[1441], -1.0f);
    EXPECT_EQ(stack()->count(), 1);
}

TEST_F(ParamsFaderTest, PressAwayFromEveryNoteChangesNothing) {
    const QList<float> before = Curve(2);
    const int x = X(3000);
    QTest::mousePress(canvas.get(), Qt::LeftButton, Qt::NoModifier, {x, 100});
    QTest::mouseMove(canvas.get(), {x, 40});
    QTest::mouseRelease(canvas.get(), Qt::LeftButton, Qt::NoModifier, {x, 40});
    EXPECT_EQ(Curve(2), before);
    EXPECT_EQ(stack()->count(), 0);
}

// Pitch trend on a rap pattern: notes keep their trend between tonic - 10 and tonic + 10.
class ParamsTrendTest : public ParamsCanvasTest {
protected:
    void SetUp() override {
        ParamsCanvasTest::SetUp();
        pattern_a->set_rap_type(1);
        wide = AddNote(pattern_a, 960, 1920, 60);   // 192 px at the view's factor
        narrow = AddNote(pattern_a, 4800, 150, 60);  // 15 px
        for (const auto& note : {wide, narrow}) {
            note->set_tonic(60);
            note->set_computed_left_pitch(58.0f);
            note->set_computed_right_pitch(62.0f);
        }
        canvas->set_rap_edit_type(true);
    }
    int X(int tick) const { return static_cast<int>(std::lround(canvas->TickToX(tick))); }

    std::shared_ptr<Note> wide;
    std::shared_ptr<Note> narrow;
};

TEST_F(ParamsTrendTest, DraggingAnEndMovesOnlyThatEndAndUndoLeavesTheNoteUnset) {
    const struct {
        const char* name;
        int x_from_start;  // press position from the wide note's start
        float left;
        float right;
    } grips[] = {{"left end", 5, 60.0f, 62.0f}, {"middle", 96, 60.0f, 64.0f}, {"right end", 187, 58.0f, 64.0f}};
    for (const auto& grip : grips) {
        SCOPED_TRACE(grip.name);
        const int x = X(960) + grip.x_from_start;
        Stroke({{x, 100}, {x, 85}});  // up by a tenth of the range: 2 semitones
        EXPECT_FLOAT_EQ(wide->left_pitch(), grip.left);
        EXPECT_FLOAT_EQ(wide->right_pitch(), grip.right);
        stack()->undo();
        EXPECT_FLOAT_EQ(wide->left_pitch(), -1.0f);
        EXPECT_FLOAT_EQ(wide->right_pitch(), -1.0f);
        stack()->clear();
    }
}

TEST_F(ParamsTrendTest, NarrowNoteIsGrabbedByItsLeftEnd) {
    const int x = X(4800) + 8;  // also within 10 px of its end
    Stroke({{x, 100}, {x, 85}});
    EXPECT_FLOAT_EQ(narrow->left_pitch(), 60.0f);
    EXPECT_FLOAT_EQ(narrow->right_pitch(), 62.0f);
}

TEST_F(ParamsTrendTest, EraserClearsTheTrendOfEveryNoteItCrosses) {
    wide->set_left_pitch(55.0f);
    wide->set_right_pitch(65.0f);
    narrow->set_left_pitch(57.0f);
    narrow->set_right_pitch(63.0f);
    canvas->set_tool_type(kToolEraser);
    Stroke({{X(2000), 75}, {X(4850), 75}});
    EXPECT_FLOAT_EQ(wide->left_pitch(), -1.0f);
    EXPECT_FLOAT_EQ(narrow->right_pitch(), -1.0f);
    ASSERT_EQ(stack()->count(), 1);
    stack()->undo();
    EXPECT_FLOAT_EQ(wide->right_pitch(), 65.0f);
    EXPECT_FLOAT_EQ(narrow->left_pitch(), 57.0f);

    Stroke({{X(6000), 75}, {X(6500), 75}});  // over no note
    EXPECT_EQ(stack()->index(), 0);
}

}  // namespace
}  // namespace zerlin::test
