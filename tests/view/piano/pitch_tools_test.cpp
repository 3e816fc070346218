#include <QDir>
#include <QGraphicsSceneMouseEvent>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSignalSpy>
#include <QTest>

#include <array>
#include <cmath>
#include <functional>

#include "audio/background_rendering.h"
#include "center/user_work_center.h"
#include "document/document.h"
#include "document/model_notice.h"
#include "edit/command/params/curve_edit_command.h"
#include "edit/command/song_tone_edit_command.h"
#include "models/rendering/singing_queue.h"
#include "models/rendering/work_rendering_request_event.h"
#include "models/rendering/work_rendering_response_event.h"
#include "support/test_pictures.h"
#include "view/piano/params/row_smoothing.h"
#include "view/piano/piano_fixture.h"
#include "view/piano/pitch/anchor_layer.h"
#include "view/piano/pitch/pitch_line_editor.h"
#include "view/piano/pitch/vibrato_layer.h"
#include "works/bean/tempo.h"
#include "works/bean/tone.h"
#include "works/bean/vibrato.h"

namespace zerlin::test {
namespace {

constexpr float kPredicted = 57.5f;  // 220 Hz

// Pattern A (ticks 1920..9600) open in pitch mode. At the view's factor one pixel is 10 ticks and a
// semitone 19 pixels; ticks below are pattern-relative unless named absolute.
class PitchToolsTest : public PianoFixture {
protected:
    void SetUp() override {
        PianoFixture::SetUp();
        Open(pattern_a);
        controller->SetPitchMode(true);
        // Not waiting for a changed range: edits are allowed whatever the engine says.
        pattern_a->set_is_range_changed(false);
        connect_ = QObject::connect(ModelProvider::GetInstance(), &ModelProvider::SnReqRenderingByWorkRendering,
                                    [this](const WorkRenderingRequestEvent& event) {
                                        // Rendering starts only; the undo stack's interrupts do not count here.
                                        if (event.type() == WorkRenderingRequestEvent::kSinging ||
                                            event.type() == WorkRenderingRequestEvent::kParameters) {
                                            requests.append(event.type());
                                        }
                                    });
        ASSERT_NEAR(px(), 0.1, 1e-9);
        key = static_cast<int>(128 - view->mapToScene(QPoint(0, 300)).y() / h());
    }
    void TearDown() override {
        QObject::disconnect(connect_);
        MenuEditObj::GetInstance()->SetTool(PitchLineEditor::kPitchArea, kPitchPen);
        if (AudioControl::GetInstance()->IsPlaying()) {
            AudioControl::GetInstance()->Stop();
        }
        PianoFixture::TearDown();
    }

    PitchLineEditor* editor() const { return controller->piano_scene()->pitch_line_editor(); }
    void UsePitchTool(int tool) const {
        MenuEditObj::GetInstance()->SetTool(PitchLineEditor::kPitchArea, tool);
        // The editor takes the tool at the next move (a move to the same place is dropped).
        hover_ = hover_ == QPoint(5, 5) ? QPoint(6, 5) : QPoint(5, 5);
        QTest::mouseMove(viewport(), hover_);
    }
    QList<float>& Pitch() const { return pattern_a->GetCurve(0); }
    /// Viewport point at a pattern tick (a multiple of 10) and a pitch.
    QPoint AtPitch(int tick, double pitch) const {
        return view->mapFromScene(QPointF((kPatternStart + tick) * px() + 0.01, (128 - pitch) * h()));
    }
    QPointF SceneAt(int tick, double pitch) const {
        return QPointF((kPatternStart + tick) * px() + 0.01, (128 - pitch) * h());
    }
    void Drag(std::initializer_list<QPoint> points, Qt::MouseButton button = Qt::LeftButton) const {
        auto it = points.begin();
        QTest::mousePress(viewport(), button, Qt::NoModifier, *it);
        QPoint last = *it;
        for (++it; it != points.end(); ++it) {
            QTest::mouseMove(viewport(), *it);
            last = *it;
        }
        QTest::mouseRelease(viewport(), button, Qt::NoModifier, last);
        // The view takes no press while a rendering request waits for its answer.
        emit ModelProvider::GetInstance()->SnRepRenderingByWorkRendering(
            WorkRenderingResponseEvent(WorkRenderingResponseEvent::kHandled));
    }
    /// A mouse event straight to the scene, past the view's own checks.
    void SendToScene(QEvent::Type type, QPointF pos) const {
        QGraphicsSceneMouseEvent event(type);
        event.setScenePos(pos);
        event.setButton(Qt::LeftButton);
        event.setButtons(type == QEvent::GraphicsSceneMouseRelease ? Qt::NoButton : Qt::LeftButton);
        QApplication::sendEvent(view->scene(), &event);
    }
    void SceneStroke(QPointF from, QPointF to) const {
        SendToScene(QEvent::GraphicsSceneMousePress, from);
        SendToScene(QEvent::GraphicsSceneMouseMove, to);
        SendToScene(QEvent::GraphicsSceneMouseRelease, to);
    }
    void Click(QPoint at, Qt::MouseButton button = Qt::LeftButton) const { Drag({at}, button); }
    QString TopText() const { return stack()->count() > 0 ? stack()->command(stack()->count() - 1)->text() : QString(); }
    const CurveEditCommand* LastCurveCommand() const {
        return stack()->count() > 0 ? dynamic_cast<const CurveEditCommand*>(stack()->command(stack()->count() - 1))
                                    : nullptr;
    }
    void Fill(int from, int to, float value) const {
        for (int i = from; i <= to; ++i) {
            Pitch()[i] = value;
        }
    }
    /// A predicted 220 Hz over the whole pattern except 0 Hz (unvoiced) over 2.0 s .. 2.5 s.
    void RenderPitch() const {
        work->ResetParams();
        auto fragment = FragmentOver(pattern_a);
        auto reply = std::make_shared<ZW::Singing::MetadataReply>();
        for (int i = 0; i < 2000; ++i) {  // 5-ms frames
            reply->add_f0s(i >= 400 && i < 500 ? 0.0f : 220.0f);
        }
        fragment->set_base_metadata_reply(reply);
        work->ApplyBaseMetadata(fragment);
    }
    float Predicted(int tick) const { return work->GetRenderedCurveValue(pattern_a->pattern_id(), 0, tick); }
    std::shared_ptr<Note> AddVisibleNote(int start, int width) const {
        auto note = AddNote(pattern_a, start, width, key);
        controller->AddNoteItem(note, false);
        return note;
    }

