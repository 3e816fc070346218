/*
 * Drives the piano roll's tool bar through key presses, clicks and emitted signals, then checks
 * its buttons against the state behind them: the stored tool of each view, the work's snap
 * settings, the controller's modes and the open pattern. Some of that state lives in singletons,
 * so tests reset or drain it where a stale value could pass for a result. SingingQueue::Take
 * removes a pattern from the queue, and a later Waits tells whether the step in between queued it
 * again. The singing-method tests extend the same fixture with a singer of two methods and answer
 * the modal dialog from a timer.
 */
#include <QAction>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTimer>

#include "app/services/track_module_service.h"
#include "center/sensor_center.h"
#include "center/user_work_center.h"
#include "document/document.h"
#include "edit/command/note_changed_command.h"
#include "models/rendering/singing_queue.h"
#include "view/dialog/sing_method_dialog.h"
#include "view/piano/loading_widget.h"
#include "view/piano/params/params_area.h"
#include "view/piano/params/toolbar/params_tool_bar.h"
#include "view/piano/piano_area_fixture.h"
#include "works/bean/ai_singer.h"
#include "works/bean/singer_list.h"
#include "works/bean/singing_method.h"

namespace zerlin::test {
namespace {

// Visibility is asked relative to the bar with isVisibleTo, so the answer does not depend on
// whether the window itself is on screen.
class PianoToolBarTest : public PianoAreaFixture {
protected:
    QString Label() const { return Find<QLabel>("adsorb_label")->text(); }
    /// The checked button among those shown (a click on a hidden one checks only that one, until
    /// the next refresh).
    QPushButton* Checked() const {
        for (const char* name : {"tool_mouse", "tool_pen", "tool_eraser", "tool_anchor", "tool_cut", "tool_vibrato",
                                 "tool_brush"}) {
            if (Find(name)->isChecked() && Find(name)->isVisibleTo(bar())) {
                return Find(name);
            }
        }
        // Null means that no shown button is checked, even if a hidden one is.
        return nullptr;
    }
    // Area 1 holds the tool of the note view and area 2 that of the pitch view, so each view
    // remembers its own.
    static int Tool(int area) { return MenuEditObj::GetInstance()->GetTool(area); }
};

TEST_F(PianoToolBarTest, StartsWithThePenOfTheNoteViewAndTheWorksSnapSettings) {
    EXPECT_EQ(Tool(1), 1);
    EXPECT_EQ(Checked(), Find("tool_pen"));
    EXPECT_TRUE(Find("tool_mouse")->isVisibleTo(bar()));
    EXPECT_FALSE(Find("tool_anchor")->isVisibleTo(bar()));
    EXPECT_EQ(Label(), QStringLiteral("1/16"));
    EXPECT_TRUE(Find("adsorb_btn")->isChecked());
    EXPECT_FALSE(Find<QWidget>("tool_rap_type_container")->isVisibleTo(bar()));
    EXPECT_EQ(bar()->height(), 30);
}

// Keys 3, 4 and 5 stand for 16, 32 and 64 cells. A key that picks the division already in force
// pushes nothing.
TEST_F(PianoToolBarTest, DigitKeysSetTheDivisionThroughOneUndoStepEach) {
    Press(Qt::Key_4);
    ASSERT_EQ(stack()->count(), 1);
    EXPECT_EQ(stack()->command(0)->text(), QStringLiteral("编辑分割"));
    EXPECT_EQ(work->piano_cells(), 32);
    EXPECT_EQ(Label(), QStringLiteral("1/32"));
    stack()->undo();
    EXPECT_EQ(work->piano_cells(), 16);
    EXPECT_EQ(Label(), QStringLiteral("1/16"));

    Press(Qt::Key_3);  // already 1/16
    EXPECT_EQ(stack()->count(), 1);
    // The undone step still waits for a redo. A push here would have dropped it and moved the
    // index to 1.
    EXPECT_EQ(stack()->index(), 0);

    // The division menu shows its choice before the command runs.
    bar()->SelectAdsorb(QStringLiteral("1/64"));
    EXPECT_EQ(work->piano_cells(), 64);
    EXPECT_EQ(Label(), QStringLiteral("1/64"));
    EXPECT_EQ(stack()->count(), 1);  // the undone step was replaced
}

TEST_F(PianoToolBarTest, LetterKeysRestWhileMidiRecordingIsArmedButToolAndDigitKeysWork) {
    AudioControl::GetInstance()->SetMidiRecordMode(true);
    // Snap is compared with its starting value, so the checks hold whichever way the work begins.
    const bool snap = work->is_open_adsorb();
    for (int key : {Qt::Key_Q, Qt::Key_W, Qt::Key_E, Qt::Key_T, Qt::Key_QuoteLeft}) {
        Press(key);
    }
    EXPECT_FALSE(controller()->pitch_mode());
    EXPECT_FALSE(controller()->phoneme_mode());
    EXPECT_FALSE(controller()->params_area_open());
    EXPECT_FALSE(work->is_triplets());
    EXPECT_EQ(work->is_open_adsorb(), snap);
    Press(Qt::Key_F3);
    EXPECT_EQ(Tool(1), 2);
    Press(Qt::Key_5);
    EXPECT_EQ(work->piano_cells(), 64);

    // Once disarmed, the same keys act again, which shows that the armed mode held them back and
    // not a lack of a binding.
    AudioControl::GetInstance()->SetMidiRecordMode(false);
    Press(Qt::Key_Q);
    EXPECT_TRUE(controller()->pitch_mode());
    Press(Qt::Key_QuoteLeft);
    EXPECT_EQ(work->is_open_adsorb(), !snap);
}

TEST_F(PianoToolBarTest, ToolKeysActOnlyInTheViewThatOffersThem) {
    struct Case {
        bool pitch_mode;
        int key;
        int expected_area;  // 0: nothing stored
        int expected_tool;
    };
    // For example, F5 stores nothing in the note view, while in pitch mode it stores tool 5 in
    // area 2.
    const Case cases[] = {
        {false, Qt::Key_F5, 0, 0}, {false, Qt::Key_F6, 0, 0}, {false, Qt::Key_F7, 0, 0},
        {false, Qt::Key_F4, 1, 4}, {false, Qt::Key_F1, 1, 0}, {false, Qt::Key_F2, 1, 1},
        {true, Qt::Key_F1, 0, 0},  {true, Qt::Key_F4, 0, 0},  {true, Qt::Key_F5, 2, 5},
        {true, Qt::Key_F6, 2, 6},  {true, Qt::Key_F7, 2, 8},  {true, Qt::Key_F3, 2, 2},
    };
    for (const Case& c : cases) {
        // The button toggles, so it is clicked only when the mode has to change.
        if (Find("pitch_btn_")->isChecked() != c.pitch_mode) {
            Find("pitch_btn_")->click();
        }
        // Both areas start from tool 1, so an ignored key is seen as a 1 that stays.
        MenuEditObj::GetInstance()->SetTool(1, 1);
        MenuEditObj::GetInstance()->SetTool(2, 1);
        // The tools were stored directly, without a click or key; the signal lets the buttons
        // catch up before the key arrives.
        emit controller()->SnPianoToolChanged();
        Press(c.key);
        const int area_shown = c.pitch_mode ? 2 : 1;
        const int expected = c.expected_area == 0 ? 1 : c.expected_tool;
        EXPECT_EQ(Tool(area_shown), expected) << "pitch mode " << c.pitch_mode << " key " << c.key;
        EXPECT_EQ(Tool(c.pitch_mode ? 1 : 2), 1) << "the other view keeps its tool";
        // Even an ignored key has to leave one of the shown buttons checked.
        ASSERT_NE(Checked(), nullptr) << "pitch mode " << c.pitch_mode << " key " << c.key;
    }
    // The vibrato tool shows the overlay switch; another tool hides it again.
    Press(Qt::Key_F6);
    // The last rows of the table leave the bar in pitch mode, where F6 is offered.
    EXPECT_TRUE(Find<QCheckBox>("sine_wave_check")->isVisibleTo(bar()));
    Press(Qt::Key_F2);
    EXPECT_FALSE(Find<QCheckBox>("sine_wave_check")->isVisibleTo(bar()));
    // Clicking the checked pen keeps it.
    Find("tool_pen")->click();
    EXPECT_EQ(Checked(), Find("tool_pen"));
}

TEST_F(PianoToolBarTest, ModesRequestParametersWhenTurnedOnAndACountInTurnsThemOff) {
    // Drops events staged so far, so the list below holds those of the three clicks.
    SensorCenter::GetInstance()->TakeStagedEvents();
    Find("pitch_btn_")->click();
    Find("phone_btn_")->click();
    Find("params_btn_")->click();
    EXPECT_TRUE(controller()->params_area_open());
    EXPECT_EQ(controller()->panel_count(), 1);
    QStringList kinds;
    for (const auto& event : SensorCenter::GetInstance()->TakeStagedEvents()) {
        // Events of other names are passed over; the parameter requests have to come in the order
        // of the clicks.
        if (event.name == QStringLiteral("change_params")) {
            kinds << event.properties.value(QStringLiteral("params_type")).toString();
        }
    }
    EXPECT_EQ(kinds, (QStringList{QStringLiteral("音高"), QStringLiteral("音素"), QStringLiteral("参数")}));

    QStringList order;
    // Records the word once, at the first tool signal heard with pitch mode already off. The list
    // stays empty if the signal comes only while the mode still reads as on, so the mode has to
    // change before the signal goes out.
    QObject::connect(controller(), &PianoState::SnPianoToolChanged, bar(), [&] {
        if (!controller()->pitch_mode() && !order.contains(QStringLiteral("pitch"))) {
            order << QStringLiteral("pitch");
        }
    });
    // The signal is emitted by hand, so no real count-in has to run.
    emit AudioControl::GetInstance()->MidiRecordStatus(AudioControl::kCountInStarted);
    EXPECT_FALSE(Find("pitch_btn_")->isChecked());
    EXPECT_FALSE(Find("phone_btn_")->isChecked());
    EXPECT_FALSE(Find("params_btn_")->isChecked());
    EXPECT_FALSE(controller()->pitch_mode());
    EXPECT_FALSE(controller()->phoneme_mode());
    EXPECT_FALSE(controller()->params_area_open());
    EXPECT_EQ(order, QStringList{QStringLiteral("pitch")});
}

TEST_F(PianoToolBarTest, SpinnerPaintsOnlyWhileRenderingIsAwaitedAndRestartsAtZero) {
    LoadingWidget* spinner = bar()->loading_widget();
    // Renders the spinner onto a transparent image and counts the pixels that gained some alpha.
    // DrawChildren without DrawWindowBackground keeps the widget's background out of the count.
    const auto painted = [spinner] {
        QImage image(spinner->size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        spinner->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                opaque += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
            }
        }
        return opaque;
    };
    EXPECT_EQ(painted(), 0);
    emit AudioControl::GetInstance()->SetRenderStatus(true);
    EXPECT_TRUE(spinner->running());
    EXPECT_GT(painted(), 30);
    // The paint just made moved the frame from 0 to 1.
    EXPECT_EQ(spinner->frame(), 1);
    painted();
    // A second request while the spinner already runs starts the animation over.
    emit AudioControl::GetInstance()->SetRenderStatus(true);
    EXPECT_EQ(spinner->frame(), 0);
    emit AudioControl::GetInstance()->SetRenderStatus(false);
    EXPECT_FALSE(spinner->running());
    EXPECT_EQ(painted(), 0);
}

// ==== Singing method

class SingMethodTest : public PianoToolBarTest {
protected:
    // The singer has to be in the list before the pattern is opened, because opening is when the
    // bar fills in the methods to offer.
    void SetUp() override {
        PianoToolBarTest::SetUp();
        auto singer = std::make_shared<AISinger>();
        singer->set_id(singer_id);
        singer->set_name(QStringLiteral("Methods"));
        // The order counts: m-soft comes first and is therefore the method used as the fallback.
        for (const auto& [id, name] : {std::pair{"m-soft", "柔和"}, std::pair{"m-bright", "明亮"}}) {
            auto method = std::make_shared<SingingMethod>();
            method->set_id(QString::fromLatin1(id));
            method->set_name(QString::fromUtf8(name));
            singer->AddSingingMethod(method);
        }
        SingerList::GetInstance()->Append(singer);
        methods_track = std::make_shared<SingTrack>(QStringLiteral("#50B9FA"), singer_id);
        work->AddTrack(methods_track);
        // Starts of 0, 19200 and 38400 with a length of 3840 keep the patterns well apart.
        for (int i = 0; i < 3; ++i) {
            auto pattern = std::make_shared<SingPattern>(QStringLiteral("P%1").arg(i), 19200 * i, 3840, 0, 3840);
            pattern->set_singer_id(singer_id);
            methods_track->AddPattern(pattern);
            patterns.append(pattern);
        }
        middle = patterns[1];
        middle->set_sing_method_id(QStringLiteral("m-soft"));
        AddNote(middle, 480, 480, 60);
        AddNote(middle, 960, 480, 62);
        // Ticks 500 to 899 hold a pitch, so tests can read 600 as drawn and 499 as the blank just
        // before it.
        for (int t = 500; t < 900; ++t) {
            middle->GetCurve(0)[t] = 61.0f;
        }
        // The service is a singleton. With the bar as context the connection ends when the bar is
        // destroyed, so a later signal cannot reach this fixture's list.
        QObject::connect(TrackModuleService::GetInstance(), &TrackModuleService::SnSyncTrack, bar(),
                [this](const std::shared_ptr<Track>& copy) { synced.append(copy); });
        Open(methods_track, middle);
        // Clears whatever the set-up queued, so that Waits speaks of what the test itself does.
        SingingQueue::GetInstance()->Take(*middle);
    }

