// The editing window's work flows and menu bar: the unsaved-changes question, saving, recent
// works, the edit shortcuts and the cloud-task entries.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QPointer>
#include <QTimer>
#include <QTextEdit>
#include <QUndoCommand>
#include <QUrl>

#include <memory>

#include "app/services/create_module_service.h"
#include "app/services/home_module_service.h"
#include "app/services/piano_module_service.h"
#include "app/services/track_module_service.h"
#include "audio/support/wav_bytes.h"
#include "center/log_center.h"
#include "center/sensor_center.h"
#include "center/user_work_center.h"
#include "common/app_constants.h"
#include "document/document.h"
#include "models/user_work_info.h"
#include "view/dialog/common_confirm_dialog.h"
#include "view/dialog/diagnosis_dialog.h"
#include "view/dialog/file_chooser.h"
#include "view/dialog/op_edit_dialog.h"
#include "view/dialog/save_tips_dialog.h"
#include "view/dialog/task_setting_dialogs.h"
#include "view/editor/editor_fixture.h"
#include "view/editor/time_scale_widget.h"
#include "view/guide/beginner_guide_widget.h"
#include "view/guide/guide_dialog.h"
#include "view/main/create_main_presenter.h"
#include "view/main/top_tool_bar.h"
#include "view/main/window_fixture.h"
#include "view/piano/piano_area.h"
#include "view/piano/piano_state.h"
#include "view/piano/piano_tool_bar.h"
#include "view/task/task_item.h"
#include "view/task/task_layout.h"
#include "view/task/task_loading.h"
#include "view/task/task_model.h"
#include "view/track/track_area.h"
#include "view/track/track_state.h"
#include "view/widget/zl_toast.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/work.h"
#include "works/project/project_file_manager.h"

namespace zerlin::test {

/// Stands in for the desktop's browser.
class PageRecorder : public QObject {
    Q_OBJECT
public:
    // Addresses in order of arrival, so a test can check both how many pages were opened and which
    // ones.
    QList<QUrl> opened;
public slots:
    // Has to stay a slot with this name: QDesktopServices calls its handler by name through the
    // meta-object.
    void Open(const QUrl& url) { opened.append(url); }
};

namespace {

/// Presses `button` of the save question once it runs; `seen` records that it came.
void AnswerSaveQuestion(const char* button, bool* seen) {
    // The question is modal, so the trigger() or close() that raises it returns only once it is
    // answered. The answer is therefore armed first and runs inside the question's own event loop.
    // `button` and `seen` are kept as pointers and must outlive the question.
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, button, seen] {
        // Another modal window, or none yet, leaves the timer polling; only a SaveTipsDialog ends
        // it.
        auto* dialog = qobject_cast<SaveTipsDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            return;
        }
        // Stopped before the click, because the click may run further events and one call must
        // answer one question only. The timer goes by deleteLater() since this lambda belongs to
        // its connection and is still running.
        timer->stop();
        timer->deleteLater();
        *seen = true;
        // The name must be that of a button in the dialog, as the result is used unchecked; the
        // tests pass save_bt, not_save_bt and cancel_bt.
        dialog->findChild<QPushButton*>(QLatin1String(button))->click();
    });
    timer->start();
}

// Opens the window on a small known work and answers the file dialogs from members, so that a test
// only sets the answers, triggers a menu entry and reads back the work, the toasts and the dialogs
// asked for.
class WorkFlowsTest : public WindowTest {
protected:
    // The order matters: the base makes the bus and the isolated user, the work is made current
    // next, and only then is the window built on it.
    void SetUp() override {
        WindowTest::SetUp();
        auto work = std::make_shared<Work>();
        work->AddTempo(0, 120);
        work->AddBeat(0, 4, 4);
        UserWorkCenter::GetInstance()->SetCurrentWork(1, work);
        Build();
        // The lambdas read the members when a dialog is asked for, not here, so a test may change
        // an answer between two steps. An empty answer stands for a cancelled dialog.
        FileChooser::SetAnswer([this](QWidget*, const QString& title, const QString&, const QString&) {
            asked << title;
            return open_answer;
        });
        FileChooser::SetSaveAnswer([this](QWidget*, const QString& caption, const QString&, const QString&) {
            asked << caption;
            return save_answer;
        });
        // Drops whatever has been staged up to here, so a test that takes the events sees only
        // those of its own steps.
        SensorCenter::GetInstance()->TakeStagedEvents();
    }
    void TearDown() override {
        // Both answers capture this fixture but are held outside it, so they are taken back before
        // it goes.
        FileChooser::SetAnswer({});
        FileChooser::SetSaveAnswer({});
        WindowTest::TearDown();
    }

    // Finds an entry by the exact texts of its menu and itself. It gives null when there is none,
    // which one test uses to prove an entry absent; the others trigger the result directly and so
    // depend on these texts.
    QAction* MenuAction(const QString& menu_title, const QString& text) const {
        for (QAction* top : window->menuBar()->actions()) {
            // A top-level action without a submenu has no title to compare.
            if (top->menu() == nullptr || top->menu()->title() != menu_title) {
                continue;
            }
            for (QAction* action : top->menu()->actions()) {
                if (action->text() == text) {
                    return action;
                }
            }
        }
        return nullptr;
    }
    /// One real undo step, so the stack leaves its saved position.
    static void Edit() { CurrentDocument()->Execute(new QUndoCommand(QStringLiteral("edit"))); }
    // Read anew on each call, since creating or opening a work replaces the current one.
    std::shared_ptr<Work> Current() const { return UserWorkCenter::GetInstance()->GetCurrentWork(); }
    // Returns the latest toast, not the next one: a toast already recorded ends the wait at once.
    // A test that expects a second toast has to clear the list first.
    QString WaitToast() {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window->toasts.empty(); }, 5000));
        // A failed EXPECT goes on running, so an empty list must be caught here before back() is
        // called.
        return window->toasts.empty() ? QString() : window->toasts.back().first;
    }

    // Titles of the file dialogs in the order they were asked for, open and save alike.
    QStringList asked;
    QString open_answer;
    // Path the save dialogs give back; empty means cancelled. Tests also use it afterwards to look
    // at the written file.
    QString save_answer;
};