    /// The foreground over pattern ticks [from, to) and pitches [low, high], one image pixel per
    /// scene pixel; saved beside the test for a look.
    QImage Render(const QString& name, int from, int to, double low, double high) const {
        const QRectF source((kPatternStart + from) * px(), (128 - high) * h(), (to - from) * px(), (high - low) * h());
        QImage image(source.size().toSize(), QImage::Format_ARGB32);
        image.fill(Qt::black);
        QPainter painter(&image);
        view->scene()->render(&painter, QRectF(QPointF(0, 0), source.size()), source);
        painter.end();
        zerlin::test::KeepTestPicture(image, QStringLiteral("pitch_%1.png").arg(name));
        origin = source.topLeft();
        return image;
    }
    /// Whether a pixel of the last rendered image within a pixel of the pitch's row at the tick
    /// matches the test.
    template <typename Test>
    bool Near(const QImage& image, int tick, double pitch, Test test) const {
        const int x = static_cast<int>((kPatternStart + tick) * px() - origin.x());
        const double y = (128 - pitch) * h() - origin.y();
        for (int row = static_cast<int>(std::floor(y)) - 1; row <= static_cast<int>(std::ceil(y)) + 1; ++row) {
            if (row >= 0 && row < image.height() && x >= 0 && x < image.width() && test(image.pixelColor(x, row))) {
                return true;
            }
        }
        return false;
    }
    static bool Grey(QColor c) { return c.red() > 140 && c.red() < 215 && std::abs(c.red() - c.blue()) < 12; }
    static bool White(QColor c) { return c.red() > 235 && c.green() > 235 && c.blue() > 235; }
    static bool Red(QColor c) { return c.red() > 200 && c.green() < 120 && c.blue() < 120; }

    int key = 60;
    QList<int> requests;
    QMetaObject::Connection connect_;
    mutable QPointF origin;
    mutable QPoint hover_;
};

// ==== Pen and eraser

TEST_F(PitchToolsTest, PenWritesInterpolatedPitchAsOneCommandThenAsksForParameters) {
    Drag({AtPitch(1000, 60.5), AtPitch(1500, 62.5), AtPitch(2000, 64.5)});
    EXPECT_NEAR(Pitch()[1000], 60.5f, 0.06);
    EXPECT_NEAR(Pitch()[1250], 61.5f, 0.06);
    EXPECT_NEAR(Pitch()[1750], 63.5f, 0.06);
    EXPECT_NEAR(Pitch()[2000], 64.5f, 0.06);
    EXPECT_FLOAT_EQ(Pitch()[999], -1.0f);
    EXPECT_FLOAT_EQ(Pitch()[2001], -1.0f);
    EXPECT_TRUE(SingingQueue::GetInstance()->Waits(*pattern_a));
    ASSERT_EQ(stack()->count(), 1);
    const auto* command = LastCurveCommand();
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->curve_type(), 0);
    EXPECT_EQ(command->start_tick(), 1000);
    EXPECT_EQ(command->new_values().size(), 1001);
    EXPECT_EQ(requests, QList<int>{WorkRenderingRequestEvent::kParameters});
    stack()->undo();
    EXPECT_FLOAT_EQ(Pitch()[1500], -1.0f);
}

TEST_F(PitchToolsTest, PenStrokeRecordsEveryTickItTouchedBeyondPressAndRelease) {
    // Out to 3000 and back to 1500: the command must cover 1000..3000, not 1000..1500.
    Drag({AtPitch(1000, 60.5), AtPitch(3000, 60.5), AtPitch(1500, 60.5)});
    ASSERT_NEAR(Pitch()[2800], 60.5f, 0.06);
    const auto* command = LastCurveCommand();
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->start_tick(), 1000);
    EXPECT_EQ(command->new_values().size(), 2001);
    stack()->undo();
    EXPECT_FLOAT_EQ(Pitch()[2800], -1.0f);
    stack()->redo();
    EXPECT_NEAR(Pitch()[2800], 60.5f, 0.06);
}

TEST_F(PitchToolsTest, PenAboveTheTopRowWritesPitchesOverTheRange) {
    SceneStroke(SceneAt(1000, 126.5), SceneAt(1200, 129.5));
    EXPECT_FLOAT_EQ(Pitch()[1200], 129.5f);
    EXPECT_EQ(stack()->count(), 1);
}

TEST_F(PitchToolsTest, AClickOrDoubleClickThatDrawsNothingRecordsNoStep) {
    Fill(900, 1100, 60.5f);
    QTest::mouseDClick(viewport(), Qt::LeftButton, Qt::NoModifier, AtPitch(1000, 60.5));
    Click(AtPitch(2000, 62.5));
    EXPECT_EQ(stack()->count(), 0);
    EXPECT_TRUE(requests.isEmpty());
    EXPECT_FLOAT_EQ(Pitch()[2000], -1.0f);
}

TEST_F(PitchToolsTest, OpeningAnotherPatternMidStrokeEndsTheStrokeWithoutWritingEither) {
    Fill(1000, 1500, 60.5f);
    const QList<float> a_before = pattern_a->CopyCurve(0);
    const QList<float> b_before = pattern_b->CopyCurve(0);
    SendToScene(QEvent::GraphicsSceneMousePress, SceneAt(1000, 64.5));
    SendToScene(QEvent::GraphicsSceneMouseMove, SceneAt(1400, 64.5));
    ASSERT_NEAR(Pitch()[1200], 64.5f, 0.06) << "the stroke draws as it goes";
    Open(pattern_b);
    EXPECT_EQ(pattern_a->CopyCurve(0), a_before) << "what the stroke drew is taken back";
    SendToScene(QEvent::GraphicsSceneMouseMove, SceneAt(1800, 66.5));
    SendToScene(QEvent::GraphicsSceneMouseRelease, SceneAt(1800, 66.5));
    EXPECT_EQ(pattern_b->CopyCurve(0), b_before) << "its release writes nothing into the new pattern";
    EXPECT_EQ(pattern_a->CopyCurve(0), a_before);
    EXPECT_EQ(stack()->count(), 0);

    // The next stroke on the new pattern is an ordinary one.
    SceneStroke(QPointF((11520 + 500) * px() + 0.01, (128 - 61.5) * h()),
                QPointF((11520 + 800) * px() + 0.01, (128 - 61.5) * h()));
    EXPECT_NEAR(pattern_b->GetCurve(0)[600], 61.5f, 0.06);
    EXPECT_EQ(stack()->count(), 1);
}

