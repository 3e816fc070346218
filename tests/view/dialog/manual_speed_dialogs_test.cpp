/*
 * Drives two tempo dialogs through their own widgets, found by object name, and checks what they
 * show, emit and write. The tap dialog gets a clock that reads a variable, so a test sets the
 * time, taps, then compares the label with a tempo worked out from the tap times. The manual
 * dialog opens on the current document, and its effect is read back from the work's tempo points
 * and the undo history. The last test joins the two: a tempo confirmed by tapping lands in the
 * manual dialog's field. Closed dialogs are deleted by deferred events, which the loops flush
 * between cases.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QUndoCommand>

#include <cstdint>
#include <memory>
#include <vector>

#include "audio/audio_control.h"
#include "audio/support/engine_fixture.h"
#include "center/user_work_center.h"
#include "document/document.h"
#include "models/model_provider.h"
#include "util/singleton.h"
#include "view/dialog/manual_speed_ing_dialog.h"
#include "view/dialog/manual_speed_test_dialog.h"
#include "works/bean/tempo.h"
#include "works/bean/work.h"

namespace zerlin::test {
namespace {

/// The tap dialog on a clock the test sets before each tap.
class TapDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        dialog = new ManualSpeedIngDialog(nullptr);
        // The lambda reads now_ms at every call, so changing the member moves the dialog's time
        // without installing another clock.
        dialog->SetClock([this] { return now_ms; });
        dialog->ResetAndShow();
    }
    // A confirmed dialog may already be deleted; the QPointer is null then and the delete does
    // nothing.
    void TearDown() override { delete dialog.data(); }

    QString Shown() const { return dialog->findChild<QLabel*>(QStringLiteral("speed_text"))->text(); }
    void TapAt(std::int64_t ms) {
        now_ms = ms;
        dialog->findChild<QPushButton*>(QStringLiteral("speed_start_button"))->click();
    }
    /// Confirms; returns the tempo sent, or -1 when none was.
    float Confirm() {
        // The spy must exist before the click, because the signal goes out while click() runs.
        QSignalSpy sent(dialog.data(), &ManualSpeedIngDialog::SpeedChange);
        dialog->findChild<QPushButton*>(QStringLiteral("post_bt"))->click();
        return sent.isEmpty() ? -1.0f : sent.at(0).at(0).toFloat();
    }

    std::int64_t now_ms = 0;
    QPointer<ManualSpeedIngDialog> dialog;
};

TEST_F(TapDialogTest, AveragesAllTapsSinceTheFirst) {
    // The tempo is 60000 times the number of intervals over the span from first to last tap: 1000,
    // 1500, 2000 gives 60000 * 2 / 1000 = 120. Results are held to 30..400, so 2500 ms (24 BPM)
    // becomes 30 and a span of zero becomes 400. A single tap has no interval: the label stays at
    // 0.0, yet confirming sends 30.
    const struct {
        const char* name;
        std::vector<std::int64_t> taps;
        std::vector<const char*> shown;  // after each tap
        float sent;
    } cases[] = {
        {"half seconds", {1000, 1500, 2000}, {"0.0", "120.0", "120.0"}, 120.0f},
        {"no tap", {}, {}, 30.0f},
        {"one tap", {700}, {"0.0"}, 30.0f},
        {"same millisecond", {5, 5}, {"0.0", "400"}, 400.0f},
        {"slow", {0, 2500}, {"0.0", "30"}, 30.0f},
        {"uneven", {0, 510, 1020}, {"0.0", "117.6", "117.6"}, 117.6f},
    };
    for (const auto& c : cases) {
        // Only the first case still has a dialog here, the one from SetUp; after that the flush at
        // the end of the loop has already cleared the pointer.
        delete dialog.data();
        dialog = new ManualSpeedIngDialog(nullptr);
        dialog->SetClock([this] { return now_ms; });
        dialog->ResetAndShow();
        for (std::size_t i = 0; i < c.taps.size(); ++i) {
            TapAt(c.taps[i]);
            EXPECT_EQ(Shown(), QString::fromLatin1(c.shown[i])) << c.name << " tap " << i;
        }
        // The sent value carries one decimal like the label: 510 ms a beat is 117.647 BPM and
        // 117.6 is sent.
        EXPECT_FLOAT_EQ(Confirm(), c.sent) << c.name;
        // The test runs no event loop, so the deletion posted by the close has to be delivered by
        // hand before the pointer is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(dialog.isNull()) << c.name;
    }
}

TEST_F(TapDialogTest, KeyReleasesTapEscapeIncludedAndAutoRepeatIsIgnored) {
    now_ms = 0;
    // keyClick sends a press and a release, and the release counts: this is the first tap, at 0
    // ms.
    QTest::keyClick(dialog.data(), Qt::Key_Escape);
    ASSERT_TRUE(dialog->isVisible()) << "Escape does not close the tap dialog";
    now_ms = 500;
    QTest::keyPress(dialog.data(), Qt::Key_A);
    EXPECT_EQ(Shown(), QStringLiteral("0.0")) << "a key taps at its release";
    QTest::keyRelease(dialog.data(), Qt::Key_A);
    EXPECT_EQ(Shown(), QStringLiteral("120.0"));
    now_ms = 700;
    // The last argument marks this release as auto-repeat. If it counted, the label would show two
    // intervals over 700 ms, 171.4.
    QKeyEvent repeated(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(dialog.data(), &repeated);
    EXPECT_EQ(Shown(), QStringLiteral("120.0")) << "auto-repeat is no tap";
    // Two intervals over 1000 ms give 120 again; with the repeat at 700 counted as well it would
    // be three, or 180.
    now_ms = 1000;
    QTest::mouseClick(dialog.data(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(Shown(), QStringLiteral("120.0")) << "a mouse release on the dialog is the third tap";
    EXPECT_FLOAT_EQ(Confirm(), 120.0f);
}

// The manual tempo dialog over an open work with a real undo stack.
class ManualTempoTest : public audio::test::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        work = std::make_shared<Work>();
        work->AddTempo(0, 120);
        work->AddTempo(1920, 90);
        work->AddTempo(3840, 150);
        work->AddBeat(0, 4, 4);
        // Open and stack dereference CurrentDocument(), so the work is made current before either
        // is used.
        UserWorkCenter::GetInstance()->SetCurrentWork(1, work);
        host = std::make_unique<QWidget>();
    }
    // The dialog was built on a reference to the current document and is a child of host, so it
    // goes first, then host, then the singletons, and the engine fixture last.
    void TearDown() override {
        delete dialog.data();
        host.reset();
        Singleton<AudioControl>::DestroyInstance();
        Singleton<UserWorkCenter>::DestroyInstance();
        Singleton<ModelProvider>::DestroyInstance();
        EngineTest::TearDown();
    }

    /// Opened as its openers do.
    ManualSpeedTestDialog* Open() {
        dialog = new ManualSpeedTestDialog(*CurrentDocument(), host.get());
        dialog->show();
        dialog->RefreshSelectionOption();
        return dialog;
    }
    QLineEdit* Field() const { return dialog->findChild<QLineEdit*>(QStringLiteral("speed_edit")); }
    QRadioButton* Radio(const char* name) const { return dialog->findChild<QRadioButton*>(QString::fromLatin1(name)); }
    void Post() const { dialog->findChild<QPushButton*>(QStringLiteral("post_bt"))->click(); }
    // Lists the points in order as "bpm@pos". The number is formatted without trailing zeros, so
    // 120 reads "120@0" and 95.5 reads "95.5@0".
    QStringList Tempos() const {
        QStringList list;
        for (int i = 0; i < work->GetTempoCount(); ++i) {
            list.append(QStringLiteral("%1@%2").arg(work->GetTempo(i)->bpm()).arg(work->GetTempo(i)->pos()));
        }
        return list;
    }

    std::shared_ptr<Work> work;
    /// The document's history.
    static Document& stack() { return *CurrentDocument(); }
    std::unique_ptr<QWidget> host;
    QPointer<ManualSpeedTestDialog> dialog;
};

TEST_F(ManualTempoTest, ProjectStartReplacesEveryPointInOneUndoStep) {
    Open();
    // The field opens on 60.0 although the work itself starts at 120.
    EXPECT_EQ(Field()->text(), QStringLiteral("60.0"));
    EXPECT_TRUE(Radio("project_start_pos")->isChecked());
    Field()->setText(QStringLiteral("95.5"));
    QSignalSpy closing(dialog.data(), &ManualSpeedTestDialog::CloseSpeedDialog);
    Post();
    EXPECT_EQ(Tempos(), QStringList{QStringLiteral("95.5@0")});
    ASSERT_EQ(stack().count(), 1);
    EXPECT_EQ(stack().command(0)->text(), QStringLiteral("编辑速度(95.5)"));
    EXPECT_EQ(closing.count(), 1);
    // One undo must bring back all three points, so the removals and the new point have to sit in
    // the same command.
    stack().Undo();
    EXPECT_EQ(Tempos(), (QStringList{"120@0", "90@1920", "150@3840"}));
    stack().Redo();
    EXPECT_EQ(Tempos(), QStringList{QStringLiteral("95.5@0")});
}

TEST_F(ManualTempoTest, TypedTempoIsAppliedInRange) {
    // Out-of-range input is clamped, not refused: 500 becomes 400 and an empty field becomes 30.
    // Exponent notation is understood, so 1e2 is 100.
    const struct {
        const char* typed;
        const char* applied;
    } cases[] = {{"500", "400@0"}, {"", "30@0"}, {"1e2", "100@0"}};
    for (const auto& c : cases) {
        Open();
        Field()->clear();
        // Typed key by key because setText would bypass any validator on the field.
        QTest::keyClicks(Field(), QString::fromLatin1(c.typed));
        Post();
        EXPECT_EQ(Tempos(), QStringList{QString::fromLatin1(c.applied)}) << c.typed;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The work is not reset between cases, so each one replaces the single point left by the one
    // before and adds a command to the history.
    EXPECT_EQ(stack().count(), 3);
}

TEST_F(ManualTempoTest, SelectionStartChangesThePointThereOrAddsOne) {
    work->set_is_loop(true);
    // A point already at 1920 takes the new tempo in place. 2880 lies between two points, so one
    // is inserted there and its neighbours keep their values.
    const struct {
        int loop_start;
        QStringList result;
    } cases[] = {
        {1920, {"120@0", "100@1920", "150@3840"}},
        {2880, {"120@0", "90@1920", "100@2880", "150@3840"}},
    };
    for (const auto& c : cases) {
        work->set_loop_start(c.loop_start);
        Open();
        Radio("select_start_pos")->click();
        ASSERT_TRUE(Radio("select_start_pos")->isChecked());
        Field()->setText(QStringLiteral("100"));
        Post();
        EXPECT_EQ(Tempos(), c.result) << c.loop_start;
        ASSERT_EQ(stack().count(), 1);
        // Undo gives the next case the original three points, and Clear gives it an empty history,
        // which the count of 1 relies on.
        stack().Undo();
        stack().Clear();
        EXPECT_EQ(Tempos(), (QStringList{"120@0", "90@1920", "150@3840"}));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(ManualTempoTest, WithoutALoopTheSelectionStartCannotBeChosen) {
    // A loop start alone is not enough: the loop flag is left unset here, so the click must leave
    // the project start chosen and the tempo replaces every point.
    work->set_loop_start(1920);
    Open();
    Radio("select_start_pos")->click();
    EXPECT_FALSE(Radio("select_start_pos")->isChecked());
    EXPECT_TRUE(Radio("project_start_pos")->isChecked());
    Field()->setText(QStringLiteral("100"));
    Post();
    EXPECT_EQ(Tempos(), QStringList{QStringLiteral("100@0")});
}

TEST_F(ManualTempoTest, TapDialogHandsItsTempoBackAndCancelLeavesTheField) {
    Open();
    dialog->SpeedChanged(95.5f);
    EXPECT_EQ(Field()->text(), QStringLiteral("95.5"));
    dialog->SpeedChanged(120.0f);
    EXPECT_EQ(Field()->text(), QStringLiteral("120"));

    std::int64_t now = 0;
    dialog->findChild<QPushButton*>(QStringLiteral("speed_start_button"))->click();
    // The click has returned with the tap dialog open, so opening it does not block the caller
    // even though it is modal.
    QPointer<ManualSpeedIngDialog> taps = dialog->tap_dialog();
    ASSERT_FALSE(taps.isNull());
    EXPECT_TRUE(taps->isModal());
    taps->SetClock([&now] { return now; });
    taps->Tap();
    now = 400;
    taps->Tap();  // 150 BPM
    taps->findChild<QPushButton*>(QStringLiteral("cancel_bt"))->click();
    EXPECT_EQ(Field()->text(), QStringLiteral("120")) << "cancel sends nothing";

    dialog->findChild<QPushButton*>(QStringLiteral("speed_start_button"))->click();
    taps = dialog->tap_dialog();
    ASSERT_FALSE(taps.isNull());
    taps->SetClock([&now] { return now; });
    // Without going back to 0 both taps would fall at 400 ms, a span of zero, and give the upper
    // limit of 400 instead of 150.
    now = 0;
    taps->Tap();
    now = 400;
    taps->Tap();
    taps->ConfirmSpeed();
    EXPECT_EQ(Field()->text(), QStringLiteral("150"));
    EXPECT_TRUE(dialog->isVisible()) << "the manual dialog stays open behind the tap dialog";
    Post();
    EXPECT_EQ(Tempos(), QStringList{QStringLiteral("150@0")});
}

}  // namespace
}  // namespace zerlin::test
