/*
 * Renders the piano scene into images and compares single pixels with colours worked out by the
 * same layering the painting is expected to use: row, note or line, then dimming. The tests cover
 * dimmed rows, the rendering state at a note's foot, the voice band, invalid notes and reference
 * lines from other patterns. Each test sets up the model, opens a pattern, calls Render and
 * samples through X and RowY. The rendered voice takes two passes, because the first only asks the
 * engine for the outlines.
 */
#include <QDir>
#include <QPainter>

#include <QSignalSpy>

#include "ai/engine/fragment_feature.h"
#include "audio/render_progress.h"
#include "audio/sdk/audio_sdk.h"
#include "audio/support/fragments.h"
#include "audio/voice_outlines.h"
#include "models/rendering/singing_queue.h"
#include "models/rendering/work_rendering_request_event.h"
#include "models/rendering/work_rendering_response_event.h"
#include "models/rendering/wr_shared_state.h"
#include "view/editor/render_marks.h"
#include "view/piano/piano_fixture.h"
#include "models/rendering/fragment_failure.h"
#include "support/test_pictures.h"

namespace zerlin::test {
namespace {

// The scene's first 16000 ticks rendered 1:1 onto the view's background colour; the images stay
// in the build folder.
class PianoPaintTest : public PianoFixture {
protected:
    // Source and target have the same size, so a scene distance is a pixel distance and X and RowY
    // can index the image directly. At 0.1 px per tick the 16000 ticks become 1600 columns.
    QImage Render(const QString& name) {
        PianoScene* scene = view->GetPianoScene();
        QRectF source = scene->sceneRect();
        source.setWidth(16000 * px());
        QImage image(source.size().toSize(), QImage::Format_RGB32);
        // Rendering a scene does not paint the background of a view that shows it, so the colour
        // is laid down first; the half-transparent black rows are blended with it.
        image.fill(QColor(0x10, 0x12, 0x16));
        QPainter painter(&image);
        scene->render(&painter, QRectF(QPointF(0, 0), source.size()), source);
        // The painter has to finish before the image is stored and returned.
        painter.end();
        zerlin::test::KeepTestPicture(image, QStringLiteral("piano_%1.png").arg(name));
        return image;
    }
    /// Middle of the row of `key`, `dy` pixels lower.
    int RowY(int key, int dy = 0) const { return static_cast<int>((127.5 - key) * h()) + dy; }
    // Samples are taken five pixels to the right of the tick, beside anything drawn exactly on it.
    // Tick 2920 at 0.1 px per tick gives column 297.
    int X(int tick) const { return static_cast<int>(tick * px()) + 5; }

    /// `colour` under black at `dim` opacity.
    static QColor Dimmed(QColor colour, double dim) {
        // Black adds nothing to a channel, so the blend is a plain scaling: 0x1C (28) at 0.24
        // gives about 21.
        return QColor::fromRgbF(colour.redF() * (1 - dim), colour.greenF() * (1 - dim), colour.blueF() * (1 - dim));
    }
    // Plain source-over blending onto an opaque colour. The black row's red is 22 * 0.5 + 16 * 0.5
    // = 19.
    static QColor Over(QColor top, double alpha, QColor under) {
        return QColor::fromRgbF(top.redF() * alpha + under.redF() * (1 - alpha),
                                top.greenF() * alpha + under.greenF() * (1 - alpha),
                                top.blueF() * alpha + under.blueF() * (1 - alpha));
    }
    // Two steps of tolerance per channel absorb the rounding when several translucent layers are
    // blended in 8 bits.
    static void ExpectColour(const QImage& image, int x, int y, QColor expected, const char* what) {
        const QColor got = image.pixelColor(x, y);
        EXPECT_NEAR(got.red(), expected.red(), 2) << what;
        EXPECT_NEAR(got.green(), expected.green(), 2) << what;
        EXPECT_NEAR(got.blue(), expected.blue(), 2) << what;
    }