TEST_F(PitchToolsTest, PenWhilePlayingRestartsPlayback) {
    AudioControl::GetInstance()->Play();
    emit ModelProvider::GetInstance()->SnRepRenderingByWorkRendering(
        WorkRenderingResponseEvent(WorkRenderingResponseEvent::kHandled));
    requests.clear();
    Drag({AtPitch(1000, 60.5), AtPitch(1100, 60.5)});
    EXPECT_EQ(requests, QList<int>{WorkRenderingRequestEvent::kSinging});
    EXPECT_TRUE(AudioControl::GetInstance()->IsPlaying());
}

TEST_F(PitchToolsTest, StrokesAreIgnoredWhileTheRangeChangeWaitsForTheEngine) {
    pattern_a->set_is_range_changed(true);
    AudioControl::GetInstance()->RequestParams(false);  // a request without its reply yet
    ASSERT_FALSE(AudioControl::GetInstance()->CanOperate());
    SceneStroke(SceneAt(1000, 60.5), SceneAt(1100, 60.5));
    EXPECT_FLOAT_EQ(Pitch()[1050], -1.0f);
    EXPECT_EQ(stack()->count(), 0);
}

TEST_F(PitchToolsTest, EraserBlanksTheDrawnPitch) {
    Fill(1000, 2000, 60.5f);
    UsePitchTool(kPitchEraser);
    Drag({AtPitch(1200, 60), AtPitch(1500, 70)});
    EXPECT_FLOAT_EQ(Pitch()[1200], -1.0f);
    EXPECT_FLOAT_EQ(Pitch()[1500], -1.0f);
    EXPECT_FLOAT_EQ(Pitch()[1190], 60.5f);
    EXPECT_FLOAT_EQ(Pitch()[1510], 60.5f);
    ASSERT_EQ(stack()->count(), 1);
    stack()->undo();
    EXPECT_FLOAT_EQ(Pitch()[1300], 60.5f);
}

// ==== Painting

TEST_F(PitchToolsTest, SmoothingAveragesVoicedNeighboursOnlyAndLeavesTheEdgesAlone) {
    // Columns 5 and 6 are a gap (unvoiced); 0..2 and 9..11 lie within three columns of an edge.
    QList<float> rows{10, 40, 10, 40, 10, -1, -1, 40, 10, 40, 10, 40};
    SmoothRows(rows, static_cast<int>(rows.size()));
    const QList<float> expected{10, 40, 10, 22, 28, -1, -1, 22, 28, 40, 10, 40};
    for (int j = 0; j < rows.size(); ++j) {
        EXPECT_FLOAT_EQ(rows[j], expected[j]) << "column " << j;
    }
}

TEST_F(PitchToolsTest, PaintsThePredictedLineWithAGapWhereUnvoicedAndTheDrawnLineInWhite) {
    RenderPitch();
    int gap_from = -1;
    int gap_to = -1;
    for (int t = 0; t < 4000; ++t) {
        if (Predicted(t) < 0 && gap_from < 0) {
            gap_from = t;
        }
        if (Predicted(t) < 0) {
            gap_to = t;
        }
    }
    ASSERT_GT(gap_to - gap_from, 300);
    ASSERT_NEAR(Predicted(gap_from - 200), kPredicted, 0.01);
    Fill(400, 900, 60.5f);

    const QImage image = Render(QStringLiteral("lines"), 0, 4000, 55, 63);
    const int mid_gap = (gap_from + gap_to) / 2 / 10 * 10;
    EXPECT_TRUE(Near(image, gap_from - 200, kPredicted, Grey));
    EXPECT_TRUE(Near(image, gap_to + 200, kPredicted, Grey));
    EXPECT_FALSE(Near(image, mid_gap, kPredicted, Grey));
    EXPECT_TRUE(Near(image, 600, 60.5, White));
    EXPECT_TRUE(Near(image, 600, kPredicted, Grey));  // the prediction stays under the drawn pitch
    EXPECT_FALSE(Near(image, 1200, 60.5, White));     // no drawn pitch: no white line

    // Erasing brings back only the prediction there.
    UsePitchTool(kPitchEraser);
    Drag({AtPitch(500, 60), AtPitch(800, 60)});
    const QImage erased = Render(QStringLiteral("erased"), 0, 4000, 55, 63);
    EXPECT_FALSE(Near(erased, 650, 60.5, White));
    EXPECT_TRUE(Near(erased, 650, kPredicted, Grey));
    EXPECT_TRUE(Near(erased, 420, 60.5, White));
}

TEST_F(PitchToolsTest, NothingIsPaintedOutsidePitchMode) {
    RenderPitch();
    controller->SetPitchMode(false);
    const QImage image = Render(QStringLiteral("no_pitch_mode"), 0, 2000, 55, 60);
    EXPECT_FALSE(Near(image, 500, kPredicted, Grey));
}

TEST_F(PitchToolsTest, TheAnchorLayerPaintsOnlyWithTheAnchorTool) {
    UsePitchTool(kPitchAnchor);
    Click(AtPitch(1000, 60.5));
    Click(AtPitch(2000, 62.5));
    const auto& points = editor()->anchor_layer()->anchors().points();
    ASSERT_EQ(points.size(), 2);
    const double anchor_pitch = points[0]->y();
    const QImage with_anchors = Render(QStringLiteral("anchors"), 0, 3000, 55, 66);
    EXPECT_TRUE(Near(with_anchors, 1000, anchor_pitch, Red));

    UsePitchTool(kPitchPen);
    const QImage with_pen = Render(QStringLiteral("anchors_pen"), 0, 3000, 55, 66);
    EXPECT_FALSE(Near(with_pen, 1000, anchor_pitch, Red));
    EXPECT_EQ(points.size(), 2);  // kept across tool changes
}