// Cancelling must keep the work and its changes, while declining the save must replace the work
// without writing. Neither answer may bring up a file dialog.
TEST_F(WorkFlowsTest, NewWorkAfterTheQuestionDependsOnTheAnswer) {
    const auto before = Current();
    Edit();
    ASSERT_TRUE(window->presenter()->IsWorkChanged());

    bool seen = false;
    AnswerSaveQuestion("cancel_bt", &seen);
    MenuAction(QStringLiteral("文件"), QStringLiteral("新建"))->trigger();
    EXPECT_TRUE(seen);
    // The new work arrives some time after the answer, as the wait further down shows. An
    // immediate check would pass even if the cancel were ignored.
    QTest::qWait(50);
    EXPECT_EQ(Current(), before);
    EXPECT_TRUE(window->presenter()->IsWorkChanged());
    EXPECT_TRUE(asked.isEmpty());

    seen = false;
    AnswerSaveQuestion("not_save_bt", &seen);
    MenuAction(QStringLiteral("文件"), QStringLiteral("新建"))->trigger();
    EXPECT_TRUE(seen);
    EXPECT_FALSE(ZLLoading::GetInstance()->isVisible());
    // Works are compared by pointer. `before` still holds the old one, so the new work cannot
    // reuse its address and look the same.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Current() != before; }, 5000));
    EXPECT_TRUE(Current()->project_file_path().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->presenter()->IsWorkChanged(); }, 5000));
    EXPECT_TRUE(asked.isEmpty());
}

// A work without a path can only be saved through the save dialog, so up to two dialogs follow the
// question: first the save, then the open. The second may come only if the first was answered.
TEST_F(WorkFlowsTest, OpenOnANeverSavedWorkSavesFirstAndCancellingTheSaveAbandonsBoth) {
    Edit();
    bool seen = false;
    AnswerSaveQuestion("save_bt", &seen);
    save_answer.clear();  // the save dialog is cancelled
    MenuAction(QStringLiteral("文件"), QStringLiteral("打开工程"))->trigger();
    EXPECT_TRUE(seen);
    // Just the save dialog: with the save given up, the open dialog must not follow.
    EXPECT_EQ(asked, QStringList{QStringLiteral("工程保存")});
    EXPECT_TRUE(window->presenter()->IsWorkChanged());

    asked.clear();
    seen = false;
    // Each armed answer serves one question, so the second round needs its own.
    AnswerSaveQuestion("save_bt", &seen);
    // open_answer stays empty, so the open dialog does appear but is cancelled, and the test ends
    // without another work being opened.
    save_answer = user_->Path(QStringLiteral("song.zrlp3"));
    MenuAction(QStringLiteral("文件"), QStringLiteral("打开工程"))->trigger();
    // The open dialog follows the save's answer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked.size() == 2; }, 5000));
    EXPECT_EQ(asked, (QStringList{QStringLiteral("工程保存"), QStringLiteral("打开工程")}));
    EXPECT_TRUE(QFile::exists(save_answer));
    // A save made on the way to another action shows no success toast, unlike the plain save
    // entry.
    EXPECT_TRUE(window->toasts.empty());
}

// The title had no mark of unsaved changes (other editors show one): it ends in "*" exactly
// while closing would ask about them.
TEST_F(WorkFlowsTest, SaveAsKeepsTheTitleAndFlagWhileSaveClearsItAndUndoingBackNeedsNoQuestion) {
    // Moves the stack from index 0 to 1. The test then saves at 1 and walks 1, 2, 1, 0, 1,
    // checking the flag and the title's star on the way down to 0.
    Edit();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Harbelle·Zerlin - 未命名工程*"));
    // Save-as only writes a copy: the work keeps its missing path, so the title still shows the
    // unnamed project with its star.
    save_answer = user_->Path(QStringLiteral("copy.zrlp3"));
    MenuAction(QStringLiteral("文件"), QStringLiteral("另存为"))->trigger();
    EXPECT_EQ(WaitToast(), QStringLiteral("工程另存成功"));
    EXPECT_EQ(window->toasts.back().second, 0);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Harbelle·Zerlin - 未命名工程*"));
    EXPECT_TRUE(window->presenter()->IsWorkChanged());

    // Without this the save-as toast would still be there and WaitToast would return before the
    // save had finished.
    window->toasts.clear();
    save_answer = user_->Path(QStringLiteral("main.zrlp3"));
    MenuAction(QStringLiteral("文件"), QStringLiteral("保存"))->trigger();
    EXPECT_EQ(WaitToast(), QStringLiteral("工程保存成功"));
    EXPECT_FALSE(window->presenter()->IsWorkChanged());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Harbelle·Zerlin - main.zrlp3"));

    // One more step and back again: the saved state, so closing asks nothing.
    Edit();
    // Index 2 against the saved 1.
    EXPECT_TRUE(window->presenter()->IsWorkChanged());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Harbelle·Zerlin - main.zrlp3*"));
    // Back at index 1, the saved position, so the flag and the star both go.
    CurrentDocument()->Undo();
    EXPECT_FALSE(window->presenter()->IsWorkChanged());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Harbelle·Zerlin - main.zrlp3"));
    // Undoing further than the save is a change again, index 0 included.
    CurrentDocument()->Undo();
    EXPECT_TRUE(window->presenter()->IsWorkChanged());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Harbelle·Zerlin - main.zrlp3*"));
    // Returns to the saved index 1 before closing. No answer is armed here, so a question would
    // hold up close() instead of letting it through.
    CurrentDocument()->Redo();
    window->close();
    EXPECT_TRUE(window->is_shutting_down());
}

