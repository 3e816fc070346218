/*
 * Drives the editing window's top bar with clicks, keys, provider replies and engine hooks, and
 * checks the bar against the work, the transport and the document's history. Input goes from a
 * field or button to the transport or the document, and their signals bring the bar up to date
 * again. The base fixture makes a work current before it builds the bar, and afterwards drops the
 * bar before the singletons it works with. Two derived fixtures add a count of history changes,
 * and spies with replaced file writing for the export. Rendering and network answers are emitted
 * by the tests themselves.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QToolBar>
#include <QUndoCommand>

#include <memory>
#include <utility>
#include <vector>

#include "ai/engine/fragment_feature.h"

#include "app/services/create_module_service.h"
#include "app/services/top_bar_module_service.h"
#include "audio/audio_bridge.h"
#include "audio/audio_control.h"
#include "audio/render_progress.h"
#include "audio/sdk/engine_hooks.h"
#include "audio/support/engine_fixture.h"
#include "center/user_work_center.h"
#include "document/document.h"
#include "interchange/work_midi_export.h"
#include "models/model_provider.h"
#include "models/rendering/fragment_failure.h"
#include "models/rendering/singing_queue.h"
#include "models/rendering/work_rendering_request_event.h"
#include "models/rendering/work_rendering_response_event.h"
#include "view/dialog/export_midi_dialog.h"
#include "view/dialog/manual_speed_test_dialog.h"
#include "view/main/create_main_window.h"
#include "view/main/internal/top_tool_bar_form.h"
#include "view/main/top_tool_bar.h"
#include "view/widget/menu_set_beat.h"
#include "view/widget/volume_set_widget.h"
#include "view/widget/zl_loading.h"
#include "view/widget/zl_toast.h"
#include "view/widget/zl_tool_tiper.h"
#include "works/bean/beat.h"
#include "works/bean/note.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/tempo.h"
#include "works/bean/tone.h"
#include "works/bean/work.h"

namespace zerlin::test {
namespace {

/// Keeps the toasts it is asked for.
class RecordingTopToolBar final : public TopToolBar {
public:
    using TopToolBar::TopToolBar;
    // Stores the request without putting anything on screen, so a test can check the text and type
    // directly.
    void ShowToast(QString text, int type) override { toasts.emplace_back(std::move(text), type); }
    // Text and type in the order they were asked for. Tests that go through several cases clear it
    // in between.
    std::vector<std::pair<QString, int>> toasts;
};

// The bar in its own active window over a 4000-s work in 4/4 at 120 BPM (960 ticks a second),
// with the transport on an engine that is created but never started.
class TopToolBarTest : public audio::test::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The bar follows the rendering state, which follows a bus each test makes anew.
        Singleton<RenderProgress>::DestroyInstance();
        work = std::make_shared<Work>();
        work->AddTempo(0, 120);
        work->AddBeat(0, 4, 4);
        work->AddTone(0, "C");
        // At 120 BPM two beats pass in a second; with 960 ticks a second a beat is 480 ticks and a
        // 4/4 bar is 1920. The work is 3,840,000 ticks long.
        work->set_duration(4000 * 960);
        UserWorkCenter::GetInstance()->SetCurrentWork(1, work);
        bar = std::make_unique<RecordingTopToolBar>(*CurrentDocument());
        bar->InitView();
        bar->InitData();
        bar->show();
        bar->activateWindow();
        // The focus checks need an active window, as a field in an inactive one does not report
        // the focus. If this fails in SetUp, the test body is skipped.
        ASSERT_TRUE(QTest::qWaitForWindowActive(bar.get()));
    }
    void TearDown() override {
        // The bar is destroyed first, while the transport, the provider and the rendering state
        // still exist. The engine goes last, after the transport that runs on it.
        bar.reset();
        Singleton<RenderProgress>::DestroyInstance();
        Singleton<AudioControl>::DestroyInstance();
        Singleton<UserWorkCenter>::DestroyInstance();
        Singleton<ModelProvider>::DestroyInstance();
        EngineTest::TearDown();
    }

    AudioControl* transport() { return AudioControl::GetInstance(); }
    const TopToolBarForm& f() { return bar->form(); }
    // Holds only at the fixture's 120 BPM. Dividing by a double keeps the fraction: tick 2400
    // gives 2.5 s.
    static double Seconds(int tick) { return tick / 960.0; }
    void AddSingTrack() { work->AddTrack(std::make_shared<SingTrack>("#ff0000", "s1")); }

    /// Another window of the application, active.
    std::unique_ptr<QWidget> OtherActiveWindow() {
        // The caller has to keep the returned pointer for as long as the other window should stay
        // open and active.
        auto other = std::make_unique<QWidget>();
        other->resize(200, 100);
        other->show();
        other->activateWindow();
        // A fatal ASSERT cannot be used in a function that returns a value, so a failure here is
        // recorded and the test goes on.
        EXPECT_TRUE(QTest::qWaitForWindowActive(other.get()));
        return other;
    }

    std::shared_ptr<Work> work;
    std::unique_ptr<RecordingTopToolBar> bar;
};

TEST_F(TopToolBarTest, TempoIconOpensTheManualTempoDialogWithoutBlocking) {
    f().pushButton->click();
    auto* dialog = bar->findChild<ManualSpeedTestDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->isModal());
    // The bar is a top-level window in this fixture, so window() gives the bar itself.
    EXPECT_EQ(dialog->parentWidget(), bar->window());
    // Deleting a child takes it off its parent's list, so the bar does not delete the dialog a
    // second time.
    delete dialog;
}

TEST_F(TopToolBarTest, TimeFieldShowsMinutesSecondsAndMillisecondsAndCommitsOnFocusLoss) {
    struct Case {
        double seconds;
        const char* shown;
    };
    // 65.25 s is one minute, 5 s and 250 ms. 3725 s is one hour, two minutes and 5 s, of which the
    // field shows only "02:05:000".
    for (const Case& c : {Case{0.0, "00:00:000"}, Case{65.25, "01:05:250"}, Case{3725.0, "02:05:000"}}) {
        transport()->Seek(c.seconds, true);
        EXPECT_EQ(f().time_control_->text(), QString::fromLatin1(c.shown)) << c.seconds;
    }

    // The hour is not shown but kept: committing the field unchanged stays at 3725 s.
    f().time_control_->setFocus();
    ASSERT_TRUE(f().time_control_->hasFocus());
    // Losing the focus is what commits the field, so this seeks even though nothing was typed.
    f().time_control_->clearFocus();
    EXPECT_DOUBLE_EQ(transport()->GetPos(), 3725.0);

    // An edited value is sought when Enter takes the focus away.
    f().time_control_->setFocus();
    // The time is given with hour 0, which replaces the hour kept from 3725 s. The result is
    // therefore 90.5 s and not 3690.5 s.
    f().time_control_->setTime(QTime(0, 1, 30, 500));
    QTest::keyClick(f().time_control_, Qt::Key_Return);
    EXPECT_FALSE(f().time_control_->hasFocus());
    EXPECT_DOUBLE_EQ(transport()->GetPos(), 90.5);
    EXPECT_EQ(f().time_control_->text(), QStringLiteral("01:30:500"));
}

// A line edit draws its text 2 px in from each side and scrolls it when it does not fit.
void ExpectTextFitsWhole(QAbstractSpinBox* field) {
    auto* line = field->findChild<QLineEdit*>();
    // A failed ASSERT leaves this helper only; the calling test carries on.
    ASSERT_NE(line, nullptr);
    const int text_width = line->fontMetrics().horizontalAdvance(line->text());
    // The 4 is the 2 px margin on both sides.
    EXPECT_LE(text_width + 4, line->contentsRect().width()) << line->text().toStdString();
    // The text could also be cut further out, so the line edit has to end inside the field, and
    // the field inside its parent.
    EXPECT_LE(line->geometry().right(), field->contentsRect().right());
    EXPECT_LE(field->geometry().right(), field->parentWidget()->contentsRect().right());
}

TEST_F(TopToolBarTest, BarAndBeatFieldCountsBarsFromOneAndBeatsFromZero) {
    EXPECT_EQ(f().beat_control->text(), QStringLiteral("001 | 00"));
    ExpectTextFitsWhole(f().beat_control);
    ExpectTextFitsWhole(f().time_control_);
    struct Case {
        int tick;
        const char* shown;
    };
    // Tick 2400 is one bar of 1920 plus one beat of 480, shown as "002 | 01". Tick 1919 is the
    // last of the first bar; 1919 / 960 is not exact in binary, and the way back to ticks must not
    // round it up into bar two.
    for (const Case& c : {Case{0, "001 | 00"}, Case{2400, "002 | 01"}, Case{1919, "001 | 03"}, Case{1920, "002 | 00"}}) {
        transport()->Seek(Seconds(c.tick), true);
        EXPECT_EQ(f().beat_control->text(), QString::fromLatin1(c.shown)) << c.tick;
    }

    f().beat_control->setFocus();
    ASSERT_TRUE(f().beat_control->hasFocus());
    // The field keeps its position in a QTime: the milliseconds hold the bar counted from one, the
    // seconds the beat counted from zero. Here that is bar 3, beat 2.
    f().beat_control->setTime(QTime(0, 0, 2, 3));
    EXPECT_EQ(f().beat_control->text(), QStringLiteral("003 | 02"));
    QTest::keyClick(f().beat_control, Qt::Key_Enter);
    EXPECT_FALSE(f().beat_control->hasFocus());
    // Two full bars and two beats: 2 * 1920 + 2 * 480 = 4800.
    EXPECT_EQ(transport()->GetPosTick(), 4800);
}

TEST_F(TopToolBarTest, PositionFieldsFollowAChangeOfTimeSignature) {
    // 3/4 from bar 2 (tick 3840): bars of 1440 ticks.
    work->AddBeat(2, 3, 4);
    // Tick 6240 lies after two 4/4 bars (3840) and one 3/4 bar (1440), so in bar 4. The remaining
    // 960 ticks are two beats.
    transport()->Seek(Seconds(3840 + 1440 + 960), true);
    EXPECT_EQ(f().beat_control->text(), QStringLiteral("004 | 02"));
    EXPECT_EQ(f().beat_edit->displayText(), QStringLiteral(" 3/4 "));  // as shown through the field's mask
    EXPECT_EQ(f().tone_edit->text(), QStringLiteral("C"));
    EXPECT_EQ(f().bpm_edit->text(), QStringLiteral("120.0"));

    f().beat_control->setFocus();
    f().beat_control->setTime(QTime(0, 0, 1, 3));
    f().beat_control->clearFocus();
    // Bar 3 is the first in 3/4 and begins at 3840; beat 1 adds 480. Counting from the start with
    // the 3/4 length of 1440 would land on the wrong tick.
    EXPECT_EQ(transport()->GetPosTick(), 3840 + 480);
}

TEST_F(TopToolBarTest, SpaceAndZeroActFromAnotherWindowButNotOnAutoRepeat) {
    // With a single singing track, recording finds its target without one being chosen; it is the
    // second track that makes the choice unclear.
    AddSingTrack();
    const auto other = OtherActiveWindow();

    // The last argument marks the press as an auto-repeat. A held key must not switch playback on
    // and off. The event goes to the other window, so the bar has to see keys that are not sent to
    // it.
    QTest::simulateEvent(other.get(), true, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
    EXPECT_FALSE(transport()->IsPlaying());
    QTest::keyClick(other.get(), Qt::Key_Space);
    EXPECT_TRUE(transport()->IsPlaying());
    EXPECT_TRUE(f().play_or_pause_btn_->isChecked());
    // The time field is locked while playing and is released again by the next Space.
    EXPECT_FALSE(f().time_control_->isEnabled());
    QTest::keyClick(other.get(), Qt::Key_Space);
    EXPECT_FALSE(transport()->IsPlaying());
    EXPECT_FALSE(f().play_or_pause_btn_->isChecked());
    EXPECT_TRUE(f().time_control_->isEnabled());

    QTest::simulateEvent(other.get(), true, Qt::Key_0, Qt::NoModifier, QStringLiteral("0"), true);
    EXPECT_FALSE(transport()->IsMidiRecording());
    QTest::keyClick(other.get(), Qt::Key_0);
    EXPECT_TRUE(transport()->IsMidiRecording());
    // The count-in starts playback through the bar.
    EXPECT_TRUE(transport()->IsPlaying());
    // The second press ends both the recording and the playback that its count-in started, and
    // lets the button up.
    QTest::keyClick(other.get(), Qt::Key_0);
    EXPECT_FALSE(transport()->IsMidiRecording());
    EXPECT_FALSE(transport()->IsPlaying());
    EXPECT_FALSE(f().record_midi_btn_->isChecked());
}

TEST_F(TopToolBarTest, RecordingWithoutATargetTellsTheUserAndLeavesTheButtonUp) {
    // Two singing tracks and none chosen: no target.
    AddSingTrack();
    AddSingTrack();
    QTest::mouseClick(f().record_midi_btn_, Qt::LeftButton);
    ASSERT_EQ(bar->toasts.size(), 1u);
    EXPECT_EQ(bar->toasts.front().first, QStringLiteral("未选择有效录制轨道"));
    EXPECT_EQ(bar->toasts.front().second, 1);
    // A click flips a checkable button before its clicked signal is sent, so the bar has to put it
    // back up when no recording starts.
    EXPECT_FALSE(f().record_midi_btn_->isChecked());
    EXPECT_FALSE(transport()->IsMidiRecording());
    EXPECT_FALSE(transport()->IsPlaying());
}

TEST_F(TopToolBarTest, HostLinkTakesOverTheTransportWhileItPlays) {
    work->set_is_loop(true);
    // The flag was set on the work directly, so the bar loads its data again to show it on the
    // loop button.
    bar->InitData();
    ASSERT_TRUE(f().loop_btn_->isChecked());

    audio::HookDawConnection(true);
    // Connecting clears the loop in the work itself, not just on the button. Loop and recording
    // are then locked, while play and stop stay usable until the host plays.
    EXPECT_FALSE(work->is_loop());
    EXPECT_FALSE(f().loop_btn_->isChecked());
    EXPECT_FALSE(f().loop_btn_->isEnabled());
    EXPECT_FALSE(f().record_midi_btn_->isEnabled());
    EXPECT_TRUE(f().play_or_pause_btn_->isEnabled());
    EXPECT_TRUE(f().stop_btn_->isEnabled());

    // The second round shows that a host stop leaves nothing behind that would invert the next
    // host play.
    for (int round = 0; round < 2; ++round) {
        audio::HookDawPlay();
        EXPECT_TRUE(transport()->IsPlaying());
        EXPECT_TRUE(f().play_or_pause_btn_->isChecked());
        EXPECT_FALSE(f().play_or_pause_btn_->isEnabled());
        EXPECT_FALSE(f().stop_btn_->isEnabled());
        // While the host is playing, Space must not pause the transport, just as the play button
        // is locked.
        QTest::keyClick(bar.get(), Qt::Key_Space);
        EXPECT_TRUE(transport()->IsPlaying());

        audio::HookDawStop();
        EXPECT_FALSE(transport()->IsPlaying());
        EXPECT_FALSE(f().play_or_pause_btn_->isChecked());
        EXPECT_TRUE(f().play_or_pause_btn_->isEnabled());
    }
    // After the host stopped, the user's own play still toggles the right way.
    QTest::mouseClick(f().play_or_pause_btn_, Qt::LeftButton);
    EXPECT_TRUE(transport()->IsPlaying());

    audio::HookDawConnection(false);
    // Ending the connection enables the four buttons again, here while the user's own playback is
    // still running.
    for (QPushButton* b : {f().play_or_pause_btn_, f().stop_btn_, f().record_midi_btn_, f().loop_btn_}) {
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    }
}

TEST_F(TopToolBarTest, MidiDeviceCodesOnlyActWhereTheyChangeSomething) {
    // A position other than zero makes the later return to 0.0 by code 1 visible.
    transport()->Seek(10.0, true);
    struct Step {
        int code;
        bool playing_after;
    };
    // 9 while paused and 2 while playing change nothing; other codes are ignored.
    for (const Step& s : {Step{9, false}, Step{5, false}, Step{2, true}, Step{2, true}, Step{9, false}}) {
        emit transport()->MidiControl(s.code);
        EXPECT_EQ(transport()->IsPlaying(), s.playing_after) << s.code;
        EXPECT_EQ(f().play_or_pause_btn_->isChecked(), s.playing_after) << s.code;
    }
    // Stop goes back to the start, paused (it used to do nothing there) or playing, once the
    // rendering has answered (before that no seek is taken).
    emit ModelProvider::GetInstance()->SnRepRenderingByWorkRendering(
        WorkRenderingResponseEvent(WorkRenderingResponseEvent::kHandled));
    emit transport()->MidiControl(1);
    EXPECT_FALSE(transport()->IsPlaying());
    EXPECT_DOUBLE_EQ(transport()->GetPos(), 0.0);
    transport()->Seek(10.0, true);
    emit transport()->MidiControl(2);
    emit ModelProvider::GetInstance()->SnRepRenderingByWorkRendering(
        WorkRenderingResponseEvent(WorkRenderingResponseEvent::kHandled));
    // The playback started by code 2 waits for the rendering anew, so kHandled is sent once more
    // before this stop can seek back to 0.0.
    emit transport()->MidiControl(1);
    EXPECT_FALSE(transport()->IsPlaying());
    EXPECT_FALSE(f().play_or_pause_btn_->isChecked());
    EXPECT_DOUBLE_EQ(transport()->GetPos(), 0.0);
}

TEST_F(TopToolBarTest, EngineWaitsForRenderedAudioAndResumesWhenItArrives) {
    auto track = std::make_shared<SingTrack>("#ff0000", "s1");
    auto pattern = std::make_shared<SingPattern>(0, 21120);
    // Segment 1 covers the first five seconds and is not ready, so the play head at zero stands on
    // audio that is missing.
    pattern->SetSegment(1, 0.0, 5.0, false);
    track->AddPattern(pattern);
    work->AddTrack(track);
    QSignalSpy waiting(transport(), &AudioControl::SetRenderStatus);
    const auto reply = [](int type) {
        emit ModelProvider::GetInstance()->SnRepRenderingByWorkRendering(WorkRenderingResponseEvent(type));
    };

    QTest::mouseClick(f().play_or_pause_btn_, Qt::LeftButton);
    ASSERT_TRUE(transport()->IsPlaying());
    reply(WorkRenderingResponseEvent::kHandled);
    // IsPlaying says that the user wants playback, IsEnginePlaying that the engine is really
    // running. They differ while audio is awaited.
    EXPECT_FALSE(transport()->IsEnginePlaying());
    ASSERT_EQ(waiting.count(), 1);
    // True means that waiting has begun. takeFirst removes the entry, so the next count of 1
    // belongs to a new signal.
    EXPECT_TRUE(waiting.takeFirst().at(0).toBool());

    // The segment is set ready before the reply goes out, because the reply is the moment at which
    // the bar looks at the segments again.
    pattern->SetSegment(1, 0.0, 5.0, true);
    reply(WorkRenderingResponseEvent::kSingingFragmentDone);
    EXPECT_TRUE(transport()->IsEnginePlaying());
    ASSERT_EQ(waiting.count(), 1);
    EXPECT_FALSE(waiting.takeFirst().at(0).toBool());

    // The play head reaches audio that is not there yet: the engine holds.
    pattern->SetSegment(1, 0.0, 5.0, false);
    // The position has not moved out of the first five seconds. The signal alone makes the bar
    // check the audio under the play head.
    emit transport()->PosChanged();
    EXPECT_FALSE(transport()->IsEnginePlaying());
    EXPECT_TRUE(transport()->IsPlaying());
    ASSERT_EQ(waiting.count(), 1);
    EXPECT_TRUE(waiting.takeFirst().at(0).toBool());

    // A failed rendering does not stop the song: the stretch that failed plays silent, and the
    // bar says why (it used to pause playback altogether).
    SingingQueue::GetInstance()->Take(*pattern);  // split, as the singing handler leaves it
    QString why = QStringLiteral("合成失败~请检查网络问题");
    WorkRenderingResponseEvent failed(WorkRenderingResponseEvent::kFailed);
    failed.text = why;
    emit ModelProvider::GetInstance()->SnRepRenderingByWorkRendering(failed);
    EXPECT_TRUE(transport()->IsPlaying());
    EXPECT_TRUE(f().play_or_pause_btn_->isChecked());
    // The segment is still not ready, but a failed one no longer holds the engine, and the waiting
    // state ends with false.
    EXPECT_TRUE(transport()->IsEnginePlaying());
    ASSERT_EQ(waiting.count(), 1);
    EXPECT_FALSE(waiting.takeFirst().at(0).toBool());
    ASSERT_EQ(bar->toasts.size(), 1u);
    EXPECT_EQ(bar->toasts.front(), std::make_pair(why, 3));

    // When the service cannot be reached its notice says so, not a toast.
    ReportFragmentFailure(1, 14, {}, 22);
    emit ModelProvider::GetInstance()->SnRepRenderingByWorkRendering(failed);
    // This is the same reply as before, but now a failure of fragment 1 is on record. The count
    // stays at the one toast from the first time.
    EXPECT_EQ(bar->toasts.size(), 1u);
    EXPECT_TRUE(transport()->IsPlaying());
}

TEST_F(TopToolBarTest, RecordStatusStartsPlaybackAndBlinksTheRecordButton) {
    QPushButton* record = f().record_midi_btn_;
    // The status signals are emitted by hand, without a recording, so only the bar's reaction to
    // them is tested.
    emit transport()->MidiRecordStatus(AudioControl::kCountInStarted);
    EXPECT_TRUE(transport()->IsPlaying());
    EXPECT_FALSE(record->isChecked());
    emit transport()->MidiRecordStatus(AudioControl::kCountInTick);
    // A tick of the count-in flips the button: down on the first, up on the second.
    EXPECT_TRUE(record->isChecked());
    emit transport()->MidiRecordStatus(AudioControl::kCountInTick);
    EXPECT_FALSE(record->isChecked());
    emit transport()->MidiRecordStatus(AudioControl::kRecordStarted);
    // The start of recording puts the button down whatever the blinking left behind, and a change
    // of mode must not flip it.
    EXPECT_TRUE(record->isChecked());
    EXPECT_TRUE(transport()->IsPlaying());
    emit transport()->MidiRecordStatus(AudioControl::kRecordModeChanged);
    EXPECT_TRUE(record->isChecked());
    emit transport()->MidiRecordStatus(AudioControl::kRecordStopped);
    EXPECT_FALSE(record->isChecked());
}

TEST_F(TopToolBarTest, UndoButtonsFollowTheStackAndPressingTheBarCommitsAField) {
    Document* undo = CurrentDocument();
    EXPECT_FALSE(f().undo_btn_->isEnabled());
    EXPECT_FALSE(f().redo_btn_->isEnabled());
    // A plain QUndoCommand changes nothing in the work; it just moves the history's index, which
    // is what the buttons follow.
    undo->Execute(new QUndoCommand(QStringLiteral("edit")));
    EXPECT_TRUE(f().undo_btn_->isEnabled());
    QTest::mouseClick(f().redo_btn_, Qt::LeftButton);  // disabled: nothing to redo
    EXPECT_EQ(undo->index(), 1);
    QTest::mouseClick(f().undo_btn_, Qt::LeftButton);
    EXPECT_EQ(undo->index(), 0);
    EXPECT_TRUE(f().redo_btn_->isEnabled());

    // A press anywhere on the bar's background takes the focus from the field, which seeks.
    f().time_control_->setFocus();
    f().time_control_->setTime(QTime(0, 0, 42, 0));
    // A press without a release is enough. The point near the corner is on the container's
    // background and not on a button or field.
    QTest::mousePress(f().tool_container, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_FALSE(f().time_control_->hasFocus());
    EXPECT_DOUBLE_EQ(transport()->GetPos(), 42.0);
}

TEST_F(TopToolBarTest, SingerSwitchAsksForTheDockAndFollowsIt) {
    QSignalSpy asked(CreateModuleService::GetInstance(), &CreateModuleService::SnShowOrHideSingerDock);
    QTest::mouseClick(f().singer_widget_switch_, Qt::LeftButton);
    ASSERT_EQ(asked.count(), 1);
    EXPECT_TRUE(asked.at(0).at(0).toBool());
    // The dock reports its state through the other service, and the switch takes it over: the
    // click had put it down, this lets it up.
    emit TopBarModuleService::GetInstance()->SingerDockShowOrHide(false);
    EXPECT_FALSE(f().singer_widget_switch_->isChecked());
}

// The song fields over a real undo stack: every push runs its command.
class SongFieldsTest : public TopToolBarTest {
protected:
    // The counter is connected after the base SetUp, so changes made while the bar is being built
    // are not counted.
    void SetUp() override {
        TopToolBarTest::SetUp();
        // Each push moves the document's history (a merged one too).
        QObject::connect(CurrentDocument(), &Document::OccursChanged, &context, [this] { ++pushes; });
    }
    void TearDown() override {
        // The document is reached through CurrentDocument() and is not owned by this fixture, so
        // the lambda that writes to `pushes` is disconnected before the fixture goes.
        QObject::disconnect(CurrentDocument(), nullptr, &context, nullptr);
        TopToolBarTest::TearDown();
    }
    /// Types `text` into a field that has the focus and leaves it.
    static void TypeAndLeave(QLineEdit* field, const QString& text) {
        field->setFocus();
        ASSERT_TRUE(field->hasFocus());
        // The old text is deleted and the new one typed key by key, so the field's own input rules
        // apply; setText would pass by a validator. With an empty `text` the field is left empty.
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, text);
        // Return is expected to take the focus away, and that commits the value.
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_FALSE(field->hasFocus());
    }

    QObject context;
    // Counts changes of the document's history since SetUp; tests compare it before and after a
    // step.
    int pushes = 0;
};

TEST_F(SongFieldsTest, TempoFieldClampsTypedValuesAndPushesOnlyChanges) {
    EXPECT_EQ(f().bpm_edit->text(), QStringLiteral("120.0"));
    f().bpm_edit->setFocus();
    f().bpm_edit->clearFocus();  // left unchanged
    EXPECT_EQ(pushes, 0);

    struct Case {
        const char* typed;
        float bpm;
        const char* shown;
        int pushed;
    };
    // The cases build on each other, as each starts from the tempo that the last one left. Input
    // below 30 or empty becomes 30, and 999 becomes 400. "12" follows a case that already ended at
    // 30, so it pushes nothing.
    for (const Case& c : {Case{"25", 30.0f, "30.0", 1}, Case{"120.5", 120.5f, "120.5", 1}, Case{"", 30.0f, "30.0", 1},
                          // Clamped onto the tempo in force: nothing to push, the field shows it again.
                          Case{"12", 30.0f, "30.0", 0}, Case{"999", 400.0f, "400.0", 1},
                          Case{"120.1", 120.1f, "120.1", 1}}) {
        const int before = pushes;
        TypeAndLeave(f().bpm_edit, QString::fromLatin1(c.typed));
        EXPECT_FLOAT_EQ(work->GetTempo(0)->bpm(), c.bpm) << c.typed;
        EXPECT_EQ(f().bpm_edit->text(), QString::fromLatin1(c.shown)) << c.typed;
        EXPECT_EQ(pushes, before + c.pushed) << c.typed;
    }
    // "120.1" read back as a double is not the stored float: leaving it untouched must not push.
    const int before = pushes;
    f().bpm_edit->setFocus();
    f().bpm_edit->clearFocus();
    EXPECT_EQ(pushes, before);
    // One undo leads from 120.1 back to 400, the case before it, so leaving the untouched field
    // added no step in between.
    CurrentDocument()->Undo();
    EXPECT_FLOAT_EQ(work->GetTempo(0)->bpm(), 400.0f);
}

TEST_F(SongFieldsTest, SeveralTempoPointsDisableTheFieldAndAClickSaysWhere) {
    work->AddTempo(7680, 90);
    // The tempo was added to the work directly and not through the document, so the bar is told to
    // read it again.
    bar->RefreshBpm();
    EXPECT_FALSE(f().bpm_edit->isEnabled());
    // A disabled widget does not handle mouse presses itself, so the bar has to notice this click
    // in another way.
    QTest::mouseClick(f().bpm_edit, Qt::LeftButton);
    ASSERT_EQ(bar->toasts.size(), 1u);
    EXPECT_EQ(bar->toasts.front(), std::make_pair(QStringLiteral("当前有多个曲速，请在曲速轨道进行修改"), ZLToast::kInfo));
    EXPECT_EQ(pushes, 0);
}

TEST_F(SongFieldsTest, TimeSignatureFromTheMenuOrTypedIsKeptToWhatTheEditorSupports) {
    EXPECT_EQ(f().beat_edit->displayText(), QStringLiteral(" 4/4 "));
    QTest::mouseClick(f().beat_edit, Qt::LeftButton);
    auto* menu = bar->findChild<MenuSetBeat*>();
    ASSERT_NE(menu, nullptr);
    // Emitting the menu's signal takes the place of picking an entry with the mouse.
    emit menu->SelectBeat(QStringLiteral("6/8"));
    menu->close();
    EXPECT_EQ(pushes, 1);
    EXPECT_EQ(f().beat_edit->displayText(), QStringLiteral(" 6/8 "));

    struct Case {
        const char* typed;
        int numerator;
        int denominator;
        size_t toasts;
    };
    // The four digits fill the field's mask, two for each side. "0703" reads 7/3, whose
    // denominator is not supported, so it becomes 4 with a toast. "4004" reads 40/4, whose
    // numerator is brought down to 32 without one.
    for (const Case& c : {Case{"0703", 7, 4, 1}, Case{"4004", 32, 4, 0}, Case{"0616", 6, 16, 0}}) {
        bar->toasts.clear();
        bar->SetBeat(QStringLiteral("6/8"));  // back to the start without a push when unchanged
        bar->ShowBeatMenu();
        // Menus opened earlier may still be children of the bar; the newest is the last in the
        // list.
        auto* custom = bar->findChildren<MenuSetBeat*>().last();
        // Choosing custom input enables the field and gives it the focus. Leaving it commits the
        // value and disables it again.
        emit custom->StartCustom();
        custom->close();
        ASSERT_TRUE(f().beat_edit->isEnabled());
        ASSERT_TRUE(f().beat_edit->hasFocus());
        f().beat_edit->selectAll();
        QTest::keyClick(f().beat_edit, Qt::Key_Delete);
        QTest::keyClicks(f().beat_edit, QString::fromLatin1(c.typed));
        f().beat_edit->clearFocus();
        EXPECT_FALSE(f().beat_edit->isEnabled());
        EXPECT_EQ(work->GetBeat(0)->numerator(), c.numerator) << c.typed;
        EXPECT_EQ(work->GetBeat(0)->denominator(), c.denominator) << c.typed;
        // The size is asserted before front() is used, which would be undefined on an empty
        // vector.
        ASSERT_EQ(bar->toasts.size(), c.toasts) << c.typed;
        if (c.toasts > 0) {
            EXPECT_EQ(bar->toasts.front().first, QStringLiteral("只支持1、2、4、8、16哦~"));
        }
    }

    work->AddBeat(7680, 3, 4);
    bar->toasts.clear();
    bar->ShowBeatMenu();
    ASSERT_EQ(bar->toasts.size(), 1u);
    EXPECT_EQ(bar->toasts.front().first, QStringLiteral("当前有多个拍号，请在拍号轨道进行修改"));
}

TEST_F(SongFieldsTest, ChoosingTheKeyInForcePushesNothing) {
    // The fixture's work already has the key C, so this is no change and must leave the history
    // alone.
    bar->SetFirstTone(work, QStringLiteral("C"));
    EXPECT_EQ(pushes, 0);
    bar->SetFirstTone(work, QStringLiteral("D大调"));
    EXPECT_EQ(pushes, 1);
    EXPECT_EQ(work->GetToneByTick(0)->tone(), QStringLiteral("D大调"));
    EXPECT_EQ(f().tone_edit->text(), QStringLiteral("D大调"));
}

TEST_F(TopToolBarTest, MasterMeterShowsOnlyTheMasterNodesLevels) {
    VolumeSetWidget* fader = bar->master_fader();
    ASSERT_NE(fader, nullptr);
    EXPECT_EQ(fader->parentWidget(), f().mixer_level);
    const int master = AudioBridge::GetInstance()->GetMasterNodeId();
    // Paints the fader onto a black image of its own size, so that two pictures differ only by
    // what the fader draws.
    const auto render = [&] {
        QImage image(fader->size(), QImage::Format_ARGB32);
        image.fill(Qt::black);
        fader->render(&image);
        return image;
    };
    const QImage silent = render();
    // An id other than the master's: its full level must not change a single pixel.
    emit transport()->RmsChanged(master + 1000, 1.0f, 1.0f);
    EXPECT_EQ(render(), silent);
    emit transport()->RmsChanged(master, 1.0f, 1.0f);
    EXPECT_NE(render(), silent);
}

TEST_F(TopToolBarTest, DeliveredFragmentMarksItsSegmentAndReleasesWaitingPlayback) {
    auto track = std::make_shared<SingTrack>("#ff0000", "s1");
    auto pattern = std::make_shared<SingPattern>(0, 21120);
    pattern->SetSegment(77, 0.0, 5.0, false);
    track->AddPattern(pattern);
    work->AddTrack(track);
    QTest::mouseClick(f().play_or_pause_btn_, Qt::LeftButton);
    emit ModelProvider::GetInstance()->SnRepRenderingByWorkRendering(
        WorkRenderingResponseEvent(WorkRenderingResponseEvent::kHandled));
    // Segment 77 begins at zero and is not ready, so the engine waits although playback was asked
    // for.
    ASSERT_FALSE(transport()->IsEnginePlaying());

    // A fragment of a pattern that is gone changes nothing but is still checked against.
    WorkRenderingResponseEvent stray(WorkRenderingResponseEvent::kSingingFragmentDone);
    // The id belongs to no pattern in the work, but the fragment number is the same 77. A match by
    // fragment alone would wrongly mark the segment.
    stray.SetPatternId(PatternID(123456));
    stray.SetFragment(77);
    emit ModelProvider::GetInstance()->SnRepRenderingByWorkRendering(stray);
    EXPECT_FALSE(pattern->segments().value(77).is_ready);
    EXPECT_FALSE(transport()->IsEnginePlaying());

    WorkRenderingResponseEvent delivered(WorkRenderingResponseEvent::kSingingFragmentDone);
    delivered.SetPatternId(pattern->pattern_id());
    delivered.SetFragment(77);
    emit ModelProvider::GetInstance()->SnRepRenderingByWorkRendering(delivered);
    // The test does not set the segment itself here. The reply with the right pattern id marks it,
    // and the check that follows lets the engine run.
    EXPECT_TRUE(pattern->segments().value(77).is_ready);
    EXPECT_TRUE(transport()->IsEnginePlaying());
}

// Uses no fixture, because only the structure is checked: the window is built but not shown, and
// the bar has to sit inside the toolbar named "top_bar".
TEST(TopToolBarWindowTest, MainWindowCarriesTheBarInItsTopToolBar) {
    CreateMainWindow window(*CurrentDocument());
    window.InitView();
    auto* tool_bar = window.findChild<QToolBar*>(QStringLiteral("top_bar"));
    ASSERT_NE(tool_bar, nullptr);
    EXPECT_EQ(window.toolBarArea(tool_bar), Qt::TopToolBarArea);
    EXPECT_FALSE(tool_bar->isMovable());
    ASSERT_NE(window.top_tool_bar(), nullptr);
    EXPECT_EQ(window.top_tool_bar()->parentWidget(), tool_bar);
    EXPECT_EQ(window.top_tool_bar()->objectName(), QStringLiteral("zerlin__TopToolBar"));
    EXPECT_EQ(window.top_tool_bar()->height(), 48);
    // The play button's tip carries its shortcut.
    const auto tipers = window.top_tool_bar()->form().play_or_pause_btn_->findChildren<ZLToolTiper*>();
    ASSERT_EQ(tipers.size(), 1);
}

// The export entries up to the MIDI file: the label request, its submission and the dialog, with
// the provider's replies sent by the test.
class TopBarExportTest : public TopToolBarTest {
protected:
    void SetUp() override {
        TopToolBarTest::SetUp();
        // Catches what would be written to the MIDI file. Returning true reports success, so the
        // dialog goes on to its success message. The lambda holds `this`, which is why TearDown
        // takes it out again.
        SetExportWorkToMidiSeamForTest([this](const QString& path, const QString& text) {
            written_path = path;
            written_text = text;
            return true;
        });
        // The spies listen to the provider of this test, so they are made after the base SetUp and
        // released before the base TearDown destroys that provider.
        requests = std::make_unique<QSignalSpy>(ModelProvider::GetInstance(), &ModelProvider::SnReqRenderingByWorkRendering);
        label_requests = std::make_unique<QSignalSpy>(ModelProvider::GetInstance(), &ModelProvider::SnReqGetAiTagInfo);
        submissions = std::make_unique<QSignalSpy>(ModelProvider::GetInstance(), &ModelProvider::SnReqSubmitAiTagInfo);
    }
    void TearDown() override {
        SetExportWorkToMidiSeamForTest({});
        ExportMidiDialog::SetModalSeamsForTest({});
        requests.reset();
        label_requests.reset();
        submissions.reset();
        // The loading display is stopped before its instance is destroyed, as a test may end while
        // it is still showing.
        ZLLoading::GetInstance()->StopLoading();
        Singleton<ZLLoading>::DestroyInstance();
        Singleton<ZLToast>::DestroyInstance();
        TopToolBarTest::TearDown();
    }
    // Gives the work one note on a track that is not muted, which is enough for a MIDI export to
    // go ahead.
    void AddNotes() {
        auto track = std::make_shared<SingTrack>(QStringLiteral("#E86A33"), QStringLiteral("singer-a"));
        auto pattern = std::make_shared<SingPattern>(QStringLiteral("p"), 0, 3840, 0, 3840);
        pattern->AddNote(std::make_shared<Note>(0, 480, 60));
        track->AddPattern(pattern);
        work->AddTrack(track);
    }
    // Counts only the interrupts, as other rendering requests come over the same signal. The
    // comparison adds 1 when true and 0 when false.
    int Interrupts() const {
        int n = 0;
        for (const QList<QVariant>& args : *requests) {
            n += args.at(0).value<WorkRenderingRequestEvent>().type() == WorkRenderingRequestEvent::kInterrupt;
        }
        return n;
    }
    /// The toast on screen, then a fresh toast so the next one shows at once instead of queueing.
    static bool ToastShows(const QString& text) {
        const QString shown = ZLToast::GetInstance()->CurrentText();
        Singleton<ZLToast>::DestroyInstance();
        // The mismatch is recorded here with both texts, and the return value lets the caller's
        // EXPECT_TRUE point to the line that asked.
        EXPECT_EQ(shown, text);
        return shown == text;
    }

    QString written_path;
    QString written_text;
    std::unique_ptr<QSignalSpy> requests;
    std::unique_ptr<QSignalSpy> label_requests;
    std::unique_ptr<QSignalSpy> submissions;
};

TEST_F(TopBarExportTest, MidiExportWithoutNotesStopsBeforeTheLabelButStillInterruptsRendering) {
    // A singing track with an empty pattern still has nothing to export.
    auto track = std::make_shared<SingTrack>(QStringLiteral("#E86A33"), QStringLiteral("singer-a"));
    track->AddPattern(std::make_shared<SingPattern>(QStringLiteral("p"), 0, 3840, 0, 3840));
    work->AddTrack(track);
    emit transport()->ExportMidi();
    EXPECT_TRUE(ToastShows(QStringLiteral("未找到有效数据")));
    EXPECT_EQ(label_requests->count(), 0);
    // The interrupt is sent even though the export stops, so it does not depend on notes being
    // found.
    EXPECT_EQ(Interrupts(), 1);
    EXPECT_FALSE(ZLLoading::GetInstance()->isVisible());
}

TEST_F(TopBarExportTest, MidiExportOfAnAllMutedWorkStopsBeforeTheLabel) {
    // The notes exist but the export would write none of them: no label is spent on an empty file.
    AddNotes();
    work->GetTrack(0)->set_mute(true);
    emit transport()->ExportMidi();
    EXPECT_TRUE(ToastShows(QStringLiteral("未找到有效数据")));
    EXPECT_EQ(label_requests->count(), 0);
}

TEST_F(TopBarExportTest, MidiExportCarriesTheLabelAsTheAigcMember) {
    AddNotes();
    const QString label = QStringLiteral("{\"ProduceID\":\"p-1\",\"Label\":\"AI\"}");
    emit transport()->ExportMidi();
    ASSERT_EQ(label_requests->count(), 1);
    EXPECT_EQ(Interrupts(), 1);
    // The flag tells the two exports apart when the replies arrive, since both use the same label
    // requests.
    EXPECT_FALSE(bar->is_export_audio());
    EXPECT_FALSE(bar->ai_tag_path().isEmpty());

    emit ModelProvider::GetInstance()->SnRepGetAiTagInfoSuccessByNet(QStringLiteral("p-1"), label);
    // The label reply leads straight to one submission, which carries the id from the reply.
    ASSERT_EQ(submissions->count(), 1);
    const QList<QVariant> submitted = submissions->front();
    EXPECT_EQ(submitted.at(0).toString(), QStringLiteral("p-1"));
    EXPECT_FALSE(submitted.at(1).toBool());
    EXPECT_FALSE(submitted.at(3).toBool());

    // A reply for an audio export belongs to the audio dialog.
    emit ModelProvider::GetInstance()->SnRepSubmitAiTagInfoSuccessByNet(QStringLiteral("ok"), true);
    // The true in the reply marks an audio export. The bar must not open the MIDI dialog for it.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    QTemporaryDir out;
    const QString folder = out.path();
    ExportMidiDialog::ModalSeams seams;
    // Answers the folder question at once, so that no folder chooser opens and blocks the test.
    // The path is captured by value.
    seams.choose_folder = [folder](const QString&) { return folder; };
    ExportMidiDialog::SetModalSeamsForTest(seams);
    // The dialog is modal and runs its own event loop inside the emit below. The timer has to be
    // set beforehand; it fires in that loop and works the dialog, without which the emit would not
    // return.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<ExportMidiDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QLineEdit*>(QStringLiteral("file_name_edit"))->setText(QStringLiteral("song"));
        dialog->findChild<QPushButton*>(QStringLiteral("file_save_bt"))->click();
        dialog->findChild<QPushButton*>(QStringLiteral("post_bt"))->click();
    });
    emit ModelProvider::GetInstance()->SnRepSubmitAiTagInfoSuccessByNet(QStringLiteral("ok"), false);
    // The label goes in as it came, without quoting, so its JSON object becomes the value:
    // {"AIGC":{"ProduceID":"p-1","Label":"AI"}}.
    EXPECT_EQ(written_text, QStringLiteral("{\"AIGC\":") + label + QStringLiteral("}"));
    // Only "song" was typed; the ".mid" is added on the way to the writer.
    EXPECT_EQ(written_path, folder + QDir::separator() + QStringLiteral("song.mid"));
    EXPECT_TRUE(ToastShows(QStringLiteral("导出成功")));
}

TEST_F(TopBarExportTest, LabelFailureStopsTheLoadingAndCancelledDialogWritesNothing) {
    emit transport()->ExportAudio();
    EXPECT_TRUE(bar->is_export_audio());
    // The work has no notes at this point, yet an audio export asks for a label where a MIDI
    // export would stop.
    ASSERT_EQ(label_requests->count(), 1);
    EXPECT_TRUE(ZLLoading::GetInstance()->isVisible());
    emit ModelProvider::GetInstance()->SnRepGetAiTagInfoFailByNet(QStringLiteral("offline"));
    EXPECT_FALSE(ZLLoading::GetInstance()->isVisible());
    EXPECT_TRUE(ToastShows(QStringLiteral("获取导出ID失败，导出功能需要请求网络，请检查网络连接")));

    AddNotes();
    emit transport()->ExportMidi();
    emit ModelProvider::GetInstance()->SnRepGetAiTagInfoSuccessByNet(QStringLiteral("p-2"), QStringLiteral("L"));
    // Set before the emit for the same reason as in the previous test: the modal dialog blocks
    // until it is rejected.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<ExportMidiDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->reject();
    });
    emit ModelProvider::GetInstance()->SnRepSubmitAiTagInfoSuccessByNet(QStringLiteral("ok"), false);
    // An empty path shows that the replaced writer was not called.
    EXPECT_TRUE(written_path.isEmpty());
    // A failed submission is reported by a toast of its own, whose text differs from that for a
    // failed label request.
    emit ModelProvider::GetInstance()->SnRepSubmitAiTagInfoFailByNet(QStringLiteral("down"), false);
    EXPECT_TRUE(ToastShows(QStringLiteral("出信息提交失败，请检查网络情况")));
}

}  // namespace
}  // namespace zerlin::test