// ==== Anchors

TEST_F(PitchToolsTest, AnchorsAreAddedInTickOrderAndEveryGestureIsOneStep) {
    UsePitchTool(kPitchAnchor);
    Click(AtPitch(2000, 60.5));
    Click(AtPitch(1000, 62.5));
    Click(AtPitch(1500, 61.5));
    const AnchorData& anchors = editor()->anchor_layer()->anchors();
    ASSERT_EQ(anchors.points().size(), 3);
    EXPECT_DOUBLE_EQ(anchors.points()[0]->x(), kPatternStart + 1000);
    EXPECT_DOUBLE_EQ(anchors.points()[1]->x(), kPatternStart + 1500);
    EXPECT_DOUBLE_EQ(anchors.points()[2]->x(), kPatternStart + 2000);
    EXPECT_NEAR(anchors.points()[0]->y(), 62.5, 0.06);
    ASSERT_EQ(stack()->count(), 3);
    EXPECT_EQ(TopText(), QStringLiteral("编辑锚点"));

    // A click on a point that moves nothing is still a step; a right-button click deletes it.
    Click(AtPitch(1500, 61.5));
    EXPECT_EQ(stack()->count(), 4);
    EXPECT_EQ(anchors.points().size(), 3);
    Click(AtPitch(1500, 61.5), Qt::RightButton);
    ASSERT_EQ(anchors.points().size(), 2);
    EXPECT_DOUBLE_EQ(anchors.points()[1]->x(), kPatternStart + 2000);
    EXPECT_EQ(stack()->count(), 5);
    stack()->undo();
    EXPECT_EQ(anchors.points().size(), 3);
}

TEST_F(PitchToolsTest, DraggingAnAnchorPastItsNeighbourReordersThePoints) {
    UsePitchTool(kPitchAnchor);
    Click(AtPitch(1000, 60.5));
    Click(AtPitch(2000, 62.5));
    Drag({AtPitch(1000, 60.5), AtPitch(2500, 61.5)});
    const auto& points = editor()->anchor_layer()->anchors().points();
    ASSERT_EQ(points.size(), 2);
    EXPECT_DOUBLE_EQ(points[0]->x(), kPatternStart + 2000);
    EXPECT_DOUBLE_EQ(points[1]->x(), kPatternStart + 2500);
}

TEST_F(PitchToolsTest, ApplyWritesTheCurveBetweenTheAnchorsAndUndoesInOneStep) {
    Fill(0, 7680, 70.5f);
    UsePitchTool(kPitchAnchor);
    Click(AtPitch(1000, 60.5));
    Click(AtPitch(2000, 62.5));
    Click(AtPitch(3000, 60.5));
    const auto* layer = editor()->anchor_layer();
    const int steps = stack()->count();
    Click(view->mapFromScene(QRectF(layer->ApplyButton()).center()));

    EXPECT_TRUE(layer->anchors().points().isEmpty());
    ASSERT_EQ(stack()->count(), steps + 1);
    EXPECT_EQ(TopText(), QStringLiteral("编辑锚点"));
    EXPECT_FLOAT_EQ(Pitch()[999], 70.5f);
    EXPECT_FLOAT_EQ(Pitch()[3001], 70.5f);
    EXPECT_NEAR(Pitch()[1000], 60.5f, 0.1);
    EXPECT_NEAR(Pitch()[1500], 61.5f, 0.1);  // half way up the S
    EXPECT_NEAR(Pitch()[2000], 62.5f, 0.1);  // flat through the middle point
    EXPECT_NEAR(Pitch()[3000], 60.5f, 0.1);
    for (int t = 1000; t <= 3000; ++t) {
        ASSERT_GT(Pitch()[t], 60.3f) << t;
        ASSERT_LT(Pitch()[t], 62.7f) << t;
    }

    stack()->undo();
    EXPECT_FLOAT_EQ(Pitch()[1500], 70.5f);
    EXPECT_EQ(layer->anchors().points().size(), 3);
    stack()->redo();
    EXPECT_NEAR(Pitch()[1500], 61.5f, 0.1);
    EXPECT_TRUE(layer->anchors().points().isEmpty());
}

TEST_F(PitchToolsTest, AnchorsKeepTheirPitchThroughAVerticalZoomAndApplyThere) {
    UsePitchTool(kPitchAnchor);
    Click(AtPitch(1000, 60.5));
    Click(AtPitch(2000, 60.5));
    const auto* layer = editor()->anchor_layer();
    ASSERT_EQ(layer->anchors().points().size(), 2);
    // Zooming the rows in moves every row's scene y; the anchors go with their pitch.
    controller->scale_y()->set_scale_factor(2.0);
    ASSERT_NEAR(h(), 38.0, 1e-9);
    view->AlignPitchToY(60.5, 300);
    EXPECT_NEAR(layer->anchors().points()[0]->y(), 60.5, 0.06);
    Click(view->mapFromScene(QRectF(layer->ApplyButton()).center()));
    ASSERT_TRUE(layer->anchors().points().isEmpty()) << "the apply button follows the zoom";
    for (int tick : {1000, 1500, 2000}) {
        EXPECT_NEAR(Pitch()[tick], 60.5f, 0.06) << tick;
    }
}

TEST_F(PitchToolsTest, CancelClearsTheAnchorsAsOneUndoableStep) {
    UsePitchTool(kPitchAnchor);
    Click(AtPitch(1000, 60.5));
    Click(AtPitch(2000, 62.5));
    const auto* layer = editor()->anchor_layer();
    const int steps = stack()->count();
    Click(view->mapFromScene(QRectF(layer->CancelButton()).center()));
    EXPECT_TRUE(layer->anchors().points().isEmpty());
    ASSERT_EQ(stack()->count(), steps + 1);
    EXPECT_EQ(TopText(), QStringLiteral("编辑锚点"));
    EXPECT_FLOAT_EQ(Pitch()[1500], -1.0f);
    stack()->undo();
    EXPECT_EQ(layer->anchors().points().size(), 2);
}