    const QColor background{0x10, 0x12, 0x16};
    const QColor white_row{0x1C, 0x1F, 0x22};
    // Members are initialised in the order of declaration and this one reads `background`, so it
    // has to stay below it.
    const QColor black_row = Over(QColor(0x16, 0x18, 0x1A), 0.5, background);
    const QColor track_colour{0x50, 0xB9, 0xFA};
};

TEST_F(PianoPaintTest, RowsAndDimmingFollowTheOpenPattern) {
    Open(pattern_a);
    const QImage open = Render(QStringLiteral("rows_open"));
    const int inside = X(kPatternStart + 1000);
    ExpectColour(open, inside, RowY(60), white_row, "white key inside the pattern");
    ExpectColour(open, inside, RowY(61), black_row, "black key inside the pattern");
    ExpectColour(open, inside, RowY(100), Dimmed(white_row, 0.24), "keys above 95 are dimmed");
    ExpectColour(open, inside, RowY(19), Dimmed(white_row, 0.24), "keys below 24 are dimmed");
    ExpectColour(open, X(1000), RowY(60), Dimmed(white_row, 0.24), "left of the pattern");
    // This is tick 10600, in the gap between the end of pattern A at 9600 and the start of pattern
    // B at 11520.
    ExpectColour(open, X(kPatternStart + 7680 + 1000), RowY(60), Dimmed(white_row, 0.24), "right of the pattern");

    controller->SwitchPattern(nullptr, nullptr);
    const QImage closed = Render(QStringLiteral("rows_closed"));
    ExpectColour(closed, inside, RowY(60), Dimmed(white_row, 0.3), "no pattern open");
    // The layers multiply: 0.76 * 0.7 leaves about 53 % of the row's colour. With no pattern open,
    // a dimming of 0.3 covers the whole width, over the one for keys out of range.
    ExpectColour(closed, inside, RowY(100), Dimmed(Dimmed(white_row, 0.24), 0.3), "both dimmings");
}

// A note's foot shows how far its singing has come, a failed note is tinted too, and a hover
// names the state (and the cause of a failure).
TEST_F(PianoPaintTest, NotesShowWhetherTheirSingingIsRenderedRenderingWaitingOrFailed) {
    const auto note = AddNote(pattern_a, 960, 960, 60);
    SingingQueue::GetInstance()->Take(*pattern_a);  // split, as the singing handler leaves it
    Open(pattern_a);
    const int x = X(kPatternStart + 1400);
    // The bottom edge of the row lies at 128 - key rows, and two pixels above it is still inside
    // the mark. RowY(60) samples the same note's body at mid-height, so the two checks do not
    // overlap.
    const int foot = static_cast<int>((128 - 60) * h()) - 2;
    {
        const QImage unrendered = Render(QStringLiteral("render_none"));
        ExpectColour(unrendered, x, foot, track_colour, "no mark before the first split");
    }
    auto queues = std::make_shared<WRSharedState>();
    RenderProgress* progress = RenderProgress::GetInstance();
    progress->WatchQueues(queues);
    // The body of a failed note is the track colour under a 35 % layer of the failure colour; the
    // other states leave the body as it is.
    const QColor red_tint = Over(RenderStateColor(RenderProgress::State::kFailed), 0.35, track_colour);
    const struct {
        const char* name;
        RenderProgress::State state;
        QColor body;
        const char* tip;
    } cases[] = {
        {"rendered", RenderProgress::State::kReady, track_colour, "已合成"},
        {"rendering", RenderProgress::State::kRendering, track_colour, "合成中"},
        {"waiting", RenderProgress::State::kWaiting, track_colour, "等待合成"},
        {"failed", RenderProgress::State::kFailed, red_tint, "合成失败：模型暂不可用"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        emit ModelProvider::GetInstance()->SnRepRenderingByWorkRendering(
            WorkRenderingResponseEvent(WorkRenderingResponseEvent::kReleased));
        // Each round empties the running list and the segments before it sets its own, so that a
        // state does not come from the round before.
        queues->running.clear();
        pattern_a->ClearSegments();
        // The id 7 ties the parts together: the segment, the running fragment's hash and the
        // reported failure all carry it. The waiting case is what remains when the segment is
        // neither ready, nor running, nor failed.
        pattern_a->SetSegment(7, 0.5, 3.0, c.state == RenderProgress::State::kReady);  // the note's 1..2 s
        if (c.state == RenderProgress::State::kRendering) {
            auto fragment = std::make_shared<FragmentFeature>();
            fragment->set_hash_id(7);
            queues->running[kWRSingingTask].insert(7, fragment);
        }
        if (c.state == RenderProgress::State::kFailed) {
            ReportFragmentFailure(7, 13, QStringLiteral("模型暂不可用"));
        }
        // Refreshing comes after the segment, the queue and the failure are set, so that the
        // picture and the tool tip show this round's state.
        progress->Refresh();
        const QImage image = Render(QStringLiteral("render_%1").arg(QLatin1String(c.name)));
        ExpectColour(image, x, foot, RenderStateColor(c.state), "the foot");
        ExpectColour(image, x, RowY(60), c.body, "the body");
        SendMouse(viewport(), QEvent::MouseMove, At(kPatternStart + 1400, 60), Qt::NoButton, Qt::NoButton);
        EXPECT_EQ(Item(note)->toolTip(), QString::fromUtf8(c.tip));
        // The pointer moves to an empty spot, so the next round renders without a hover and enters
        // the note afresh.
        SendMouse(viewport(), QEvent::MouseMove, At(kPatternStart + 5000, 70), Qt::NoButton, Qt::NoButton);
    }
}

// The rendered voice is drawn in a band behind the open pattern's notes, from what the engine
// holds; a fragment sung again replaces its drawing.
TEST_F(PianoPaintTest, TheRenderedVoiceIsDrawnUnderTheNotesAndFollowsReRendering) {
    AddNote(pattern_a, 960, 960, 60);
    Open(pattern_a);
    const int engine_track = audio::sdk::addTrack(0);
    // At 960 ticks a second, pattern A runs from 1920 / 960 = 2 s to 9600 / 960 = 10 s. The two
    // ids stored next link the pattern to its counterpart in the engine.
    const int64_t engine_pattern = audio::sdk::addAISingerPattern(engine_track, 2.0, 10.0, 2.0, 10.0);
    pattern_a->pattern_id().set_engine_track_id(engine_track);
    pattern_a->pattern_id().set_engine_pattern_id(engine_pattern);
    // `rate` samples make one second of sound at a constant 0.7, placed 1 s into the pattern. That
    // is ticks 960 to 1920 of the pattern, exactly the note's length.
    const int64_t first = audio::sdk::addFragment(
        engine_track, engine_pattern, audio::test::MakeFragment(std::vector<float>(rate, 0.7f), rate, 1.0));
    ASSERT_GT(first, 0);
    const QColor voice = Over(track_colour, 0.28, white_row);
    auto read_outlines = [&] {
        // The spy is created before the render that asks for the outlines, so the answer cannot
        // slip past it. Waiting runs the event loop; the picture of this pass is not checked, and
        // a second render shows the result.
        QSignalSpy read(VoiceOutlines::GetInstance(), &VoiceOutlines::SnChanged);
        Render(QStringLiteral("voice_reading"));  // asks the engine on the pool
        ASSERT_TRUE(read.wait(5000));
    };
    read_outlines();
    QImage image = Render(QStringLiteral("voice"));
    // The band reaches two rows beyond the notes; the note itself stays on top.
    ExpectColour(image, X(kPatternStart + 1400), RowY(62), voice, "under the sung second, beside the note");
    ExpectColour(image, X(kPatternStart + 1400), RowY(60), track_colour, "the note on top");
    ExpectColour(image, X(kPatternStart + 4800), RowY(62), white_row, "nothing where nothing is sung");
    // E4: a white row past the band, which reaches two rows above the note.
    ExpectColour(image, X(kPatternStart + 1400), RowY(64), white_row, "nothing outside the band");

    // The old fragment goes and a new one is placed 4 s into the pattern, ticks 3840 to 4800. The
    // sample at 1400 must lose its band and the one at 4200 must gain it.
    ASSERT_TRUE(audio::sdk::removeFragment(engine_track, engine_pattern, first));
    audio::sdk::addFragment(engine_track, engine_pattern,
                            audio::test::MakeFragment(std::vector<float>(rate, 0.7f), rate, 4.0));
    emit ModelProvider::GetInstance()->SnRepRenderingByWorkRendering(
        WorkRenderingResponseEvent(WorkRenderingResponseEvent::kHandled));
    read_outlines();
    image = Render(QStringLiteral("voice_again"));
    ExpectColour(image, X(kPatternStart + 1400), RowY(62), white_row, "the old drawing is gone");
    ExpectColour(image, X(kPatternStart + 4200), RowY(62), voice, "the new one is there");
}

TEST_F(PianoPaintTest, AnInvalidNoteIsFaintAndWarnsWhileHovered) {
    const auto high = AddNote(pattern_a, 480, 960, 100);
    const auto valid = AddNote(pattern_a, 2400, 480, 60);
    ASSERT_EQ(high->state(), Note::kStateKeyOutOfRange);
    ASSERT_TRUE(valid->IsValid());
    Open(pattern_a);
    const int note_x = X(kPatternStart + 960);
    QImage image = Render(QStringLiteral("invalid_note"));
    ExpectColour(image, X(kPatternStart + 2600), RowY(60), track_colour, "a valid note");
    // The dimming of keys above 95 lies over the note as well, so the 30 % note is blended with
    // the row first and then darkened. Red comes to (80 * 0.3 + 28 * 0.7) * 0.76, about 33.
    ExpectColour(image, note_x, RowY(100), Dimmed(Over(track_colour, 0.3, white_row), 0.24), "30 % alpha");
    EXPECT_TRUE(Item(high)->hover_text().isEmpty());

    const QPoint over_note = At(kPatternStart + 960, 100);
    SendMouse(viewport(), QEvent::MouseMove, over_note, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(Item(high)->hover_text(), QStringLiteral("不支持的音高"));
    image = Render(QStringLiteral("invalid_note_hovered"));
    // The text sits in the 10 px above the note's top edge.
    const int top = static_cast<int>((127 - 100) * h());
    int bright = 0;
    for (int y = top - 12; y < top - 1; ++y) {
        // X adds five pixels, so taking them off starts the search at the note's left edge. The
        // dimmed row is far darker than 120, so only strokes of the text are counted.
        for (int x = X(kPatternStart + 480) - 5; x < X(kPatternStart + 480) + 60; ++x) {
            bright += qGray(image.pixel(x, y)) > 120 ? 1 : 0;
        }
    }
    EXPECT_GT(bright, 5);

    SendMouse(viewport(), QEvent::MouseMove, At(kPatternStart + 5000, 70), Qt::NoButton, Qt::NoButton);
    EXPECT_TRUE(Item(high)->hover_text().isEmpty());
}

TEST_F(PianoPaintTest, NotesOfOtherPatternsShowAsReferenceLinesButNeverTheOpenOnes) {
    const auto other = AddNote(pattern_b, 0, 960, 60);
    ASSERT_TRUE(other->IsValid());
    Open(pattern_a);
    QImage image = Render(QStringLiteral("reference"));
    const int x = X(11520 + 480);
    // Pattern B lies outside the open pattern A, so its reference line is darkened together with
    // the row beneath it.
    const QColor line = Dimmed(Over(track_colour, 0.38, white_row), 0.24);
    ExpectColour(image, x, static_cast<int>((127.5 - 60) * h()), line, "reference line through the row");
    ExpectColour(image, x, RowY(60, -5), Dimmed(white_row, 0.24), "only 3 px high");

    Open(pattern_b);
    // The open pattern's note would cover the row, so its item is hidden; otherwise the sample
    // would read the note's body and could not tell whether a line lies behind it.
    Item(other)->hide();
    image = Render(QStringLiteral("reference_open"));
    ExpectColour(image, x, static_cast<int>((127.5 - 60) * h()), white_row, "no line for the open pattern");
}

}  // namespace
}  // namespace zerlin::test