// The close waits on the save, so a save that fails must call the close off, keep the work with
// its changes and give a reason.
TEST_F(WorkFlowsTest, AFailedSaveWithAnActionPendingStaysOnTheWorkAndSaysWhy) {
    Edit();
    const auto before = Current();
    bool seen = false;
    AnswerSaveQuestion("save_bt", &seen);
    // Under a plain file: no folder can be made there, so the works centre reports a failed save.
    QFile blocker(user_->Path(QStringLiteral("blocker")));
    // Opening for writing creates the file, and a path below a plain file cannot be written to.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    save_answer = user_->Path(QStringLiteral("blocker/song.zrlp3"));
    window->close();
    EXPECT_TRUE(seen);
    const QString text = WaitToast();
    EXPECT_FALSE(text.isEmpty());
    // The type is 1 here, where a successful save-as shows 0.
    EXPECT_EQ(window->toasts.back().second, 1);
    EXPECT_FALSE(window->is_shutting_down());
    // The pending close is given up together with the failed save and does not stay behind for a
    // later one.
    EXPECT_EQ(window->pending_action(), CreateMainWindow::kNothing);
    EXPECT_EQ(Current(), before);
    EXPECT_TRUE(window->presenter()->IsWorkChanged());
}

// Two editors saving one file: the later save replaced the other's file and both said they had
// saved. The window now asks first; "取消" keeps the other's file and says so, "确认" replaces it.
TEST_F(WorkFlowsTest, SavingAFileAnotherEditorWroteAsksFirst) {
    // This first save ties the work to shared.zrlp3 and gives the window a version of the file to
    // compare with.
    Edit();
    save_answer = user_->Path(QStringLiteral("shared.zrlp3"));
    MenuAction(QStringLiteral("文件"), QStringLiteral("保存"))->trigger();
    ASSERT_EQ(WaitToast(), QStringLiteral("工程保存成功"));

    // Tempo 90 instead of this work's 120, so the two files differ in content and on_disk() can
    // tell whose version is there.
    auto other = std::make_shared<Work>();
    other->AddTempo(0, 90);
    other->AddBeat(0, 4, 4);
    // Written past the window, straight through the file manager, as another program would do it.
    ASSERT_TRUE(ProjectFileManager::SaveProject(other, save_answer));
    // An unreadable file gives an empty array, which is why `theirs` is checked before it is
    // compared with anything.
    const auto on_disk = [this] {
        QFile written(save_answer);
        return written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray();
    };
    const QByteArray theirs = on_disk();
    ASSERT_FALSE(theirs.isEmpty());

    // Unlike the unsaved-changes question, this dialog does not hold up the trigger, so it is
    // looked for after the save was started instead of being armed before.
    const auto answer_question = [this](const char* button) {
        CommonConfirmDialog* question = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            question = window->findChild<CommonConfirmDialog*>(QStringLiteral("changed_on_disk_question"));
            return question != nullptr && question->isVisible();
        }, 5000));
        if (question != nullptr) {
            // Becomes null when the dialog is destroyed. Waiting for that keeps the second round
            // from finding the first round's dialog under the same name.
            QPointer<CommonConfirmDialog> gone(question);
            question->findChild<QPushButton*>(QLatin1String(button))->click();
            EXPECT_TRUE(QTest::qWaitFor([&] { return gone.isNull(); }, 5000));
        }
    };
    // Moves the work past its saved state, so that the changed flag after a cancelled save means
    // something.
    Edit();
    window->toasts.clear();
    MenuAction(QStringLiteral("文件"), QStringLiteral("保存"))->trigger();
    answer_question("cancel_bt");
    EXPECT_EQ(WaitToast(), QStringLiteral("文件已被其他程序修改，未保存，可另存为~"));
    EXPECT_EQ(on_disk(), theirs);
    EXPECT_TRUE(window->presenter()->IsWorkChanged());

    // No further edit is needed: the cancelled save left the work changed.
    window->toasts.clear();
    MenuAction(QStringLiteral("文件"), QStringLiteral("保存"))->trigger();
    answer_question("post_bt");
    EXPECT_EQ(WaitToast(), QStringLiteral("工程保存成功"));
    // The confirmed save replaced the other editor's content.
    EXPECT_NE(on_disk(), theirs);
    EXPECT_FALSE(window->presenter()->IsWorkChanged());
}