TEST(AnchorSampling, WritesEveryTickBetweenTheEndsAtThePathsPitch) {
    // Scene pixels: 1 per tick, 10 per semitone. A path flat at pitch 60 then rising to 70.
    constexpr double kRow = 10;
    const auto y = [](double pitch) { return (128 - pitch) * kRow; };
    QPainterPath path;
    path.moveTo(100, y(60));
    path.lineTo(5100, y(60));  // 5000 px sampled in 0.1% steps: 5 ticks a step must all be reached
    path.cubicTo(5150, y(60), 5150, y(70), 5200, y(70));
    QList<float> curve(6000, -1.0f);
    AnchorLayer::SampleCurve(path, 1.0, kRow, 0, 100, 5200, curve);

    const struct {
        int tick;
        float pitch;
    } cases[] = {{99, -1}, {100, 60}, {103, 60}, {2500, 60}, {5100, 60}, {5150, 65}, {5200, 70}, {5201, -1}};
    for (const auto& c : cases) {
        // A sample step of about 5 px moves up to half a semitone on the steep part.
        EXPECT_NEAR(curve[c.tick], c.pitch, 0.6) << "tick " << c.tick;
    }
    for (int t = 100; t <= 5200; ++t) {
        ASSERT_GE(curve[t], 60.0f) << t;
    }
}

// Sampling measures each segment once; the written pitches must be those of sampling the path
// with QPainterPath::pointAtPercent at the same 0.1 % steps.
TEST(AnchorSampling, MatchesSamplingThePathByPercent) {
    constexpr double kRow = 10;
    constexpr double kPx = 0.5;
    QPainterPath bumpy;  // curves between anchors, as the layer builds them
    bumpy.moveTo(40, 600);
    bumpy.cubicTo(90, 600, 90, 520, 140, 520);
    bumpy.cubicTo(190, 520, 190, 700, 240, 700);
    bumpy.cubicTo(260, 700, 260, 690, 280, 690);
    QPainterPath mixed;  // a straight stretch, then curves
    mixed.moveTo(10, 650);
    mixed.lineTo(200, 650);
    mixed.cubicTo(230, 650, 230, 600, 260, 600);
    for (const QPainterPath& path : {bumpy, mixed}) {
        const QRectF box = path.boundingRect();
        const int first = static_cast<int>(box.left() / kPx);
        const int last = static_cast<int>(box.right() / kPx);
        QList<float> expected(last + 10, -1.0f);
        int k = 0;
        for (int i = first; i <= last; ++i) {
            for (; k <= 1000; ++k) {
                const QPointF q = path.pointAtPercent(k / 1000.0);
                if (static_cast<int>(q.x() / kPx + 1e-6) >= i) {
                    expected[i] = static_cast<float>(128.0 - q.y() / kRow);
                    break;
                }
            }
        }
        QList<float> curve(last + 10, -1.0f);
        AnchorLayer::SampleCurve(path, kPx, kRow, 0, first, last, curve);
        for (int i = 0; i < curve.size(); ++i) {
            ASSERT_NEAR(curve[i], expected[i], 1e-4) << "tick " << i;
        }
    }
}

TEST(AnchorSampling, PitchesOutsideTheRangeAreNotWritten) {
    constexpr double kRow = 10;
    QPainterPath path;
    path.moveTo(0, (128 - 127.5) * kRow);
    path.lineTo(100, (128 - 127.5) * kRow);
    QList<float> curve(200, -1.0f);
    AnchorLayer::SampleCurve(path, 1.0, kRow, 0, 0, 100, curve);
    EXPECT_FLOAT_EQ(curve[50], -1.0f);
}

// ==== Brush

TEST_F(PitchToolsTest, BrushFillsUndrawnTicksWithThePredictionAsOneStep) {
    RenderPitch();
    ASSERT_NEAR(Predicted(200), kPredicted, 0.01);
    UsePitchTool(kPitchBrush);
    struct Sweep {
        const char* name;
        int from;
        int to;
    };
    for (const Sweep sweep : {Sweep{"left to right", 100, 500}, Sweep{"right to left", 500, 100}}) {
        SCOPED_TRACE(sweep.name);
        Fill(0, 1000, -1.0f);
        Fill(200, 300, 61.5f);
        const int steps = stack()->index();
        Drag({AtPitch(sweep.from, 60), AtPitch(300, 60), AtPitch(sweep.to, 60)});
        EXPECT_NEAR(Pitch()[100], kPredicted, 0.01);
        EXPECT_NEAR(Pitch()[199], kPredicted, 0.01);
        EXPECT_FLOAT_EQ(Pitch()[250], 61.5f);
        EXPECT_NEAR(Pitch()[499], kPredicted, 0.01);
        EXPECT_FLOAT_EQ(Pitch()[500], -1.0f);  // the larger end is not filled
        EXPECT_FLOAT_EQ(Pitch()[99], -1.0f);
        EXPECT_TRUE(SingingQueue::GetInstance()->Waits(*pattern_a));
        ASSERT_EQ(stack()->index(), steps + 1);
        stack()->undo();
        EXPECT_FLOAT_EQ(Pitch()[150], -1.0f);
        EXPECT_FLOAT_EQ(Pitch()[250], 61.5f);
    }
}

TEST_F(PitchToolsTest, BrushOfZeroWidthOrOverUnvoicedTicksWritesNothing) {
    RenderPitch();
    UsePitchTool(kPitchBrush);
    Click(AtPitch(600, 60));
    int unvoiced = 0;
    while (Predicted(unvoiced) > 0) {
        unvoiced += 10;
    }
    Drag({AtPitch(unvoiced + 10, 60), AtPitch(unvoiced + 100, 60)});
    EXPECT_FLOAT_EQ(Pitch()[600], -1.0f);
    EXPECT_FLOAT_EQ(Pitch()[unvoiced + 50], -1.0f);
    EXPECT_EQ(stack()->count(), 0);
}

// ==== Vibrato

