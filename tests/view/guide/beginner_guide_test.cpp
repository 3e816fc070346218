/*
 * Runs the tour overlay on a shown host window, steers it with synthetic mouse presses and checks
 * bubble places, painted pixels, signals and deletion. Piano service signals are logged in
 * piano_calls, and a receiver answers the lesson's start with a fixed note area, so one press
 * carries the tour into the lesson without an event loop. Steps 1 to 5 move on by the bubble's
 * button, the two lesson parts by presses on the overlay, and the final step ends at the play
 * button or at the bubble's button. A finished overlay is deleted later, so tests call Closed() to
 * deliver that deletion and must not use tour afterwards until NewTour() replaces it.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QFontMetrics>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStringList>

#include <memory>

#include "app/services/create_module_service.h"
#include "app/services/piano_module_service.h"
#include "audio/audio_control.h"
#include "audio/support/engine_fixture.h"
#include "center/user_work_center.h"
#include "models/model_provider.h"
#include "models/rendering/work_rendering_request_event.h"
#include "models/rendering/work_rendering_response_event.h"
#include "util/singleton.h"
#include "view/guide/beginner_guide_widget.h"
#include "view/guide/guide_dialog.h"
#include "view/guide/guide_test_support.h"
#include "view/guide/internal/guide_painting.h"
#include "view/guide/note_guide_dialog.h"
#include "works/bean/work.h"

namespace zerlin::test {
namespace {

// The tour over an 800 x 600 window whose six areas are fixed, on an engine at the null device.
class BeginnerGuideTest : public audio::test::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        work = std::make_shared<Work>();
        work->AddTempo(0, 120);
        work->AddBeat(0, 4, 4);
        work->set_duration(100 * 960);
        UserWorkCenter::GetInstance()->SetCurrentWork(1, work);
        host = std::make_unique<QWidget>();
        host->resize(800, 600);
        // The lesson bubbles open above the host's origin, at y -105 and -140 in the tests below.
        // With the host at y 400 that gives 295 and 260, still positive screen coordinates.
        host->move(100, 400);
        host->show();
        NewTour();
        // As the piano roll does: the note area comes back while the start is emitted.
        receiver = std::make_unique<QObject>();
        // The receiver is the context of these connections, so destroying it cuts the handlers
        // that capture this. They run inside the emission, so the note area reaches the overlay
        // before the press that started the lesson returns.
        QObject::connect(PianoModuleService::GetInstance(), &PianoModuleService::StartNoteGuide, receiver.get(),
                         [this] {
                             piano_calls << QStringLiteral("start");
                             emit CreateModuleService::GetInstance()->SnGuideNoteRect(note_area);
                         });
        QObject::connect(PianoModuleService::GetInstance(), &PianoModuleService::InsertGuideNote, receiver.get(),
                         [this] { piano_calls << QStringLiteral("insert"); });
        QObject::connect(PianoModuleService::GetInstance(), &PianoModuleService::NoteGuideShowEditLyric,
                         receiver.get(), [this] { piano_calls << QStringLiteral("lyric"); });
    }
    // The receiver goes first, so that nothing emitted during teardown reaches the handlers. The
    // spies go before the host, which owns the overlay they watch. The singletons are dropped
    // before the base teardown so that the next test starts with new instances.
    void TearDown() override {
        receiver.reset();
        finished.reset();
        steps.reset();
        host.reset();
        Singleton<AudioControl>::DestroyInstance();
        Singleton<UserWorkCenter>::DestroyInstance();
        Singleton<ModelProvider>::DestroyInstance();
        EngineTest::TearDown();
    }

    /// A fresh overlay, as every start of the tour makes one.
    void NewTour() {
        // The log is cleared with the overlay, so a loop can compare piano_calls from scratch in
        // each round. An earlier overlay is not deleted here: either Closed() has already removed
        // it, or it stays a child of the host until teardown.
        piano_calls.clear();
        tour = new BeginnerGuideWidget(host.get());
        tour->resize(host->size());
        // Entry n - 1 is the highlight of step n. The fifth entry is also the dock whose origin
        // shifts the note area, and the sixth is the play button of the final step.
        tour->anchor_list = {QRect(100, 100, 200, 50), QRect(400, 10, 90, 40), QRect(0, 80, 150, 400),
                             QRect(150, 80, 650, 200), QRect(150, 300, 650, 300), QRect(380, 20, 30, 30)};
        // Becomes null when the overlay is destroyed, whereas tour keeps its stale address.
        alive = tour;
        finished = std::make_unique<QSignalSpy>(tour, &BeginnerGuideWidget::GuideFinish);
        steps = std::make_unique<QSignalSpy>(tour, &BeginnerGuideWidget::NextGuide);
    }
    // Bubbles are windows of their own, so their pos() is in screen coordinates. Adding this point
    // turns an expected place relative to the host into one that can be compared.
    QPoint Origin() const { return host->mapToGlobal(QPoint(0, 0)); }
    GuideDialog* Bubble() const { return tour->current_bubble(); }
    void Next() { Press(Bubble(), GuideDialog::kNextButton); }
    // StartGuide() already shows step 1, so reaching step 5 takes four presses. The fatal
    // assertion leaves only this helper: the calling test goes on after a failure.
    void WalkToStep(int step) {
        tour->StartGuide();
        for (int i = 1; i < step; ++i) {
            Next();
        }
        ASSERT_EQ(Bubble()->step(), step);
    }
    /// Through step 5's "开始创作" into lesson part 1.
    void StartLesson() {
        // The fifth press starts the lesson. in_note_lesson() can be checked right away because
        // the receiver answers within that same press.
        WalkToStep(5);
        Next();
        ASSERT_TRUE(tour->in_note_lesson());
    }
    // A later deletion needs an event loop, which these tests do not run, so the pending ones are
    // delivered here by hand. This covers other objects waiting for deletion too, so a bubble
    // pointer taken earlier may be dead after the call.
    bool Closed() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return alive.isNull();
    }

    std::shared_ptr<Work> work;
    std::unique_ptr<QWidget> host;
    BeginnerGuideWidget* tour = nullptr;
    QPointer<BeginnerGuideWidget> alive;
    std::unique_ptr<QSignalSpy> finished;
    std::unique_ptr<QSignalSpy> steps;
    std::unique_ptr<QObject> receiver;
    // In dock coordinates: with the dock at (150, 300) it becomes (190, 360) on the overlay.
    QRect note_area{40, 60, 30, 12};
    QStringList piano_calls;
};

TEST_F(BeginnerGuideTest, DimLayerLeavesTheHighlightBrighter) {
    tour->StartGuide();
    ASSERT_EQ(tour->highlight(), QRect(100, 100, 200, 50));
    const QImage image = RenderOnTransparent(tour);
    // The area covers x 100 to 299 and y 100 to 149, so the first and last points are its extreme
    // corners. An alpha of 0.21 is about 54 of 255; the tolerance of 2 absorbs rounding.
    for (const QPoint inside : {QPoint(100, 100), QPoint(200, 120), QPoint(299, 149)}) {
        EXPECT_NEAR(qAlpha(image.pixel(inside)), 0.21 * 255, 2) << inside.x() << "," << inside.y();
    }
    // (99, 120), (300, 120) and (200, 150) are the first pixels past the left, right and bottom
    // edges, which catches a cut-out that is one pixel too large. The dim alpha of 0.7 is about
    // 178.
    for (const QPoint outside : {QPoint(99, 120), QPoint(300, 120), QPoint(200, 150), QPoint(5, 5), QPoint(799, 599)}) {
        EXPECT_NEAR(qAlpha(image.pixel(outside)), 0.7 * 255, 2) << outside.x() << "," << outside.y();
    }
    EXPECT_EQ(qRed(image.pixel(5, 5)), 0);
}

// Each step shows its area, title, pointer and place; presses on the overlay wait for the bubble.
TEST_F(BeginnerGuideTest, FiveStepsAtTheirAnchors) {
    struct Step {
        QString title;
        int arrow;
        QPoint pos;
    };
    // Bubbles above or below their area start a third of its width from the left: step 1 gives 100
    // + 200 / 3 = 166, step 4 gives 150 + 650 / 3 = 366. Step 3 stands to the right of its area
    // and goes a third down its height, 80 + 400 / 3 = 213. In step 5 the 200 px high bubble ends
    // where the dock begins, at y 300.
    const std::vector<Step> expected = {
        {QStringLiteral("这里是 【播放区】 , 你可以"), 3, QPoint(166, 155)},
        {QStringLiteral("这里是【歌曲信息区】，你可以"), 3, QPoint(430, 55)},
        {QStringLiteral("这里是【歌手库】，你可以"), 2, QPoint(150, 213)},
        {QStringLiteral("这里是【轨道区】，你可以"), 3, QPoint(366, 280)},
        {QStringLiteral("这里是 【钢琴卷帘区】, 你可以"), 1, QPoint(366, 100)},
    };
    tour->StartGuide();
    EXPECT_TRUE(tour->isVisible());
    for (int n = 1; n <= 5; ++n) {
        const Step& s = expected[static_cast<size_t>(n - 1)];
        GuideDialog* bubble = Bubble();
        ASSERT_NE(bubble, nullptr);
        EXPECT_EQ(bubble->step(), n);
        EXPECT_EQ(bubble->title(), s.title) << n;
        EXPECT_EQ(bubble->arrow_side(), s.arrow) << n;
        EXPECT_EQ(bubble->pos(), Origin() + s.pos) << n;
        EXPECT_TRUE(bubble->isVisible());
        EXPECT_EQ(tour->highlight(), tour->anchor_list.at(n - 1));

        // One press inside the highlight and one outside: neither may replace or hide the bubble.
        Press(tour, tour->highlight().center());
        Press(tour, QPoint(1, 1));
        EXPECT_EQ(Bubble(), bubble);
        EXPECT_TRUE(bubble->isVisible());
        // Step 5 is left alone, since another press on its button would begin the lesson and fill
        // piano_calls.
        if (n < 5) {
            Next();
            EXPECT_FALSE(bubble->isVisible());
        }
    }
    // Four moves give three signals, carrying 3, 4 and 5: the move from step 1 to step 2 is not
    // announced.
    EXPECT_EQ(steps->size(), 3);
    for (int i = 0; i < steps->size(); ++i) {
        EXPECT_EQ(steps->at(i).at(0).toInt(), i + 3);
    }
    EXPECT_TRUE(piano_calls.isEmpty());
    EXPECT_EQ(finished->count(), 0);
}

// "跳过介绍" ends the tour at once in steps 1 to 5, step 5's unpainted skip area included.
TEST_F(BeginnerGuideTest, SkipEndsTheTourInEveryStep) {
    for (int step = 1; step <= 5; ++step) {
        SCOPED_TRACE(step);
        // The previous round's overlay has been deleted, so each step needs a new one with new
        // spies.
        NewTour();
        WalkToStep(step);
        Press(Bubble(), GuideDialog::kSkipButton);
        EXPECT_EQ(finished->count(), 1);
        EXPECT_TRUE(Closed());
        EXPECT_TRUE(piano_calls.isEmpty());
    }
}

TEST_F(BeginnerGuideTest, LessonMovesOnAtTheThirdPressAndEndsWithPlayback) {
    StartLesson();
    EXPECT_EQ(piano_calls, QStringList({QStringLiteral("start")}));
    // The answer is in dock coordinates: shifted by the dock's origin (150, 300).
    const QRect area(190, 360, 30, 12);
    EXPECT_EQ(tour->highlight(), area);
    NoteGuideDialog* first = tour->note_bubble();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->lesson_index(), 0);
    EXPECT_TRUE(first->isVisible());
    // The bubble is 460 px high and ends 5 px above the note area. Its pointer, near x 116 within
    // the bubble, then falls at 100 + 116 = 216, inside the area's 190 to 219.
    EXPECT_EQ(first->pos(), Origin() + QPoint(190 - 90, 360 - 460 - 5));
    // The white outline only during the lesson.
    EXPECT_TRUE(IsOpaqueWhite(RenderOnTransparent(tour).pixel(area.topLeft())));

    // Presses on the lesson bubble itself do not count.
    Press(first, QPoint(50, 50));
    // These two presses and the one at (10, 590) miss the note area, so they are counted, and the
    // lesson must still be in part 1 after the second.
    Press(tour, QPoint(10, 10));
    Press(tour, QPoint(700, 20));
    EXPECT_TRUE(tour->in_note_lesson());
    EXPECT_EQ(piano_calls.size(), 1);
    Press(tour, QPoint(10, 590));
    EXPECT_FALSE(tour->in_note_lesson());
    EXPECT_TRUE(tour->in_lyric_lesson());
    EXPECT_EQ(piano_calls,
              QStringList({QStringLiteral("start"), QStringLiteral("insert"), QStringLiteral("lyric")}));
    EXPECT_FALSE(first->isVisible());
    // The highlight grows 35 px upwards while its bottom row stays: 360 - 35 = 325 and 12 + 35 =
    // 47.
    EXPECT_EQ(tour->highlight(), QRect(190, 325, 30, 47));
    NoteGuideDialog* second = tour->lyric_bubble();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->lesson_index(), 1);
    EXPECT_EQ(second->pos(), Origin() + QPoint(100, 325 - 465));

    // Any press then leads to the last step at the play button.
    Press(tour, QPoint(5, 5));
    EXPECT_FALSE(second->isVisible());
    EXPECT_TRUE(tour->in_final_step());
    EXPECT_EQ(tour->highlight(), QRect(380, 20, 30, 30));
    ASSERT_NE(Bubble(), nullptr);
    EXPECT_EQ(Bubble()->step(), 6);
    // 5 px below the button, 20 + 30 + 5 = 55, and 110 px left of its edge, 380 - 110 = 270.
    EXPECT_EQ(Bubble()->pos(), Origin() + QPoint(270, 55));
    EXPECT_FALSE(IsOpaqueWhite(RenderOnTransparent(tour).pixel(380, 20)));

    // Outside the button nothing; inside, playback from the start and the end of the tour.
    AudioControl* transport = AudioControl::GetInstance();
    emit ModelProvider::GetInstance()->SnRepRenderingByWorkRendering(
        WorkRenderingResponseEvent(WorkRenderingResponseEvent::kHandled));
    // Moves the transport off zero first; otherwise the later check for position 0 would pass even
    // if the button did not rewind.
    transport->Seek(5.0, true);
    ASSERT_DOUBLE_EQ(transport->GetPos(), 5.0);
    QSignalSpy play(transport, &AudioControl::ForcePlay);
    // The button spans x 380 to 409, so this press misses it by one pixel. Closed() then also
    // shows that no deletion was scheduled.
    Press(tour, QPoint(379, 35));
    EXPECT_EQ(play.count(), 0);
    EXPECT_FALSE(Closed());
    Press(tour, QPoint(395, 35));
    EXPECT_EQ(play.count(), 1);
    EXPECT_DOUBLE_EQ(transport->GetPos(), 0.0);
    EXPECT_EQ(finished->count(), 1);
    EXPECT_TRUE(Closed());
}

TEST_F(BeginnerGuideTest, APressInsideTheNoteAreaMovesOnAtOnce) {
    StartLesson();
    Press(tour, tour->highlight().center());
    EXPECT_TRUE(tour->in_lyric_lesson());
    // Start, insert and lyric: the short way sends as many piano signals as the way by three
    // presses.
    EXPECT_EQ(piano_calls.size(), 3);
}

// The lesson used to leave its notes and tempo in the user's work without a word.
TEST_F(BeginnerGuideTest, ExitingTheLessonEndsTheTourAndAsksWhetherToKeepItsNotes) {
    // The spy watches the service and outlives both rounds, hence the clear() in the loop.
    QSignalSpy removals(PianoModuleService::GetInstance(), &PianoModuleService::RemoveGuideNotes);
    struct Case {
        bool second_part;
        const char* answer;
        int removals;
    };
    // The two rounds cover both lesson parts and both answers: leaving part 1 and confirming asks
    // for one removal, leaving part 2 and cancelling asks for none.
    for (const Case& c : {Case{false, "confirm_bt", 1}, Case{true, "cancel_bt", 0}}) {
        SCOPED_TRACE(c.answer);
        removals.clear();
        NewTour();
        StartLesson();
        if (c.second_part) {
            Press(tour, tour->highlight().center());
        }
        NoteGuideDialog* bubble = c.second_part ? tour->lyric_bubble() : tour->note_bubble();
        Press(bubble, NoteGuideDialog::kExitButton);
        EXPECT_EQ(finished->count(), 1);
        EXPECT_TRUE(Closed());
        // The question is looked up under the host after the overlay has gone, so it must not be a
        // child of the overlay.
        auto* question = host->findChild<QDialog*>(QStringLiteral("lesson_notes_question"));
        ASSERT_NE(question, nullptr);
        EXPECT_TRUE(question->isVisible());
        EXPECT_EQ(question->findChild<QPushButton*>(QStringLiteral("confirm_bt"))->text(), QStringLiteral("移除"));
        EXPECT_EQ(question->findChild<QPushButton*>(QStringLiteral("cancel_bt"))->text(), QStringLiteral("保留"));
        question->findChild<QPushButton*>(QString::fromLatin1(c.answer))->click();
        EXPECT_EQ(removals.count(), c.removals);
        // Delivers pending deletions between rounds, since a question still under the host could
        // be found by name in the next round.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(BeginnerGuideTest, NoQuestionWhenTheLessonWasNotReachedOrIsPlayed) {
    tour->StartGuide();
    Press(Bubble(), GuideDialog::kSkipButton);
    ASSERT_TRUE(Closed());
    EXPECT_EQ(host->findChild<QDialog*>(QStringLiteral("lesson_notes_question")), nullptr);

    // The second half goes through the whole lesson and ends at the play button, where no question
    // may appear either.
    NewTour();
    StartLesson();
    Press(tour, tour->highlight().center());
    Press(tour, QPoint(5, 5));
    emit ModelProvider::GetInstance()->SnRepRenderingByWorkRendering(
        WorkRenderingResponseEvent(WorkRenderingResponseEvent::kHandled));
    Press(tour, QPoint(395, 35));  // the play button: the lesson is there to be heard
    ASSERT_TRUE(Closed());
    EXPECT_EQ(host->findChild<QDialog*>(QStringLiteral("lesson_notes_question")), nullptr);
}

// The first lesson's headline used to be cut after "八分音符 4".
TEST(NoteLessonBubble, EveryTextFitsAboveTheExitButtonWithoutOverlapping) {
    for (const int lesson : {0, 1}) {
        SCOPED_TRACE(lesson);
        const NoteGuideDialog::TextLayout layout = NoteGuideDialog::LayoutFor(lesson);
        const QFontMetrics title_font(guide::PixelFont(18));
        // The height of 1000 leaves the width as the only limit, so the rectangle returned is the
        // height the wrapped title really needs.
        const QRect needed = title_font.boundingRect(QRect(0, 0, layout.title.width(), 1000), Qt::TextWordWrap,
                                                     NoteGuideDialog::tr(NoteGuideDialog::LessonAt(lesson).title));
        EXPECT_GE(layout.title.height(), needed.height());
        EXPECT_GT(layout.text.top(), layout.title.bottom());
        // The hint is the lowest block where a lesson has one, otherwise the text is. bottom() is
        // the last row inside a rectangle, so the strict comparisons rule out a shared pixel row.
        const QRect last = layout.hint.isEmpty() ? layout.text : layout.hint;
        if (!layout.hint.isEmpty()) {
            EXPECT_GT(layout.hint.top(), layout.text.bottom());
        }
        EXPECT_LT(last.bottom(), NoteGuideDialog::kExitButton.top());
    }
}

// "开始创作" on the last bubble ends without playback; its skip area does nothing.
TEST_F(BeginnerGuideTest, LastBubbleEndsWithoutPlayback) {
    StartLesson();
    Press(tour, tour->highlight().center());
    Press(tour, QPoint(5, 5));
    ASSERT_TRUE(tour->in_final_step());
    QSignalSpy play(AudioControl::GetInstance(), &AudioControl::ForcePlay);
    // The bubble still emits CloseGuide for this area in step 6, as the bubble tests show, so it
    // is the overlay that has to ignore it.
    Press(Bubble(), GuideDialog::kSkipButton);
    EXPECT_FALSE(Closed());
    EXPECT_TRUE(Bubble()->isVisible());
    Press(Bubble(), GuideDialog::kNextButton);
    EXPECT_EQ(play.count(), 0);
    EXPECT_EQ(finished->count(), 1);
    EXPECT_TRUE(Closed());
}

// A stray note area after the lesson has begun must not restart it.
TEST_F(BeginnerGuideTest, IgnoresNoteAreasItDidNotAskFor) {
    tour->StartGuide();
    // Sent while step 1 is showing, before the tour has emitted StartNoteGuide, so the overlay has
    // no request that this area could answer.
    emit CreateModuleService::GetInstance()->SnGuideNoteRect(QRect(1, 2, 3, 4));
    EXPECT_FALSE(tour->in_note_lesson());
    EXPECT_EQ(tour->note_bubble(), nullptr);
}

}  // namespace
}  // namespace zerlin::test