// Keep-a-copy's new track and the singing-method switch are kept off the undo stack; the work is
// changed all the same until it is saved, whatever the stack does, and closing asks.
TEST_F(WorkFlowsTest, ChangesKeptOffTheUndoStackAskBeforeClosing) {
    // True only if the question came and cancelling it kept the window open. The cancel lets the
    // same window be used for the next steps.
    const auto close_asks = [this] {
        bool seen = false;
        AnswerSaveQuestion("cancel_bt", &seen);
        window->close();
        return seen && !window->is_shutting_down();
    };
    ASSERT_FALSE(window->presenter()->IsWorkChanged());
    // The track is added while the signal is being sent, so the count can be checked without
    // waiting.
    emit TrackModuleService::GetInstance()->SnSyncTrack(
        std::make_shared<SingTrack>(QStringLiteral("#50B9FA"), QStringLiteral("kept-copy")));
    ASSERT_EQ(Current()->GetTrackCount(), 1);
    EXPECT_TRUE(window->presenter()->IsWorkChanged());
    // Takes the stack from 0 to 1 and back to 0. A flag worked out from the index alone would now
    // call the work saved.
    Edit();
    CurrentDocument()->Undo();  // the stack is back where it was saved; the work is not
    EXPECT_TRUE(window->presenter()->IsWorkChanged());
    EXPECT_TRUE(close_asks());

    // The save has to clear the mark for changes off the stack as well, since the index does not
    // move here.
    save_answer = user_->Path(QStringLiteral("kept.zrlp3"));
    MenuAction(QStringLiteral("文件"), QStringLiteral("保存"))->trigger();
    EXPECT_EQ(WaitToast(), QStringLiteral("工程保存成功"));
    EXPECT_FALSE(window->presenter()->IsWorkChanged());

    emit CurrentDocument()->ChangedOutsideStack();  // what the singing-method switch sends
    EXPECT_TRUE(window->presenter()->IsWorkChanged());
    EXPECT_TRUE(close_asks());
}

// Every change that is saved with the work but is no undo step tells the window so: the snap and
// triplet switches, the rap type, the loop switch and range and the note guide changed the file's
// content while closing asked nothing, and the change was lost.
struct SavedChangeCase {
    // Becomes the suffix of the test's name, so it must be unique among the cases and hold only
    // letters, digits and underscores.
    const char* name;
    // A plain function pointer, so the lambdas may capture nothing and reach everything through
    // the window they are given.
    void (*change)(CreateMainWindow& window);
};