class VibratoTest : public PitchToolsTest {
protected:
    void SetUp() override {
        PitchToolsTest::SetUp();
        note = AddVisibleNote(960, 960);
        UsePitchTool(kPitchVibrato);
    }
    Vibrato& V() const { return *note->vibrato(); }
    /// Hovers over a scene point (which picks the handle there), then drags from it by (dx, dy).
    void DragHandle(QPointF scene, QPoint delta) const {
        const QPoint at = view->mapFromScene(scene);
        QTest::mouseMove(viewport(), at);
        Drag({at, at + delta});
    }
    double X(double fraction) const {
        return (kPatternStart + note->start_pos() + static_cast<int>(fraction * note->width_pos())) * px();
    }
    double Y(double pitch) const { return (128 - pitch) * h(); }

    std::shared_ptr<Note> note;
};

TEST_F(VibratoTest, APressOnANoteCreatesADefaultVibratoFromThePressedFraction) {
    Click(AtPitch(1200, key + 0.5));
    ASSERT_EQ(editor()->vibrato_layer()->current_note(), note);
    EXPECT_FLOAT_EQ(V().start_percent(), 0.25f);
    const float expected[] = {1, 5, 1, 0, 0.1f, 0.8f, 0.05f, 1};
    const float got[] = {V().end_percent(), V().freq(),       V().amp(),         V().phase(),
                         V().attack_len(),  V().attack_vol(), V().release_len(), V().release_vol()};
    for (int i = 0; i < 8; ++i) {
        EXPECT_FLOAT_EQ(got[i], expected[i]) << "value " << i;
    }
    ASSERT_EQ(stack()->count(), 1);
    EXPECT_EQ(TopText(), QStringLiteral("编辑颤音"));
    stack()->undo();
    EXPECT_FALSE(note->HasVibrato());
    stack()->redo();
    EXPECT_FLOAT_EQ(V().start_percent(), 0.25f);
    EXPECT_TRUE(note->HasVibrato());
}

TEST_F(VibratoTest, APressShortlyBeforeTheNoteSelectsItAndOneFarAboveDoesNot) {
    Click(AtPitch(950, key + 0.5));  // 10 ticks early
    EXPECT_EQ(editor()->vibrato_layer()->current_note(), note);
    EXPECT_LT(V().start_percent(), 0.0f);
    EXPECT_EQ(stack()->count(), 1);
    Click(AtPitch(1200, key + 2.5));  // more than depth + 0.2 above
    EXPECT_EQ(editor()->vibrato_layer()->current_note(), nullptr);
}

TEST_F(VibratoTest, HandleDragsStayWithinTheirRanges) {
    Click(AtPitch(1200, key + 0.5));
    const double bottom = Y(key + 0.5 - V().amp() / 2);
    DragHandle(QPointF(X(1), bottom), QPoint(20, 0));
    EXPECT_FLOAT_EQ(V().freq(), 6.0f);
    EXPECT_EQ(TopText(), QStringLiteral("编辑颤音"));
    DragHandle(QPointF(X(1), bottom), QPoint(400, 0));
    EXPECT_FLOAT_EQ(V().freq(), 20.0f);

    // The attack point stops where fade-in and fade-out fill the whole span.
    const double span = X(1) - X(0.25);
    const double height = bottom - Y(key + 0.5 + V().amp() / 2);
    DragHandle(QPointF(X(0.25) + V().attack_len() * span, bottom - V().attack_vol() * height), QPoint(300, 0));
    EXPECT_FLOAT_EQ(V().attack_len() + V().release_len(), 1.0f);
    EXPECT_FLOAT_EQ(V().release_len(), 0.05f);
}

// The step that adds a vibrato writes its wave; moving on to another note writes nothing more.
TEST_F(VibratoTest, PressingANoteWritesItsNewWaveInTheSameStepAndMovingOnWritesNothing) {
    auto other = AddVisibleNote(2880, 480);
    const int steps = stack()->count();
    Click(AtPitch(960, key + 0.5));
    ASSERT_EQ(stack()->count(), steps + 1);
    // Overlay off: the note's centre plus the wave over the vibrato's span.
    for (int t : {960, 1000, 1440, 1900, 1920}) {
        EXPECT_FLOAT_EQ(Pitch()[t], VibratoWavePitch(*work, *pattern_a, *note, t, false)) << t;
    }
    EXPECT_NEAR(Pitch()[1440], key + 0.5, 0.45);
    EXPECT_FLOAT_EQ(Pitch()[959], -1.0f);
    EXPECT_FLOAT_EQ(Pitch()[1921], -1.0f);
    const QList<float> written = pattern_a->CopyCurve(0);
    Click(AtPitch(3000, key + 0.5));
    EXPECT_EQ(editor()->vibrato_layer()->current_note(), other);
    ASSERT_EQ(stack()->count(), steps + 2);  // the new note's vibrato only
    EXPECT_EQ(pattern_a->CopyCurve(0).mid(900, 1100), written.mid(900, 1100));
    stack()->undo();
    stack()->undo();
    EXPECT_FLOAT_EQ(Pitch()[1440], -1.0f);
    EXPECT_FALSE(note->HasVibrato());
}

TEST_F(VibratoTest, WithTheOverlayTheWaveRidesOnTheDrawnOrPredictedPitch) {
    RenderPitch();
    controller->SetVibratoOverlay(true);
    Fill(960, 1400, 65.5f);
    Click(AtPitch(960, key + 0.5));  // the new vibrato's wave is written with it
    EXPECT_EQ(TopText(), QStringLiteral("编辑颤音"));
    // The wave alone is the centred pitch less the centre.
    const double delta_drawn = VibratoWavePitch(*work, *pattern_a, *note, 1200, false) - (key + 0.5);
    EXPECT_NEAR(Pitch()[1200], 65.5 + delta_drawn, 1e-4);
    const double delta_predicted = VibratoWavePitch(*work, *pattern_a, *note, 1700, false) - (key + 0.5);
    ASSERT_NEAR(Predicted(1700), kPredicted, 0.01);
    EXPECT_NEAR(Pitch()[1700], kPredicted + delta_predicted, 1e-3);
}

