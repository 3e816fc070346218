/*
 * Exercises the piano area as a whole: opening and closing patterns, docking in the editing
 * window, the parameter panels laid over the view, jumps, the note guide, and the pixels of a
 * grabbed picture. The guide and the jumps are driven by emitting signals of the module services,
 * and results are read from the controller, the view, the work and the undo stack. Where a test
 * plays the arrangement's part, its handler must be connected before the guide starts, because the
 * new track is read as soon as the emit returns.
 */
#include <QDir>
#include <QDockWidget>
#include <QTimer>
#include <QImage>
#include <QSignalSpy>
#include <QUndoCommand>
#include <QUndoStack>

#include "app/services/create_module_service.h"
#include "app/services/track_module_service.h"
#include "view/editor/base_scrollbar.h"
#include "view/editor/time_scale_widget.h"
#include "view/main/create_main_window.h"
#include "view/piano/edit_word_manager.h"
#include "view/piano/note_guide_op.h"
#include "view/piano/params/params_area.h"
#include "view/piano/piano_area_fixture.h"
#include "view/piano/piano_roll_widget.h"
#include "view/piano/sing_note_item.h"
#include "view/piano/text_edit_item.h"
#include "works/bean/ai_singer.h"
#include "works/bean/singer_list.h"
#include "works/bean/tempo.h"