    // Finds the action by the method id in its data, since its text is a display name. Returns
    // null when the menu has no such method.
    QAction* Entry(const QString& id) const {
        for (QAction* action : Find("sing_method")->menu()->actions()) {
            if (action->data().toString() == id) {
                return action;
            }
        }
        return nullptr;
    }
    /// Answers the next confirmation dialog: ticks the copy option when asked, then confirms or
    /// cancels.
    void AnswerDialog(bool keep_copy, bool confirm) {
        // Has to be called before the action that opens the dialog: the trigger blocks in the
        // modal event loop, and this zero timer fires there. The flags are captured by value
        // because the method has returned by then.
        QTimer::singleShot(0, bar(), [keep_copy, confirm] {
            auto* dialog = qobject_cast<SingMethodDialog*>(QApplication::activeModalWidget());
            // A failed ASSERT leaves only this lambda, not the test that scheduled it.
            ASSERT_NE(dialog, nullptr);
            dialog->keep_copy_button()->setChecked(keep_copy);
            (confirm ? dialog->confirm_button() : dialog->cancel_button())->click();
        });
    }

    const QString singer_id = QStringLiteral("singer-with-methods");
    std::shared_ptr<SingTrack> methods_track;
    QList<std::shared_ptr<SingPattern>> patterns;
    // The same object as patterns[1], which is open once SetUp has finished.
    std::shared_ptr<SingPattern> middle;
    // Tracks announced through SnSyncTrack, in order of arrival; empty as long as no copy was
    // made.
    QList<std::shared_ptr<Track>> synced;
};

TEST_F(SingMethodTest, TheMenuShowsTheMethodInForceAndFallsBackToTheFirst) {
    EXPECT_TRUE(Find<QWidget>("sing_method_container")->isVisibleTo(bar()));
    EXPECT_EQ(Find("sing_method")->text(), QStringLiteral("柔和"));
    ASSERT_NE(bar()->current_method_action(), nullptr);
    EXPECT_EQ(bar()->current_method_action()->data().toString(), QStringLiteral("m-soft"));

    // The singer has no method with this id, so opening the pattern has to store the first one,
    // m-soft, in its place.
    patterns[2]->set_sing_method_id(QStringLiteral("gone"));
    // Taken out before the open, so that a wait seen afterwards would come from the fallback.
    SingingQueue::GetInstance()->Take(*patterns[2]);
    Open(methods_track, patterns[2]);
    EXPECT_EQ(patterns[2]->sing_method_id(), QStringLiteral("m-soft"));
    EXPECT_FALSE(SingingQueue::GetInstance()->Waits(*patterns[2])) << "the fallback is no edit to re-render";

    // A track whose singer the catalogue lacks hides the picker.
    Open(track, pattern_a);
    EXPECT_FALSE(Find<QWidget>("sing_method_container")->isVisibleTo(bar()));
    EXPECT_EQ(bar()->current_method_action(), nullptr);

    // Choosing the method in force asks nothing.
    Open(methods_track, middle);
    Entry(QStringLiteral("m-soft"))->trigger();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(SingMethodTest, SwitchingWithTheCopyOptionKeepsTheOldMethodOnANewTrack) {
    AnswerDialog(true, true);
    Entry(QStringLiteral("m-bright"))->trigger();

    EXPECT_EQ(middle->sing_method_id(), QStringLiteral("m-bright"));
    EXPECT_EQ(Find("sing_method")->text(), QStringLiteral("明亮"));
    EXPECT_TRUE(SingingQueue::GetInstance()->Waits(*middle));
    // The switch blanks the whole pitch curve but leaves the notes in place.
    EXPECT_TRUE(std::all_of(middle->GetCurve(0).begin(), middle->GetCurve(0).end(), [](float v) { return v == -1.0f; }));
    EXPECT_EQ(middle->GetNoteCount(), 2);

    ASSERT_EQ(synced.size(), 1);
    auto copy = std::dynamic_pointer_cast<SingTrack>(synced[0]);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, methods_track);
    // Only the switched pattern goes to the new track, not its two neighbours.
    ASSERT_EQ(copy->GetPatternCount(), 1);
    auto kept = std::dynamic_pointer_cast<SingPattern>(copy->GetPattern(0));
    ASSERT_NE(kept, nullptr);
    EXPECT_NE(kept, middle);
    EXPECT_EQ(kept->real_pos(), middle->real_pos());
    EXPECT_EQ(kept->sing_method_id(), QStringLiteral("m-soft")) << "the copy keeps the method before the switch";
    ASSERT_EQ(kept->GetNoteCount(), 2);
    // The notes are separate objects, so an edit in the copy does not reach the original.
    EXPECT_NE(kept->GetNote(0), middle->GetNote(0));
    EXPECT_EQ(kept->GetNote(1)->key_index(), 62);
    // The copy still has the pitch that was blanked in the original, so it has to be taken before
    // the curve is cleared.
    EXPECT_FLOAT_EQ(kept->GetCurve(0)[600], 61.0f);
    EXPECT_FLOAT_EQ(kept->GetCurve(0)[499], -1.0f);
    EXPECT_EQ(methods_track->GetPatternCount(), 3);
}

TEST_F(SingMethodTest, CancellingChangesNothingAndWithoutTheOptionNoTrackIsMade) {
    // No command records the switch: only this signal tells the window the work has changed.
    QSignalSpy changed(CurrentDocument(), &Document::ChangedOutsideStack);
    // The copy option is ticked but the dialog is cancelled; the tick alone must not make a track.
    AnswerDialog(true, false);
    Entry(QStringLiteral("m-bright"))->trigger();
    EXPECT_EQ(changed.size(), 0);
    EXPECT_EQ(middle->sing_method_id(), QStringLiteral("m-soft"));
    EXPECT_FALSE(SingingQueue::GetInstance()->Waits(*middle));
    EXPECT_FLOAT_EQ(middle->GetCurve(0)[600], 61.0f);
    // Triggering a checkable entry moves the check mark at once, so a cancel has to put it back on
    // the method in force.
    EXPECT_TRUE(Entry(QStringLiteral("m-soft"))->isChecked());
    EXPECT_EQ(Find("sing_method")->text(), QStringLiteral("柔和"));
    EXPECT_TRUE(synced.isEmpty());

    AnswerDialog(false, true);
    Entry(QStringLiteral("m-bright"))->trigger();
    EXPECT_EQ(middle->sing_method_id(), QStringLiteral("m-bright"));
    EXPECT_FLOAT_EQ(middle->GetCurve(0)[600], -1.0f);
    EXPECT_TRUE(synced.isEmpty());
    // One signal in total, as the cancelled attempt added none.
    EXPECT_EQ(changed.size(), 1);
}

TEST_F(SingMethodTest, ASingerChangeOfTheOpenTrackStoresTheNewSingersFirstMethod) {
    emit CurrentDocument()->TrackSingerChanged(methods_track);
    EXPECT_EQ(middle->sing_method_id(), QStringLiteral("m-soft"));  // first method of the singer
    middle->set_sing_method_id(QStringLiteral("m-bright"));
    // With m-bright stored, a reaction to the wrong track would show, because it would put m-soft
    // back.
    emit CurrentDocument()->TrackSingerChanged(track);  // not the open track
    EXPECT_EQ(middle->sing_method_id(), QStringLiteral("m-bright"));
}

// An undo or redo that brings another pattern back into the roll opens it as the arrangement
// does, so the tool bars show that pattern's track and kind.
TEST_F(PianoToolBarTest, UndoThatReopensAnotherPatternRefreshesBothToolBars) {
    auto other = std::make_shared<SingTrack>(QStringLiteral("#FF3A3A"), QStringLiteral("singer-b"));
    // Of the two tracks only this one is solo, so the solo button tells which track the bar shows.
    other->set_solo(true);
    work->AddTrack(other);
    auto rap = std::make_shared<SingPattern>(QStringLiteral("R"), 11520, 3840, 0, 3840);
    rap->set_rap_type(1);
    other->AddPattern(rap);
    Open(track, pattern_a);
    // Adds the parameter panel whose tool bar is looked up next.
    controller()->AddParamsWidget();
    auto* params = area->params_area()->findChild<ParamsToolBar*>();
    ASSERT_NE(params, nullptr);

    Open(other, rap);
    // The note is added through a command while the rap pattern is open, which ties the step to
    // that pattern: its undo and redo have to bring it back into the roll.
    CurrentDocument()->Execute(
        new NoteChangedCommand(*CurrentDocument(), controller()->opened(), std::make_shared<Note>(0, 480, 60)));
    ASSERT_EQ(rap->GetNoteCount(), 1);
    // True only when both bars agree: the rap switch and its type come from the pattern, the solo
    // button from the track, and the trend entry sits in the parameter bar's menu.
    const auto shows_rap = [&] {
        return Find<QWidget>("tool_rap_type_container")->isVisibleTo(bar()) &&
               Find<QRadioButton>("tool_rap_beat")->isChecked() && Find("solo_btn_")->isChecked() &&
               params->edit_menu()->actions().contains(params->trend_edit_entry());
    };
    ASSERT_TRUE(shows_rap());
    // Undo and redo each start with pattern A open. The asserts confirm that the bars have left
    // the rap pattern, as otherwise a bar that missed the refresh would still pass.
    for (bool undo : {true, false}) {
        Open(track, pattern_a);
        ASSERT_FALSE(Find<QWidget>("tool_rap_type_container")->isVisibleTo(bar()));
        ASSERT_FALSE(Find("solo_btn_")->isChecked());
        ASSERT_FALSE(params->edit_menu()->actions().contains(params->trend_edit_entry()));
        if (undo) {
            stack()->undo();
        } else {
            stack()->redo();
        }
        EXPECT_EQ(controller()->pattern(), rap) << undo;
        EXPECT_EQ(rap->GetNoteCount(), undo ? 0 : 1);
        EXPECT_TRUE(shows_rap()) << undo;
    }
}

TEST_F(PianoToolBarTest, RapPatternsShowTheRapSwitchWithTheirType) {
    struct Case {
        int rap_type;
        bool shown;
        const char* checked;
    };
    // Type -1 is no rap and hides the switch, while 1 and 3 have a button each. Type 2 has none
    // and comes right after 3, so a check mark left over from the round before would show.
    for (const Case& c : {Case{-1, false, nullptr}, Case{1, true, "tool_rap_beat"}, Case{3, true, "tool_rap_freedom"},
                          Case{2, true, nullptr}}) {
        pattern_a->set_rap_type(c.rap_type);
        // Closing the pattern first makes the next open a real switch, so the bar reads the new
        // type.
        Open(nullptr, nullptr);
        Open(track, pattern_a);
        EXPECT_EQ(Find<QWidget>("tool_rap_type_container")->isVisibleTo(bar()), c.shown) << c.rap_type;
        for (const char* name : {"tool_rap_beat", "tool_rap_freedom"}) {
            EXPECT_EQ(Find<QRadioButton>(name)->isChecked(), c.checked != nullptr && QString::fromLatin1(name) == c.checked)
                << c.rap_type << " " << name;
        }
    }
    // The loop ended with type 2, so the click below is a real change to 1. Taking the pattern out
    // of the queue first shows that the click puts it back.
    SingingQueue::GetInstance()->Take(*pattern_a);
    Find<QRadioButton>("tool_rap_beat")->click();
    EXPECT_EQ(pattern_a->rap_type(), 1);
    EXPECT_TRUE(SingingQueue::GetInstance()->Waits(*pattern_a));
}

}  // namespace
}  // namespace zerlin::test