// Shows a work with one track and one pattern on screen, makes one change from the parameter, and
// compares what the file would hold before and after with what the window says about unsaved
// changes.
class SavedChangeTest : public WorkFlowsTest, public ::testing::WithParamInterface<SavedChangeCase> {
protected:
    void SetUp() override {
        WorkFlowsTest::SetUp();
        auto track = std::make_shared<SingTrack>(QStringLiteral("#50B9FA"), QStringLiteral("singer"));
        auto pattern = std::make_shared<SingPattern>(0, 3840);
        // Starts from a type other than the one the RapType case clicks; from the same type the
        // click would leave the file's content as it was.
        pattern->set_rap_type(1);
        track->AddPattern(pattern);
        Current()->AddTrack(track);
        // The loop runs from 1920 to 5760 in a song of 76800, so the dragged range has plenty of
        // room behind it.
        Current()->set_loop_start(1920);
        Current()->set_loop_end(1920 * 3);
        // Room for the loop range to move: a dragged range stays inside the song.
        Current()->set_duration(1920 * 40);
        // Track and loop were set on the work directly. Sending the signal of a finished open
        // makes the window take them up, and leaves the work counted as unchanged.
        emit UserWorkCenter::GetInstance()->SnOpenWorkSuccessByWorkCenter(1, Current(), false);
        // Laid out as on screen, so the rulers have their size.
        window->resize(1600, 900);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // Cancels the question, so the window is still there for the tear-down; true only if it asked
    // and stayed open.
    bool CloseAsks() {
        bool seen = false;
        AnswerSaveQuestion("cancel_bt", &seen);
        window->close();
        return seen && !window->is_shutting_down();
    }
    /// What a save of the work would write now.
    QByteArray ProjectBytes() const {
        // A separate file written past the window, so probing neither gives the work a path nor
        // clears its changed flag. Comparing two probes relies on equal content giving equal
        // bytes.
        const QString path = user_->Path(QStringLiteral("probe.zrlp3"));
        if (!ProjectFileManager::SaveProject(Current(), path)) {
            return {};
        }
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

// The result is null for an unknown name, and the cases click it unchecked, so the names must
// match the tool bar's object names.
QPushButton* PianoButton(CreateMainWindow& window, const char* name) {
    return window.piano_area()->GetToolBar()->findChild<QPushButton*>(QLatin1String(name));
}

TEST_P(SavedChangeTest, AfterTheChangeClosingAsks) {
    // The tool bar cases act on the pattern shown in the piano roll, so one must be open.
    ASSERT_TRUE(window->piano_area()->controller()->HasPattern());
    ASSERT_FALSE(window->presenter()->IsWorkChanged());
    const QByteArray before = ProjectBytes();
    ASSERT_FALSE(before.isEmpty());
    // A fatal assertion inside the change returns from the change only; the comparison that
    // follows then still finds the file unchanged and fails.
    GetParam().change(*window);
    // Checked before the flag: a click that altered nothing in the file would prove nothing about
    // asking.
    ASSERT_NE(ProjectBytes(), before) << "the change is one the file keeps";
    EXPECT_TRUE(window->presenter()->IsWorkChanged());
    EXPECT_TRUE(CloseAsks());
}

// One case for each change that is saved with the work but kept off the undo stack, using the real
// controls except for the note guide, which is started by its service's signal.
INSTANTIATE_TEST_SUITE_P(
    Changes, SavedChangeTest,
    ::testing::Values(
        SavedChangeCase{"Snap", [](CreateMainWindow& w) { PianoButton(w, "adsorb_btn")->click(); }},
        SavedChangeCase{"Triplets", [](CreateMainWindow& w) { PianoButton(w, "triplets_btn")->click(); }},
        SavedChangeCase{"RapType",
                        [](CreateMainWindow& w) {
                            w.piano_area()->GetToolBar()->findChild<QRadioButton*>(QStringLiteral("tool_rap_freedom"))->click();
                        }},
        SavedChangeCase{"LoopSwitch",
                        [](CreateMainWindow& w) {
                            w.top_tool_bar()->findChild<QPushButton*>(QStringLiteral("loop_btn_"))->click();
                        }},
        SavedChangeCase{"LoopRange",
                        [](CreateMainWindow& w) {
                            // The arrangement's ruler: the loop bar dragged by a beat and more.
                            auto* ruler = w.track_area()->findChild<TimeScaleWidget*>();
                            // Paints the ruler right away rather than at the next pass of the
                            // event loop.
                            ruler->grab();
                            double x = 0;
                            // Steps along the row at height 5 one pixel at a time until the ruler
                            // reports its loop bar. With no bar, x ends at the ruler's width,
                            // which the assertion below catches.
                            while (x < ruler->width() && ruler->ZoneAt(QPointF(x, 5)) != TimeScaleWidget::kLoopBar) {
                                x += 1;
                            }
                            ASSERT_LT(x, ruler->width());
                            // Presses 2 pixels inside the bar's left edge, not on it, and releases
                            // at 80, a drag of 78 pixels to the right.
                            Drag(ruler, QPointF(x + 2, 5), QPointF(x + 80, 5), Qt::LeftButton);
                        }},
        SavedChangeCase{"NoteGuide",
                        [](CreateMainWindow&) { emit PianoModuleService::GetInstance()->StartNoteGuide(); }}),
    [](const ::testing::TestParamInfo<SavedChangeCase>& info) { return std::string(info.param.name); });

// A file the shell hands over that is no project (a MIDI file): the open work, the piano roll's
// pattern, the selection and the works list stay as they were, and the toast looks like a failure.
TEST_F(WorkFlowsTest, AHandedOverFileThatDoesNotOpenLeavesTheWorkAsItWas) {
    auto track = std::make_shared<SingTrack>(QStringLiteral("#50B9FA"), QStringLiteral("singer"));
    auto pattern = std::make_shared<SingPattern>(0, 3840);
    track->AddPattern(pattern);
    Current()->AddTrack(track);
    const auto work = Current();
    emit UserWorkCenter::GetInstance()->SnOpenWorkSuccessByWorkCenter(1, work, false);  // the arrangement shows it
    ASSERT_EQ(window->piano_area()->controller()->pattern(), pattern);
    // The pattern is selected from the start, so the same count at the end shows that the
    // selection survived.
    ASSERT_EQ(window->track_area()->GetState()->SelectedPatternItems().size(), 1);

    const QString midi = user_->Path(QStringLiteral("tune.mid"));
    QFile file(midi);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The length is given because the header contains zero bytes: 4 letters and 10 more bytes make
    // 14. Without it the array would end at the first zero.
    file.write(QByteArray("MThd\0\0\0\x06\0\x01\0\x01\x01\xe0", 14));
    file.close();
    emit HomeModuleService::GetInstance()->SnOpenProgramWorkPath(midi);
    EXPECT_EQ(WaitToast(), QStringLiteral("打开工程失败，不是作品文件：") + midi);
    EXPECT_EQ(window->toasts.back().second, 3);
    // Leaves time for a late replacement of the work to show before its state is compared.
    QTest::qWait(50);
    EXPECT_EQ(Current(), work);
    EXPECT_EQ(window->piano_area()->controller()->pattern(), pattern);
    EXPECT_EQ(window->piano_area()->controller()->track(), track);
    EXPECT_EQ(window->track_area()->GetState()->SelectedPatternItems().size(), 1);
    // The failed file must not have been entered in the works list either.
    EXPECT_TRUE(UserWorkCenter::GetInstance()->work_infos().isEmpty());
}

// A listed work whose file no longer reads, opened from the home page: the window that came up
// for it says so and shows a new work rather than an arrangement without any.
TEST_F(WorkFlowsTest, AWindowWhoseFirstOpenFailsShowsANewWork) {
    const QString broken = user_->Path(QStringLiteral("broken.zrlp3"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a project");
    file.close();
    auto row = std::make_shared<UserWorkInfo>();
    // The same id is used for the open request and for the check at the end, so all three must
    // agree.
    row->id = 21;
    row->path = broken;
    // Fills the works list through the slot for a finished load, so the request finds a row to
    // open.
    UserWorkCenter::GetInstance()->SlLoadUserWorkInfosSuccess({row});
    const auto before = Current();
    emit CreateModuleService::GetInstance()->SnOpenProjectByCreateService(UserWorkCenter::kOpenListedWork, 21, broken);
    EXPECT_EQ(WaitToast(), QStringLiteral("打开工程失败，不是作品文件：") + broken);
    EXPECT_EQ(window->toasts.back().second, 3);
    // The replacement may come after the toast, so it is waited for separately.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Current() != before; }, 5000));
    EXPECT_TRUE(Current()->project_file_path().isEmpty());
    // The new work comes with a track, where the fixture's own work had none, so the window does
    // not stay empty.
    EXPECT_EQ(Current()->GetTrackCount(), 1);
    // The row is not left marked as open after its file failed to load.
    EXPECT_FALSE(UserWorkCenter::GetInstance()->IsWorkOpen(21));
    // No star at the end: the replacement counts as unchanged.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Harbelle·Zerlin - 未命名工程"));
}

TEST_F(WorkFlowsTest, RecentWorksLeaveOutTheOpenWorkAndHoldFifteen) {
    // Gives the open work the path that some of the rows below share; rows are left out by this
    // path.
    Current()->set_project_file_path(user_->Path(QStringLiteral("open.zrlp3")));
    QList<std::shared_ptr<UserWorkInfo>> infos;
    for (int i = 0; i < 20; ++i) {
        auto info = std::make_shared<UserWorkInfo>();
        info->id = i;
        // Rows 0, 5, 10 and 15 point to the open work. Of the 20 rows 16 are left, one more than
        // the menu holds, so the filter and the limit are both put to use.
        info->path = user_->Path(i % 5 == 0 ? QStringLiteral("open.zrlp3") : QStringLiteral("w%1.zrlp3").arg(i));
        infos << info;
    }
    window->presenter()->SlLoadUserWorkInfosSuccess(infos);
    const QList<QAction*> entries = window->recent_menu()->actions();
    ASSERT_EQ(entries.size(), 15);
    // Row 0 is left out, so row 1 leads. The text is the file name without its extension, while
    // the full path travels in the action's data.
    EXPECT_EQ(entries.front()->text(), QStringLiteral("w1"));
    EXPECT_EQ(entries.front()->data().toString(), user_->Path(QStringLiteral("w1.zrlp3")));
    for (QAction* entry : entries) {
        EXPECT_NE(entry->text(), QStringLiteral("open"));
    }

    // Only the open work itself: an empty submenu; a new entry for it is not added either.
    window->presenter()->SlLoadUserWorkInfosSuccess({infos.at(0), infos.at(5)});
    EXPECT_TRUE(window->recent_menu()->actions().isEmpty());
    window->presenter()->SlAddNewWorkInfo(0, infos.at(0));
    EXPECT_TRUE(window->recent_menu()->actions().isEmpty());
    // The counterpart: a row with another path is added, so the empty menu above was due to the
    // filter.
    window->presenter()->SlAddNewWorkInfo(2, infos.at(2));
    EXPECT_EQ(window->recent_menu()->actions().size(), 1);
}

TEST_F(WorkFlowsTest, EditMenuKeysAndUndoRedoFollowTheStack) {
    const struct {
        const char* text;
        QList<QKeySequence> keys;
    } cases[] = {
        {"恢复", {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)}},
        {"删除", {QKeySequence(Qt::Key_Delete), QKeySequence(Qt::Key_Backspace)}},
        {"撤销", {QKeySequence(Qt::CTRL | Qt::Key_Z)}},
        {"克隆", {QKeySequence(Qt::CTRL | Qt::Key_D)}},
    };
    for (const auto& c : cases) {
        QAction* action = MenuAction(QStringLiteral("编辑"), QString::fromUtf8(c.text));
        ASSERT_NE(action, nullptr) << c.text;
        for (const QKeySequence& key : c.keys) {
            // Looks for each key among the action's shortcuts, so an entry may have more keys than
            // are listed here.
            EXPECT_TRUE(action->shortcuts().contains(key)) << c.text << " " << key.toString().toStdString();
        }
    }
    QAction* undo = MenuAction(QStringLiteral("编辑"), QStringLiteral("撤销"));
    QAction* redo = MenuAction(QStringLiteral("编辑"), QStringLiteral("恢复"));
    // Building the window must leave no undo step behind.
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());
    Edit();
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());
    // The only step is undone, so nothing is left to undo and one step is there to redo.
    undo->trigger();
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_TRUE(redo->isEnabled());
}

TEST_F(WorkFlowsTest, MenuBarHoldsTheSevenMenusInOrder) {
    QStringList titles;
    for (QAction* top : window->menuBar()->actions()) {
        // Each top-level action must have a submenu here; a plain action in the bar would have no
        // menu to read.
        titles << top->menu()->title();
    }
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Harbelle·Zerlin"), QStringLiteral("文件"), QStringLiteral("编辑"),
                                   QStringLiteral("轨道"), QStringLiteral("视图"), QStringLiteral("工具"),
                                   QStringLiteral("帮助")}));
    // Without a rap singer there is no rap track entry.
    EXPECT_EQ(MenuAction(QStringLiteral("轨道"), QStringLiteral("新建说唱轨")), nullptr);
    // Closing the history dock by any means unchecks its entry.
    QAction* history = MenuAction(QStringLiteral("视图"), QStringLiteral("历史记录"));
    // A dock counts as visible only while its window is shown.
    window->show();
    history->trigger();
    EXPECT_TRUE(window->undo_dock()->isVisible());
    EXPECT_TRUE(history->isChecked());
    // Closed directly and not through the menu, so the entry has to follow the dock's own
    // visibility.
    window->undo_dock()->close();
    EXPECT_FALSE(history->isChecked());
}