// Edges dragged onto each other leave no wave: the step gives the span its pitch back.
TEST_F(VibratoTest, AVibratoWithoutASpanWritesNoWave) {
    Click(AtPitch(1200, key + 0.5));
    ASSERT_NE(Pitch()[1500], -1.0f);
    const int steps = stack()->count();
    DragHandle(QPointF(X(1), Y(key + 0.5)), QPoint(static_cast<int>(std::lround(X(0.25) - X(1))) - 20, 0));
    EXPECT_FALSE(note->HasVibrato());
    EXPECT_EQ(stack()->count(), steps + 1);
    for (int t = 900; t < 2000; ++t) {
        ASSERT_FLOAT_EQ(Pitch()[t], -1.0f) << t;
    }
}

// A timeline edit undone, a note with a vibrato picked by the vibrato tool, then the timeline edit
// redone (or, from the start, undone): the timeline's notice clears the roll's state while the
// history runs the command. Nothing may land on the history then; it must list exactly what the
// model holds.
TEST_F(VibratoTest, ATimelineEditRedoneOrUndoneWhileTheToolHoldsANoteLeavesTheHistoryWhole) {
    for (const bool redo : {true, false}) {
        SCOPED_TRACE(redo ? "redo" : "undo");
        stack()->clear();
        work->ClearTones();
        work->AddTone(0, QStringLiteral("C大调"));
        V().Set(0.25f, 1, 5, 1, 0, 0.1f, 0.8f, 0.05f, 1);
        const QList<float> curve = pattern_a->CopyCurve(0);
        auto* key_edit = new SongToneEditCommand(*CurrentDocument());
        key_edit->RecordTones(true);
        work->ClearTones();
        work->AddTone(0, QStringLiteral("D大调"));
        key_edit->RecordTones(false);
        CurrentDocument()->Execute(key_edit);
        if (redo) {
            CurrentDocument()->Undo();
        }
        Click(AtPitch(1200, key + 0.5));
        ASSERT_EQ(editor()->vibrato_layer()->current_note(), note);
        ASSERT_EQ(stack()->count(), 1);  // the note had its vibrato: picking it is no step
        redo ? CurrentDocument()->Redo() : CurrentDocument()->Undo();
        EXPECT_EQ(work->GetTone(0)->tone(), redo ? QStringLiteral("D大调") : QStringLiteral("C大调"));
        EXPECT_EQ(editor()->vibrato_layer()->current_note(), nullptr) << "the key's notice let go of the note";
        // Every step listed is one the model holds, in order, and the index stands on the last one done.
        ASSERT_EQ(stack()->count(), 1);
        EXPECT_EQ(stack()->index(), redo ? 1 : 0);
        EXPECT_EQ(stack()->command(0)->text(), key_edit->text());
        EXPECT_EQ(pattern_a->CopyCurve(0), curve);  // picking a vibrato writes nothing
        CurrentDocument()->Undo();
        CurrentDocument()->Redo();
        EXPECT_EQ(work->GetTone(0)->tone(), QStringLiteral("D大调"));
        EXPECT_EQ(pattern_a->CopyCurve(0), curve);
    }
}

// Opening another work (as Ctrl+N does) while the vibrato tool holds a note, the anchor tool
// holds points and a pen stroke is under way: each lets go while the old work is still current,
// so neither work changes and the new one starts with an empty history, even after Play.
TEST_F(VibratoTest, OpeningAnotherWorkLetsGoOfEveryHeldToolWhileTheOldWorkIsCurrent) {
    V().Set(0.25f, 1, 5, 1, 0, 0.1f, 0.8f, 0.05f, 1);
    Click(AtPitch(1200, key + 0.5));  // picked: no step
    ASSERT_EQ(editor()->vibrato_layer()->current_note(), note);
    UsePitchTool(kPitchAnchor);
    Click(AtPitch(3000, key + 1.5));
    Click(AtPitch(3400, key + 2.5));
    ASSERT_FALSE(editor()->anchor_layer()->anchors().points().isEmpty());
    const int old_steps = stack()->count();
    std::array<QList<float>, 3> old_curves;
    for (int id = 0; id < 3; ++id) {
        old_curves[id] = pattern_a->CopyCurve(id);
    }
    const std::shared_ptr<Work> old_work = work;
    UsePitchTool(kPitchPen);
    SendToScene(QEvent::GraphicsSceneMousePress, SceneAt(5000, key + 0.5));
    SendToScene(QEvent::GraphicsSceneMouseMove, SceneAt(5400, key + 3.5));
    ASSERT_NE(pattern_a->CopyCurve(0), old_curves[0]) << "the stroke draws as it goes";

    QSignalSpy opened(UserWorkCenter::GetInstance(), &UserWorkCenter::SnOpenWorkSuccessByWorkCenter);
    UserWorkCenter::GetInstance()->OpenWork(UserWorkCenter::kOpenNewWork, -1, QString());
    ASSERT_TRUE(opened.wait(10000));
    const std::shared_ptr<Work> new_work = UserWorkCenter::GetInstance()->GetCurrentWork();
    ASSERT_NE(new_work, old_work);
    CurrentDocument()->Tell({ModelNotice::What::kWorkLoaded});  // the engine's rebuild, which clears the history
    const QList<float> new_curve = std::dynamic_pointer_cast<SingPattern>(new_work->GetAllSingPatterns().first())->CopyCurve(0);
    AudioControl::GetInstance()->SetPlaying(true);  // Play clears the roll's state
    SendToScene(QEvent::GraphicsSceneMouseRelease, SceneAt(5400, key + 3.5));

    EXPECT_EQ(stack()->count(), 0) << "the new work's history is empty";
    for (int id = 0; id < 3; ++id) {
        EXPECT_EQ(pattern_a->CopyCurve(id), old_curves[id]) << "curve " << id << " of the old work";
    }
    EXPECT_EQ(std::dynamic_pointer_cast<SingPattern>(new_work->GetAllSingPatterns().first())->CopyCurve(0), new_curve);
    EXPECT_EQ(editor()->vibrato_layer()->current_note(), nullptr);
    EXPECT_TRUE(editor()->anchor_layer()->anchors().points().isEmpty());
    EXPECT_GT(old_steps, 0);
}