namespace zerlin::test {
namespace {

// Adds the two coordinate steps the picture checks need: a note gives a scene point through
// NoteCentre, and InArea carries it through the view and its viewport into the area's own
// coordinates, which are those of a grab of the area.
class PianoAreaTest : public PianoAreaFixture {
protected:
    void TearDown() override {
        // Asking for an existing instance first keeps the teardown from calling GetInstance in
        // tests that never edited a lyric. Edit mode has to end before the base class tears down,
        // while the objects the editor works on still exist.
        if (EditWordManager::ExistingInstance() != nullptr) {
            EditWordManager::GetInstance()->SetEditMode(false);
        }
        PianoAreaFixture::TearDown();
    }
    /// Area point of a scene point of the piano view.
    QPoint InArea(QPointF scene) const { return view()->viewport()->mapTo(area, view()->mapFromScene(scene)); }
    // A note's start is relative to its pattern, so the pattern's start is added; the result is
    // right only for patterns that begin at kPatternStart. Rows count down from key 127, so the
    // middle of key 60's row lies 67.5 row heights from the top. A note at 0 of 480 ticks has its
    // centre at kPatternStart + 240.
    QPointF NoteCentre(const std::shared_ptr<Note>& note) const {
        const double px = controller()->PixelsPerTick();
        const double h = controller()->RowHeight();
        return {(kPatternStart + note->start_pos() + note->width_pos() / 2.0) * px, (127.5 - note->key_index()) * h};
    }
};

TEST_F(PianoAreaTest, PatternsOpenedFromTheArrangementShowTheirNotesAndAnEmptySwitchClearsThem) {
    const auto first = AddNote(pattern_a, 0, 240, 60);
    const auto second = AddNote(pattern_a, 480, 240, 62);
    // The notes are added before the spy and the opening, so they can reach the roll only through
    // the switch itself, and the spy has to exist by then to count exactly one.
    QSignalSpy switched(controller(), &PianoState::SnSwitchPattern);
    Open(track, pattern_a);
    EXPECT_EQ(controller()->pattern(), pattern_a);
    EXPECT_NE(controller()->GetNoteItem(first), nullptr);
    EXPECT_NE(controller()->GetNoteItem(second), nullptr);
    EXPECT_EQ(switched.count(), 1);
    EXPECT_TRUE(bar()->findChild<QPushButton*>(QStringLiteral("solo_btn_"))->isEnabled());

    Open(nullptr, nullptr);  // as opening a work does
    EXPECT_FALSE(controller()->HasPattern());
    EXPECT_EQ(controller()->GetNoteItem(first), nullptr);
    EXPECT_FALSE(bar()->findChild<QPushButton*>(QStringLiteral("solo_btn_"))->isEnabled());
}

TEST_F(PianoAreaTest, TheEditingWindowDocksTheAreaUnderItsToolBarAndShowsOpenedPatterns) {
    // The window brings a piano area of its own, separate from the fixture's. Opening a pattern
    // below must therefore reach the docked area's controller too, which is why the checks go
    // through `docked` and not through the fixture's accessors.
    CreateMainWindow window(*CurrentDocument());
    window.InitView();
    auto* dock = window.findChild<QDockWidget*>(QStringLiteral("dock_piano"));
    ASSERT_NE(dock, nullptr);
    EXPECT_EQ(dock->windowTitle(), QStringLiteral("钢琴卷帘"));
    EXPECT_EQ(window.dockWidgetArea(dock), Qt::BottomDockWidgetArea);
    EXPECT_EQ(dock->allowedAreas(), Qt::TopDockWidgetArea | Qt::BottomDockWidgetArea);
    PianoArea* docked = window.piano_area();
    ASSERT_EQ(dock->widget(), docked);
    EXPECT_EQ(dock->titleBarWidget(), docked->GetToolBar());

    const auto note = AddNote(pattern_a, 0, 480, 60);
    Open(track, pattern_a);
    EXPECT_EQ(docked->controller()->pattern(), pattern_a);
    EXPECT_NE(docked->controller()->GetNoteItem(note), nullptr);
}

TEST_F(PianoAreaTest, TheParameterAreaLiesOverTheViewAndLiftsItsScrollBar) {
    Open(track, pattern_a);
    BaseScrollbar* bar_h = view()->GetHorizontalBar();
    // The closed position is the baseline for both later checks: the bar must rise by exactly the
    // panel's height and come back to this same value after closing.
    const int bottom_closed = bar_h->geometry().bottom();
    controller()->SetParamsAreaOpen(true);
    ParamsArea* params = area->params_area();
    ASSERT_TRUE(params->isVisible());
    EXPECT_EQ(params->width(), area->width());
    // QRect::bottom() is top + height - 1, so one is added to compare it with a height: an area
    // 720 px high has its last row at 719.
    EXPECT_EQ(params->geometry().bottom() + 1, area->height());
    EXPECT_EQ(view()->GetOverlayBottomInset(), params->height());
    EXPECT_EQ(bar_h->geometry().bottom(), bottom_closed - params->height());

    controller()->AddParamsWidget();  // the area grows; its resize repeats the adjustment
    EXPECT_EQ(view()->GetOverlayBottomInset(), params->height());
    // With two panels the area is exactly two panel heights tall, so nothing but the panels adds
    // to the inset that the view has to keep clear.
    EXPECT_EQ(params->height(), 2 * ParamsArea::kPanelHeight);

    controller()->SetParamsAreaOpen(false);
    EXPECT_FALSE(params->isVisible());
    EXPECT_EQ(view()->GetOverlayBottomInset(), 0);
    EXPECT_EQ(bar_h->geometry().bottom(), bottom_closed);
}

TEST_F(PianoAreaTest, JumpCentresTheTickAndThePitch) {
    Open(track, pattern_a);
    emit PianoModuleService::GetInstance()->JumpPatternViewPort(6000, 70.0);
    const QPointF centre = view()->mapToScene(view()->viewport()->rect().center());
    // The tolerance is two pixels expressed in ticks, plus one tick. At 0.1 px per tick that is 21
    // ticks, enough for the rounding of the scroll position and of the viewport's integer centre.
    EXPECT_NEAR(centre.x() / controller()->PixelsPerTick(), 6000, 2 / controller()->PixelsPerTick() + 1);
    // This inverts y = (128 - pitch) * row height. On this scale a whole number is the lower edge
    // of a key's row and the half above it is the row's middle, so pitch 70.0 lies 58 rows from
    // the top, where key 70 meets key 69.
    EXPECT_NEAR(128 - centre.y() / controller()->RowHeight(), 70.0, 0.2);
}

// ==== Note guide

class NoteGuideTest : public PianoAreaTest {
protected:
    /// Makes the work blank: one singing track with one empty pattern at 0.
    void MakeBlank() {
        // The fixture's `track` and `pattern_a` are replaced as well, so later uses of them mean
        // the blank work's objects. The new pattern begins at tick 0, so its note positions are
        // also absolute ticks, and kPatternStart no longer applies to it.
        work->RemoveTrack(track);
        track = std::make_shared<SingTrack>(QStringLiteral("#50B9FA"), QStringLiteral("singer-a"));
        work->AddTrack(track);
        pattern_a = std::make_shared<SingPattern>(QStringLiteral("A"), 0, 7680, 0, 7680);
        track->AddPattern(pattern_a);
    }
    // Collects the rectangles announced for the guide note. It is a member because the connected
    // lambda appends to it through `this`.
    QList<QRect> rects;
};

TEST_F(NoteGuideTest, OnABlankWorkTheGuideFillsTheOnlyPatternAndInsertsItsNoteAsOneStep) {
    MakeBlank();
    // Passing `area` as the context object ends the connection when the area is destroyed.
    QObject::connect(CreateModuleService::GetInstance(), &CreateModuleService::SnGuideNoteRect, area,
            [this](QRect r) { rects.append(r); });
    emit PianoModuleService::GetInstance()->StartNoteGuide();

    EXPECT_EQ(work->GetTrackCount(), 1);
    // The work's own singer and name stay: a made-up guide singer used to replace them.
    EXPECT_EQ(track->name(), QString());
    EXPECT_EQ(track->singer_id(), QStringLiteral("singer-a"));
    ASSERT_EQ(work->GetTempoCount(), 1);
    EXPECT_FLOAT_EQ(work->GetTempo(0)->bpm(), 65.0f);
    // Thirteen notes are placed with a gap for the one the user is to add: note 6 is followed by a
    // note at 4080, and the missing note belongs at 3840, leaving it 240 ticks.
    ASSERT_EQ(pattern_a->GetNoteCount(), 13);
    EXPECT_EQ(pattern_a->GetNote(6)->width_pos(), 377);
    EXPECT_EQ(pattern_a->GetNote(7)->start_pos(), 4080);
    EXPECT_EQ(controller()->pattern(), pattern_a);
    EXPECT_DOUBLE_EQ(controller()->scale_x()->factor(), 2.0);
    ASSERT_EQ(rects.size(), 1);
    // The scale has to be read after the guide has started, because the guide sets the horizontal
    // factor to 2.0; a value taken earlier would put the expected rectangle in the wrong place.
    const double px = controller()->PixelsPerTick();
    const double ry = controller()->RowHeight();
    // The top edge of key 66's row lies 127 - 66 = 61 rows down, and this point lies 63 rows down,
    // two rows lower. The check then shifts the mapped point by fixed pixel offsets and widens the
    // 240-tick gap by 5 px.
    const QPointF spot = view()->mapFromScene(QPointF(3840 * px, (129 - 66) * ry));
    EXPECT_EQ(rects[0], QRectF(spot.x() + 80, spot.y() + 18, 240 * px + 5, ry + 10).toRect());
    EXPECT_NEAR(view()->mapFromScene(QPointF(1920 * px, 0)).x(), 0, 1.0) << "the melody starts at the left edge";

    emit PianoModuleService::GetInstance()->InsertGuideNote();
    // A count of one covers more than the insertion: starting the guide placed thirteen notes and
    // a tempo without leaving a step of its own on the stack.
    ASSERT_EQ(stack()->count(), 1);
    EXPECT_EQ(stack()->command(0)->text(), QStringLiteral("添加音符"));
    ASSERT_EQ(pattern_a->GetNoteCount(), 14);
    // Notes are kept in order of their start, so the new note at 3840 takes index 7 and pushes the
    // one at 4080 to index 8.
    const auto inserted = pattern_a->GetNote(7);
    EXPECT_EQ(inserted->lyric(), QStringLiteral("满"));
    EXPECT_EQ(inserted->start_pos(), 3840);
    EXPECT_EQ(inserted->key_index(), 66);
    stack()->undo();
    EXPECT_EQ(pattern_a->GetNoteCount(), 13);
}

TEST_F(NoteGuideTest, LyricEntryOpensOnTheGuideNoteFiftyMillisecondsLater) {
    MakeBlank();
    emit PianoModuleService::GetInstance()->StartNoteGuide();
    emit PianoModuleService::GetInstance()->InsertGuideNote();
    // The guide note has an item only after the insertion above, so the two signals cannot change
    // places.
    SingNoteItem* item = controller()->GetNoteItem(controller()->note_guide_op()->guide_note());
    ASSERT_NE(item, nullptr);

    // Nothing runs the event loop before the checks: the editor can only open from the timer.
    emit PianoModuleService::GetInstance()->NoteGuideShowEditLyric();
    const QTimer* delay = area->guide_lyric_timer();
    ASSERT_NE(delay, nullptr);
    EXPECT_TRUE(delay->isActive());
    EXPECT_TRUE(delay->isSingleShot());
    EXPECT_EQ(delay->interval(), PianoArea::kGuideLyricDelayMs);
    EXPECT_EQ(PianoArea::kGuideLyricDelayMs, 50);
    EXPECT_FALSE(EditWordManager::GetInstance()->IsEditMode());
    // Waiting runs the event loop, which lets the single-shot timer fire. The wait ends as soon as
    // edit mode is on; the 60 seconds are only an upper limit for a slow machine.
    EXPECT_TRUE(QTest::qWaitFor([] { return EditWordManager::GetInstance()->IsEditMode(); }, 60000));
    EXPECT_FALSE(delay->isActive());
    EXPECT_EQ(EditWordManager::GetInstance()->current_item(), item->lyric_item());
}

TEST_F(NoteGuideTest, OnAWorkWithContentTheGuideAsksForANewTrackAndKeepsTheTempo) {
    // One note is enough to make the work count as having content, which sends the guide down the
    // path that asks for a track of its own.
    AddNote(pattern_a, 0, 480, 60);
    // The arrangement's part: a new singing track with one pattern, last in the work.
    std::shared_ptr<SingTrack> added;
    QString asked_singer;
    // The signal is overloaded, so qOverload picks the form with the rap flag and the singer. The
    // handler has to add the track before the emit returns, because the guide goes on to fill that
    // track's pattern.
    QObject::connect(TrackModuleService::GetInstance(), qOverload<bool, QString>(&TrackModuleService::SnCreateNewSingerTrackByMenu),
            area, [&](bool rap, const QString& singer) {
                EXPECT_FALSE(rap);
                asked_singer = singer;
                added = std::make_shared<SingTrack>(QStringLiteral("#EC8E59"), singer);
                added->AddPattern(std::make_shared<SingPattern>(QStringLiteral("G"), 0, 7680, 0, 7680));
                work->AddTrack(added);
            });
    emit PianoModuleService::GetInstance()->StartNoteGuide();
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(asked_singer, NoteGuideOp::GuideSingerId());
    EXPECT_EQ(work->GetTrackCount(), 2);
    EXPECT_EQ(pattern_a->GetNoteCount(), 1);
    auto guide_pattern = std::dynamic_pointer_cast<SingPattern>(added->GetPattern(0));
    EXPECT_EQ(guide_pattern->GetNoteCount(), 13);
    EXPECT_EQ(controller()->pattern(), guide_pattern);
    ASSERT_EQ(work->GetTempoCount(), 1);
    EXPECT_FLOAT_EQ(work->GetTempo(0)->bpm(), 120.0f);

    // A second run places notes of its own.
    emit PianoModuleService::GetInstance()->StartNoteGuide();
    ASSERT_EQ(work->GetTrackCount(), 3);
    // The handler has run again and `added` now holds the second track, while `guide_pattern`
    // still holds the first run's pattern. The notes are compared by pointer: equal contents are
    // fine, a shared Note object is not.
    auto second = std::dynamic_pointer_cast<SingPattern>(added->GetPattern(0));
    EXPECT_NE(second->GetNote(0), guide_pattern->GetNote(0));
}

// The guide used to switch the roll behind the tool bars' back: they kept the previous pattern's
// rap and solo state, and with no pattern open before, the solo button stayed disabled.
TEST_F(NoteGuideTest, TheToolBarsFollowThePatternTheGuideOpens) {
    const auto solo = [this] { return Find("solo_btn_"); };
    // isVisibleTo(bar()) asks whether the container would show if the bar did, so the answer does
    // not depend on whether the windows above it are on the screen.
    const auto rap_shown = [this] { return Find<QWidget>("tool_rap_type_container")->isVisibleTo(bar()); };

    MakeBlank();
    Open(nullptr, nullptr);  // as opening a work does
    ASSERT_FALSE(solo()->isEnabled());
    emit PianoModuleService::GetInstance()->StartNoteGuide();
    ASSERT_EQ(controller()->pattern(), pattern_a);
    EXPECT_TRUE(solo()->isEnabled());

    // From an open rap pattern on a solo track to the guide's new track.
    track->set_solo(true);
    pattern_a->set_rap_type(1);
    // The solo flag and the rap type were set straight on the track and the pattern, so the
    // pattern is closed and opened again for the bars to take them up. The two assertions after it
    // confirm the starting state that the guide has to replace.
    Open(nullptr, nullptr);
    Open(track, pattern_a);
    ASSERT_TRUE(rap_shown());
    ASSERT_TRUE(solo()->isChecked());
    std::shared_ptr<SingPattern> guide_pattern;
    // pattern_a holds the notes of the first run by now, so the work is no longer blank and the
    // guide asks for a new track. Its pattern is left at the default rap type and its track
    // without solo, as the final checks expect.
    QObject::connect(TrackModuleService::GetInstance(), qOverload<bool, QString>(&TrackModuleService::SnCreateNewSingerTrackByMenu),
            area, [&](bool, const QString& singer) {
                auto added = std::make_shared<SingTrack>(QStringLiteral("#EC8E59"), singer);
                guide_pattern = std::make_shared<SingPattern>(QStringLiteral("G"), 0, 7680, 0, 7680);
                added->AddPattern(guide_pattern);
                work->AddTrack(added);
            });
    emit PianoModuleService::GetInstance()->StartNoteGuide();
    ASSERT_NE(guide_pattern, nullptr);
    ASSERT_EQ(controller()->pattern(), guide_pattern);
    EXPECT_FALSE(rap_shown());
    EXPECT_TRUE(solo()->isEnabled());
    EXPECT_FALSE(solo()->isChecked());
}

TEST_F(NoteGuideTest, TheGuideSingerIsOneOfTheCatalogue) {
    ModelProvider::GetInstance()->InitLocalProvider();
    SingerList* singers = SingerList::GetInstance();
    // The singer list is shared by the whole process, so it is emptied here and again at the end;
    // singers left in it could change which one the guide picks in another test.
    singers->Clear();
    EXPECT_EQ(NoteGuideOp::GuideSingerId(), QString()) << "no catalogue: the arrangement's default";
    auto rapper = std::make_shared<AISinger>();
    rapper->set_id(QStringLiteral("rapper"));
    // The singer who does not sing comes first in the list, so an answer of "first" shows that the
    // choice skips it and does not simply take the first entry.
    rapper->set_is_singing(false);
    auto first = std::make_shared<AISinger>();
    first->set_id(QStringLiteral("first"));
    auto second = std::make_shared<AISinger>();
    second->set_id(QStringLiteral("second"));
    for (const auto& singer : {rapper, first, second}) {
        singers->Append(singer);
    }
    EXPECT_EQ(NoteGuideOp::GuideSingerId(), QStringLiteral("first"));
    // The three cases are a configured singer who is in the list, an id that no entry has, and an
    // entry that is listed but does not sing. The last two fall back to the first singing entry.
    const struct {
        const char* configured;
        const char* expected;
    } cases[] = {{"second", "second"}, {"0a1b2c3d-0000-4000-8000-00000000abcd", "first"}, {"rapper", "first"}};
    for (const auto& c : cases) {
        ModelProvider::GetInstance()->SetSetting(NoteGuideOp::kSettingGroup, NoteGuideOp::kSingerIdKey,
                                                 QString::fromLatin1(c.configured));
        EXPECT_EQ(NoteGuideOp::GuideSingerId(), QString::fromLatin1(c.expected)) << c.configured;
    }
    // An invalid QVariant replaces the last configured id, so the setting does not carry over into
    // later tests.
    ModelProvider::GetInstance()->SetSetting(NoteGuideOp::kSettingGroup, NoteGuideOp::kSingerIdKey, QVariant());
    singers->Clear();
}

TEST_F(NoteGuideTest, NotKeepingTheLessonTakesItsNotesAndTempoOutInOneStep) {
    MakeBlank();
    emit PianoModuleService::GetInstance()->StartNoteGuide();
    emit PianoModuleService::GetInstance()->InsertGuideNote();
    ASSERT_EQ(pattern_a->GetNoteCount(), 14);
    // Writing the lyric directly adds no undo step. The removal must therefore recognise its notes
    // by something other than their original words, and the count taken next is still that of the
    // insertion.
    pattern_a->GetNote(0)->set_lyric(QStringLiteral("我"));  // edited in the lesson: still its note
    const int steps = stack()->count();

    emit PianoModuleService::GetInstance()->RemoveGuideNotes();
    EXPECT_EQ(pattern_a->GetNoteCount(), 0);
    ASSERT_EQ(work->GetTempoCount(), 1);
    EXPECT_FLOAT_EQ(work->GetTempo(0)->bpm(), 120.0f);
    ASSERT_EQ(stack()->count(), steps + 1);
    // Stack indices start at zero, so with `steps` commands before the removal, index `steps` is
    // the new one.
    EXPECT_EQ(stack()->text(steps), QStringLiteral("移除教学内容"));
    stack()->undo();
    EXPECT_EQ(pattern_a->GetNoteCount(), 14);
    EXPECT_FLOAT_EQ(work->GetTempo(0)->bpm(), 65.0f);
    // Redoing takes the notes and the tempo out again, so the second request meets a pattern
    // without guide notes; it must not push an empty step.
    stack()->redo();
    // A second request finds nothing left to take out.
    emit PianoModuleService::GetInstance()->RemoveGuideNotes();
    EXPECT_EQ(stack()->count(), steps + 1);
}

TEST_F(NoteGuideTest, NotKeepingALessonOnItsOwnTrackAsksTheArrangementToRemoveIt) {
    AddNote(pattern_a, 0, 480, 60);
    std::shared_ptr<SingTrack> added;
    QObject::connect(TrackModuleService::GetInstance(),
                     qOverload<bool, QString>(&TrackModuleService::SnCreateNewSingerTrackByMenu), area,
                     [&](bool, const QString& singer) {
                         added = std::make_shared<SingTrack>(QStringLiteral("#EC8E59"), singer);
                         added->AddPattern(std::make_shared<SingPattern>(QStringLiteral("G"), 0, 7680, 0, 7680));
                         work->AddTrack(added);
                     });
    std::shared_ptr<Track> removed;
    // This handler only records the request and hangs a child on the command it was given, which
    // then owns that child. Its `track` parameter hides the fixture's member of the same name.
    QObject::connect(TrackModuleService::GetInstance(), &TrackModuleService::SnRemoveTrack, area,
                     [&](QUndoCommand* parent, const std::shared_ptr<Track>& track) {
                         removed = track;
                         new QUndoCommand(QStringLiteral("remove"), parent);
                     });
    emit PianoModuleService::GetInstance()->StartNoteGuide();
    ASSERT_NE(added, nullptr);
    emit PianoModuleService::GetInstance()->RemoveGuideNotes();
    EXPECT_EQ(removed, added);
    EXPECT_EQ(pattern_a->GetNoteCount(), 1);
    // The tempo was 120 before the lesson and the guide left it alone in a work with content, so
    // removing the lesson must not touch it either.
    EXPECT_FLOAT_EQ(work->GetTempo(0)->bpm(), 120.0f);
}

// ==== Screenshot

TEST_F(PianoAreaTest, ScreenshotShowsNotesPitchLinePanelKeyColumnAndRuler) {
    // The four notes follow each other without a gap and end at 1440 + 960 = 2400, the same
    // stretch the curves below are filled for.
    const QList<std::shared_ptr<Note>> notes{AddNote(pattern_a, 0, 480, 62), AddNote(pattern_a, 480, 480, 64),
                                             AddNote(pattern_a, 960, 480, 65), AddNote(pattern_a, 1440, 960, 67)};
    for (int t = 0; t <= 2400; ++t) {
        // The pitch climbs evenly from 63 to 65, so at tick 1200 it is 64.0. The jump further down
        // centres on that tick and pitch, which brings the middle of the line to the middle of the
        // view.
        pattern_a->GetCurve(0)[t] = 63.0f + 2.0f * static_cast<float>(t) / 2400.0f;  // drawn pitch
        pattern_a->GetCurve(1)[t] = 0.8f;
        pattern_a->GetCurve(2)[t] = 0.5f;
    }
    // As after the engine took the pattern's range: its curves may be shown and edited.
    pattern_a->set_is_range_changed(false);
    Open(track, pattern_a);
    Find("pitch_btn_")->click();
    Find("params_btn_")->click();
    ASSERT_TRUE(controller()->pitch_mode());
    ASSERT_EQ(controller()->panel_count(), 1);
    emit PianoModuleService::GetInstance()->JumpPatternViewPort(kPatternStart + 1200, 64.0);
    // Pending layout and update events are handled before the grab, so the picture shows the state
    // after the clicks and the jump.
    QCoreApplication::processEvents();

    const QImage shot = area->grab().toImage();
    ASSERT_EQ(shot.size(), QSize(1280, 720) * shot.devicePixelRatio());
    // absoluteFilePath resolves a relative folder against the current directory and returns an
    // absolute one unchanged.
    const QString folder = QDir::current().absoluteFilePath(QStringLiteral(ZERLIN_TEST_ARTIFACTS_DIR));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = QDir(folder).filePath(QStringLiteral("piano_area_1280x720.png"));
    ASSERT_TRUE(shot.save(file));
    EXPECT_TRUE(QFileInfo(file).size() > 0);

    const QColor track_colour(0x50, 0xB9, 0xFA);
    for (const auto& note : notes) {
        // Off the pitch line (which crosses the notes) and the rendering mark along the foot, but
        // inside the body.
        const QPoint p = InArea(NoteCentre(note) - QPointF(0, controller()->RowHeight() * 0.3));
        EXPECT_EQ(shot.pixelColor(p), track_colour) << "note at " << note->start_pos();
    }

    const auto white = [](QColor c) { return c.red() > 235 && c.green() > 235 && c.blue() > 235; };
    const int params_top = area->params_area()->y();
    int white_on_line = 0;
    for (int tick : {300, 900, 1500, 2100}) {
        // At tick 300 the pitch is 63.25, so the line is expected 128 - 63.25 = 64.75 rows from
        // the top.
        const float pitch = pattern_a->GetCurve(0)[tick];
        const QPoint p = InArea(QPointF((kPatternStart + tick) * controller()->PixelsPerTick(),
                                        (128 - pitch) * controller()->RowHeight()));
        // The parameter area covers the lower part of the view, so a sample below its top edge
        // would read the panel instead of the pitch line.
        ASSERT_LT(p.y(), params_top);
        bool found = false;
        // The line may fall a pixel or two from the rounded position, so five rows are searched.
        // Each sample counts once at most, which makes 4 the full score.
        for (int dy = -2; dy <= 2 && !found; ++dy) {
            found = white(shot.pixelColor(p.x(), p.y() + dy));
        }
        white_on_line += found ? 1 : 0;
    }
    EXPECT_EQ(white_on_line, 4) << "the drawn pitch line is white along its length";

    // The 1-px line lies between two pixel rows, so each carries #E6FF47 over the near-black
    // panel at some coverage: the green channel gives the coverage, red and blue must follow it.
    const auto edited_line = [](QColor c) {
        // A fully covered pixel has green 255, which gives (255 - 5) / 250 = 1 and calls for red
        // 230 and blue 71. Tying red and blue to the coverage keeps out grey or white pixels that
        // happen to be bright enough in green.
        const double coverage = (c.green() - 5) / 250.0;
        return coverage > 0.5 && std::abs(c.red() - (5 + coverage * (0xE6 - 5))) <= 6 &&
               std::abs(c.blue() - (5 + coverage * (0x47 - 5))) <= 6;
    };
    const QRect panel = area->params_area()->geometry();
    int columns = 0;
    // QRect::right() and bottom() are the last column and row inside the rectangle, so both loops
    // include them. A column counts once, however many of its pixels match.
    for (int x = panel.left(); x <= panel.right(); ++x) {
        bool found = false;
        for (int y = panel.top(); y <= panel.bottom() && !found; ++y) {
            found = edited_line(shot.pixelColor(x, y));
        }
        columns += found ? 1 : 0;
    }
    // The edited stretch is 2400 ticks: 240 columns at this zoom.
    EXPECT_GT(columns, 200) << "the panel draws its edited line in #E6FF47";

    // Key column down the left edge under the ruler; ruler across the top right of it.
    PianoRollWidget* keys = view()->GetKeyColumn();
    const QRect key_rect(keys->mapTo(area, QPoint(0, 0)), keys->size());
    const QRect ruler_rect(view()->GetTimeScaleWidget()->mapTo(area, QPoint(0, 0)), view()->GetTimeScaleWidget()->size());
    EXPECT_EQ(ruler_rect.top(), 0);
    EXPECT_EQ(ruler_rect.height(), TimeScaleWidget::kHeight);
    EXPECT_EQ(ruler_rect.left(), keys->sizeHint().width());
    EXPECT_EQ(key_rect.left(), 0);
    EXPECT_EQ(view()->viewport()->mapTo(area, QPoint(0, 0)), QPoint(keys->sizeHint().width(), TimeScaleWidget::kHeight));
    // The key column paints over its strip: a white key's face is light, unlike the roll.
    const QPoint c4 = InArea(QPointF(0, (127.5 - 60) * controller()->RowHeight()));
    // Only the y of `c4` is used. The key column lies outside the viewport, so x comes from its
    // own width, a quarter of the way in.
    const QColor key_face = shot.pixelColor(keys->sizeHint().width() / 4, c4.y());
    EXPECT_GT(key_face.lightness(), 150);
}

}  // namespace
}  // namespace zerlin::test