// Adds what the cloud-task tests share: audio files of a chosen length, a search for the dialog
// now showing, and the records behind the listed tasks.
class TaskEntryTest : public WorkFlowsTest {
protected:
    QString WriteWav(const QString& name, double seconds) {
        const int rate = 8000;
        // Adding 0.5 rounds to the nearest sample before the cast cuts off the fraction: 4.9 s at
        // 8000 gives 39200 samples even if the product falls slightly below it.
        std::vector<float> samples(static_cast<size_t>(seconds * rate + 0.5), 0.1f);
        const auto bytes = audio::test::MakeWav(samples, rate, 1, audio::test::WavSamples::int16);
        const QString path = user_->Path(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        return path;
    }
    template <typename Dialog>
    Dialog* OpenDialog() const {
        // Closed dialogs can remain children of the window until their deferred delete, so only a
        // visible one counts; null means that none is showing.
        Dialog* found = nullptr;
        for (Dialog* d : window->findChildren<Dialog*>()) {
            if (d->isVisible()) {
                found = d;
            }
        }
        return found;
    }
    /// The records of the listed rows, oldest first.
    QList<std::shared_ptr<TaskModel>> Tasks() const {
        QList<std::shared_ptr<TaskModel>> tasks;
        for (const TaskItem* item : window->task_loading()->Layout()->Items()) {
            tasks.append(item->Task());
        }
        return tasks;
    }
    // Closes what is open and then carries out the deferred deletes at once, so the next case
    // starts without the previous one's dialogs.
    void CloseDialogs() {
        for (QDialog* d : window->findChildren<QDialog*>()) {
            if (d->isVisible()) {
                d->close();
            }
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

TEST_F(TaskEntryTest, DurationDecidesBetweenTheTaskAndTheLimitDialog) {
    // Both limits are included: 5.0 and 300.0 seconds give the task dialog, while 0.1 second
    // beyond either end gives the limit dialog.
    const struct {
        double seconds;
        bool task_dialog;
    } cases[] = {{5.0, true}, {300.0, true}, {4.9, false}, {300.1, false}};
    for (const auto& c : cases) {
        // The length goes into the name, as in a4.9.wav, so each case has its own file.
        const QString path = WriteWav(QStringLiteral("a%1.wav").arg(c.seconds), c.seconds);
        emit CreateModuleService::GetInstance()->SnAddA2MTask(path, nullptr);
        // Both dialogs are checked in each case, so exactly the expected one must be showing.
        EXPECT_EQ(OpenDialog<DryToMidiDialog>() != nullptr, c.task_dialog) << c.seconds;
        EXPECT_EQ(OpenDialog<DryLimitDialog>() != nullptr, !c.task_dialog) << c.seconds;
        CloseDialogs();
    }
    // An unreadable file says so.
    QFile bad(user_->Path(QStringLiteral("bad.wav")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not audio");
    bad.close();
    window->AddA2MTask(bad.fileName(), nullptr);
    EXPECT_EQ(WaitToast(), QStringLiteral("音频文件读取错误"));
    EXPECT_EQ(window->toasts.back().second, ZLToast::kError) << "a failure, not the success tick";
    // Nothing was confirmed in any of the cases, so no task may be listed.
    EXPECT_TRUE(window->task_loading()->Layout()->Items().isEmpty());
}

TEST_F(TaskEntryTest, SeparationFromTheToolsMenuHasAnEmptyNameAndTheMenuOrigin) {
    // The tools menu entry asks for its audio file, and this path is the answer.
    open_answer = WriteWav(QStringLiteral("song.wav"), 6.0);
    MenuAction(QStringLiteral("工具"), QStringLiteral("人声伴奏分离"))->trigger();
    auto* dialog = OpenDialog<VocalBgmSeparateDialog>();
    ASSERT_NE(dialog, nullptr);
    QDir().mkpath(user_->Path(QStringLiteral("out")));
    // Nothing is recorded until the dialog is confirmed.
    for (const auto& event : SensorCenter::GetInstance()->TakeStagedEvents()) {
        EXPECT_NE(event.name, QStringLiteral("task_event"));
    }
    // The folder is set on the label, where the dialog keeps it, so no folder dialog is needed
    // before posting.
    dialog->file_path_label()->setText(user_->Path(QStringLiteral("out")));
    dialog->onPost();
    ASSERT_EQ(Tasks().size(), 1);
    // The list from Tasks() is gone after this line; the reference holds because the listed row
    // keeps its record.
    const TaskModel& task = *Tasks().front();
    EXPECT_EQ(task.type(), QStringLiteral("wavsplit"));
    EXPECT_EQ(task.source_path(), open_answer);
    EXPECT_EQ(task.output_folder(), user_->Path(QStringLiteral("out")));
    EXPECT_EQ(task.output_format(), QStringLiteral("mp3"));
    EXPECT_TRUE(task.output_name().isEmpty());
    EXPECT_NEAR(task.GetDuration(), 6.0, 0.01);
    // Taking the events also empties the store, so the check after the second task sees that
    // task's events only.
    const auto events = SensorCenter::GetInstance()->TakeStagedEvents();
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.back().name, QStringLiteral("task_event"));
    EXPECT_EQ(events.back().properties.value(QStringLiteral("task_type")).toString(), QStringLiteral("人声伴奏分离"));
    EXPECT_EQ(events.back().properties.value(QStringLiteral("task_from")).toString(), QStringLiteral("菜单栏入口"));

    // From an audio pattern's menu: the pattern's name and the context-menu origin.
    // (another audio: the list refuses a second task for the same content)
    const QString pattern_audio = WriteWav(QStringLiteral("vocal.wav"), 7.0);
    emit CreateModuleService::GetInstance()->SnAddWaveSplitTask(pattern_audio, QStringLiteral("vocal"));
    // Searched for again because the first dialog was for the first task; only a visible one is
    // taken.
    dialog = OpenDialog<VocalBgmSeparateDialog>();
    ASSERT_NE(dialog, nullptr);
    // The dialog opens at the output folder used last.
    EXPECT_EQ(dialog->file_path_label()->text(), user_->Path(QStringLiteral("out")));
    dialog->onPost();
    ASSERT_EQ(Tasks().size(), 2);
    EXPECT_EQ(Tasks().back()->output_name(), QStringLiteral("vocal"));
    EXPECT_EQ(SensorCenter::GetInstance()->TakeStagedEvents().back().properties.value(QStringLiteral("task_from")),
              QStringLiteral("右键音频入口"));
}

// "功能介绍" runs the tour again although it was seen, with the singer library shown first.
TEST_F(WorkFlowsTest, FeatureTourFromTheHelpMenuWhateverTheSetting) {
    Bus()->SetSetting("app_setting", "beginner_guide_is_show_3", true);
    window->show();
    QDockWidget* singers = window->singer_dock();
    ASSERT_NE(singers, nullptr);
    // Hidden on purpose, so the check after the trigger proves that the tour brings the library
    // back.
    singers->hide();
    MenuAction(QStringLiteral("帮助"), QStringLiteral("功能介绍"))->trigger();
    EXPECT_TRUE(singers->isVisible());
    // The tour does not start within the trigger but when this timer fires, so no guide widget may
    // exist yet.
    ASSERT_TRUE(window->guide_timer()->isActive());
    EXPECT_EQ(window->findChild<BeginnerGuideWidget*>(), nullptr);
    // Stopping the timer and sending its timeout by hand starts the tour at once and keeps it from
    // being started a second time.
    window->guide_timer()->stop();
    QMetaObject::invokeMethod(window->guide_timer(), "timeout");

    auto* tour = window->findChild<BeginnerGuideWidget*>();
    ASSERT_NE(tour, nullptr);
    EXPECT_TRUE(tour->isVisible());
    EXPECT_EQ(tour->geometry(), window->rect());
    // The anchors are rectangles for the tour's steps in order; index 4 is not compared below.
    ASSERT_EQ(tour->anchor_list.size(), 6);
    EXPECT_EQ(tour->anchor_list.at(0), window->top_tool_bar()->GetPlayAreaRect());
    EXPECT_EQ(tour->anchor_list.at(1), window->top_tool_bar()->GetSongInfoRect());
    EXPECT_EQ(tour->anchor_list.at(2), singers->geometry());
    EXPECT_EQ(tour->anchor_list.at(3), window->centralWidget()->geometry());
    EXPECT_EQ(tour->anchor_list.at(5), window->top_tool_bar()->GetPlayButtonRect());
    ASSERT_NE(tour->current_bubble(), nullptr);
    // Steps count from 1, while the anchors count from 0.
    EXPECT_EQ(tour->current_bubble()->step(), 1);
    EXPECT_TRUE(tour->current_bubble()->isVisible());
    EXPECT_TRUE(Bus()->GetSettingBool("app_setting", "beginner_guide_is_show_3", false));
}

TEST_F(WorkFlowsTest, HelpPagesAndTheTaskAddressEntry) {
    PageRecorder pages;
    // Sends https addresses to the recorder, so no real browser opens.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &pages, "Open");
    const struct {
        const char* entry;
        QString address;
    } cases[] = {
        {"授权文档", QString::fromLatin1(kAuthorisationDocUrl)},
        {"使用教程", QString::fromLatin1(kWebsiteUrl) + QStringLiteral("#jiaocheng")},
        {"常见问题", QString::fromLatin1(kFaqUrl)},
    };
    for (const auto& c : cases) {
        // Emptied for each entry, so a size of 1 means that this entry opened exactly one page.
        pages.opened.clear();
        MenuAction(QStringLiteral("帮助"), QString::fromUtf8(c.entry))->trigger();
        ASSERT_EQ(pages.opened.size(), 1) << c.entry;
        EXPECT_EQ(pages.opened.front(), QUrl(c.address)) << c.entry;
    }
    // `pages` is local to this test, so the handler must be taken back before it is destroyed.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));

    // The task address: a confirm replaces it at once, a cancel leaves it.
    LogCenter::GetInstance()->SetTaskServiceAddress(QString());
    QAction* address = MenuAction(QStringLiteral("工具"), QStringLiteral("修改人声转换地址"));
    address->trigger();
    auto* dialog = window->findChild<OpEditDialog*>();
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QTextEdit*>()->setPlainText(QStringLiteral("http://127.0.0.1:9/"));
    dialog->cancel();
    EXPECT_TRUE(LogCenter::GetInstance()->TaskServiceAddress().isEmpty());
    // Removes the cancelled dialog if it is waiting for its deferred delete, before the entry
    // opens another.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    address->trigger();
    dialog = nullptr;
    for (OpEditDialog* d : window->findChildren<OpEditDialog*>()) {
        // Keeps the visible dialog, whatever its place among the children, since findChild could
        // return a closed one.
        dialog = d->isVisible() ? d : dialog;
    }
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QTextEdit*>()->setPlainText(QStringLiteral("http://127.0.0.1:9/"));
    dialog->confirm();
    EXPECT_EQ(LogCenter::GetInstance()->TaskServiceAddress(), QStringLiteral("http://127.0.0.1:9/"));
    // The window tests' tear-down does not name LogCenter among the singletons it destroys, so the
    // address is put back here for the tests that follow.
    LogCenter::GetInstance()->SetTaskServiceAddress(QString());

    // The network diagnosis opens its window on the main window, before anything starts.
    MenuAction(QStringLiteral("帮助"), QStringLiteral("网络诊断"))->trigger();
    auto* diagnosis = window->findChild<DiagnosisDialog*>();
    ASSERT_NE(diagnosis, nullptr);
    EXPECT_TRUE(diagnosis->isVisible());
    EXPECT_EQ(diagnosis->view(), DiagnosisDialog::kInitial);
    diagnosis->close();
}

}  // namespace
}  // namespace zerlin::test

#include "work_flows_test.moc"