// Each vibrato gesture is one step that writes its wave into the pitch curve and names its
// pattern: the pattern waits to be sung and is sung in the background without Play; letting go
// of the note writes nothing and adds no step.
TEST_F(VibratoTest, EachVibratoEditIsSungAgainInTheBackgroundAsTheUsersOwnStep) {
    BackgroundRendering* background = BackgroundRendering::GetInstance();
    background->SetTimings(1, 1000);
    background->SetActive(true);
    const auto sung_after = [&](const char* what, const std::function<void()>& gesture) {
        SCOPED_TRACE(what);
        SingingQueue::GetInstance()->Clear();
        requests.clear();
        const int steps = stack()->count();
        gesture();
        EXPECT_EQ(stack()->count(), steps + 1) << "one step, the user's";
        EXPECT_EQ(TopText(), QStringLiteral("编辑颤音"));
        EXPECT_TRUE(SingingQueue::GetInstance()->Waits(*pattern_a));
        QSignalSpy asked(ModelProvider::GetInstance(), &ModelProvider::SnReqRenderingByWorkRendering);
        while (!requests.contains(WorkRenderingRequestEvent::kSinging)) {
            ASSERT_TRUE(asked.wait(10000)) << "no singing request";
        }
    };
    sung_after("added", [&] { Click(AtPitch(1200, key + 0.5)); });
    const QList<float> with_wave = pattern_a->CopyCurve(0);
    EXPECT_FLOAT_EQ(with_wave[1440], VibratoWavePitch(*work, *pattern_a, *note, 1440, false));
    sung_after("depth dragged", [&] {
        DragHandle(QPointF(X(0.25) + (X(1) - X(0.25)) / 2, Y(key + 0.5 + V().amp() / 2)), QPoint(0, -19));
    });
    EXPECT_FLOAT_EQ(V().amp(), 2.0f);
    EXPECT_FLOAT_EQ(Pitch()[1440], VibratoWavePitch(*work, *pattern_a, *note, 1440, false));
    sung_after("removed (the end edge dragged onto the start)", [&] {
        DragHandle(QPointF(X(1), Y(key + 0.5)), QPoint(static_cast<int>(std::lround(X(0.25) - X(1))) - 20, 0));
    });
    EXPECT_FALSE(note->HasVibrato());
    for (int t = 900; t <= 1920; ++t) {
        ASSERT_FLOAT_EQ(Pitch()[t], -1.0f) << t << ": the pitch the note had before its vibrato";
    }
    // Letting go (Play clears the roll's state) writes nothing and adds no step.
    const int steps = stack()->count();
    AudioControl::GetInstance()->SetPlaying(true);
    EXPECT_EQ(editor()->vibrato_layer()->current_note(), nullptr);
    EXPECT_EQ(stack()->count(), steps);
    background->SetActive(false);
    Singleton<BackgroundRendering>::DestroyInstance();
}

// A vibrato shortened after it was written gives the ticks it leaves their pitch back, and the
// undo of each step brings the curve back with the vibrato.
TEST_F(VibratoTest, TicksAVibratoLeavesGetTheirPitchBackAndUndoRestoresEachStep) {
    Fill(900, 2000, 62.0f);
    Click(AtPitch(960, key + 0.5));  // from the note's start
    const QList<float> whole = pattern_a->CopyCurve(0);
    EXPECT_NE(whole[1000], 62.0f);
    DragHandle(QPointF(X(0), Y(key + 0.5)), QPoint(static_cast<int>(std::lround(X(0.5) - X(0))), 0));
    EXPECT_NEAR(V().start_percent(), 0.5f, 0.02f);
    const int start = note->start_pos() + static_cast<int>(V().start_percent() * note->width_pos());
    for (int t = 900; t < start; ++t) {
        ASSERT_FLOAT_EQ(Pitch()[t], 62.0f) << t;
    }
    EXPECT_FLOAT_EQ(Pitch()[1700], VibratoWavePitch(*work, *pattern_a, *note, 1700, false));
    stack()->undo();
    EXPECT_EQ(pattern_a->CopyCurve(0), whole);
    EXPECT_FLOAT_EQ(V().start_percent(), 0.0f);
    stack()->undo();
    for (int t = 900; t <= 2000; ++t) {
        ASSERT_FLOAT_EQ(Pitch()[t], 62.0f) << t;
    }
    EXPECT_FALSE(note->HasVibrato());
}

// The wave over a note of 960 ticks with the default vibrato over its whole width: 120 BPM gives
// 2.5 cycles across the note, 60 BPM five.
TEST_F(VibratoTest, TheWaveFollowsTheEnvelopeAndTheTempo) {
    V().Set(0, 1, 5, 1, 0, 0.1f, 0.8f, 0.05f, 1);
    auto slow = AddVisibleNote(3840, 960);
    slow->vibrato()->Set(0, 1, 5, 1, 0, 0.1f, 0.8f, 0.05f, 1);
    ASSERT_TRUE(work->AddTempo(kPatternStart + 3840, 60.0f));
    const double centre = key + 0.5;
    const struct {
        const char* what;
        const std::shared_ptr<Note>& note;
        int offset;  // ticks from the note's start
        double delta;
    } cases[] = {
        {"start", note, 0, 0},
        {"half way up the fade-in, an eighth cycle", note, 48, 0.5 * std::sin(M_PI / 4) * 0.4},
        {"end of the fade-in, a quarter cycle", note, 96, 0.5 * 0.8},
        {"middle, between the levels", note, 480, 0.5 * (0.8 + 0.2 * 384.0 / 816.0)},
        {"in the fade-out", note, 936, 0.5 * std::sin(0.875 * M_PI) * 0.5},
        {"end", note, 960, 0},
        {"at 60 BPM a quarter cycle comes twice as early", slow, 48, 0.5 * 1 * 0.4},
    };
    for (const auto& c : cases) {
        const int tick = c.note->start_pos() + c.offset;
        EXPECT_NEAR(VibratoWavePitch(*work, *pattern_a, *c.note, tick, false), centre + c.delta, 1e-4) << c.what;
    }
    V().Set(0.5f, 0.5f, 5, 1, 0, 0.1f, 0.8f, 0.05f, 1);
    EXPECT_FLOAT_EQ(VibratoWavePitch(*work, *pattern_a, *note, 1440, false), -1.0f);
}

}  // namespace
}  // namespace zerlin::test
