/*
 * Drives a real editing window and checks what it shows, stores and sends: docks, first-start
 * guides, opening a work, the staged shutdown, minimizing and key forwarding. The fixture makes a
 * new work current, a test arranges settings, singers or an account, and Build() then creates the
 * window from that state, so the arranging has to come first. Most actions arrive as
 * CreateModuleService signals or direct calls, and results are read from widgets, timers, signal
 * spies, stored settings and staged event names. Long timers are checked for their interval, then
 * stopped and their handler called directly. The shutdown fixture adds a spy on rendering requests
 * and plays the renderer's replies by hand.
 */
#include <gtest/gtest.h>

#include <QDockWidget>
#include <QLabel>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUndoCommand>

#include <memory>

#include "app/account/user_account.h"
#include "app/services/create_module_service.h"
#include "app/services/top_bar_module_service.h"
#include "audio/audio_bridge.h"
#include "audio/audio_control.h"
#include "audio/support/engine_fixture.h"
#include "center/sensor_center.h"
#include "center/user_work_center.h"
#include "document/document.h"
#include "models/model_provider.h"
#include "models/rendering/work_rendering_request_event.h"
#include "models/rendering/work_rendering_response_event.h"
#include "view/chat/chat_presenter.h"
#include "view/chat/chat_widget.h"
#include "view/guide/beginner_guide_widget.h"
#include "view/guide/mark_guide_widget.h"
#include "view/main/create_main_presenter.h"
#include "view/main/create_main_window.h"
#include "view/main/dock_tool_bar.h"
#include "view/main/top_tool_bar.h"
#include "view/main/window_fixture.h"
#include "view/material/material_lib_widget.h"
#include "view/piano/keyboard_piano.h"
#include "view/singer/item_singer_list_widget.h"
#include "view/singer/singer_list_widget.h"
#include "view/task/task_loading.h"
#include "view/track/track_area.h"
#include "view/widget/zl_loading.h"
#include "view/widget/zl_toast.h"
#include "works/bean/ai_singer.h"
#include "works/bean/singer_list.h"
#include "works/bean/work.h"

namespace zerlin::test {
namespace {

// A built editing window over a new work. Nothing is shown until a test asks.
class CreateMainWindowTest : public WindowTest {
protected:
    // The base fixture goes first, and the work becomes current before a test can call Build().
    // The work gets a tempo of 120 and a 4/4 beat, both at position 0.
    void SetUp() override {
        WindowTest::SetUp();
        work = std::make_shared<Work>();
        work->AddTempo(0, 120);
        work->AddBeat(0, 4, 4);
        UserWorkCenter::GetInstance()->SetCurrentWork(1, work);
    }
    // Takes the staged analytics events and keeps their names in order. Tests also call it and
    // drop the result, so that the next call reports what was staged after that point.
    static QStringList EventNames() {
        QStringList names;
        for (const SensorEvent& e : SensorCenter::GetInstance()->TakeStagedEvents()) {
            names << e.name;
        }
        return names;
    }

    // Holding the first work here keeps it alive after another one is opened, so its address
    // cannot be reused and a pointer comparison reliably tells the two apart.
    std::shared_ptr<Work> work;
};

// Checks the layout right after Build(), before anything is shown. isHidden() is used because it
// reads a widget's own flag, whereas isVisible() would be false for every dock of an unshown
// window.
TEST_F(CreateMainWindowTest, DocksStartInTheirPlacesWithTheirTitleBars) {
    Build();
    EXPECT_EQ(window->objectName(), QStringLiteral("create_main_window"));
    EXPECT_EQ(window->contextMenuPolicy(), Qt::NoContextMenu);
    EXPECT_EQ(window->dockOptions(), QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks);
    EXPECT_EQ(window->corner(Qt::BottomLeftCorner), Qt::LeftDockWidgetArea);
    EXPECT_EQ(window->corner(Qt::TopRightCorner), Qt::RightDockWidgetArea);

    QDockWidget* piano = window->piano_dock();
    ASSERT_NE(piano, nullptr);
    EXPECT_EQ(piano->objectName(), QStringLiteral("dock_piano"));
    EXPECT_EQ(window->dockWidgetArea(piano), Qt::BottomDockWidgetArea);
    EXPECT_FALSE(piano->isHidden());

    QDockWidget* history = window->undo_dock();
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(window->dockWidgetArea(history), Qt::RightDockWidgetArea);
    EXPECT_EQ(history->allowedAreas(), Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    EXPECT_TRUE(history->isHidden());
    auto* bar = qobject_cast<DockToolBar*>(history->titleBarWidget());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->title()->text(), QStringLiteral("历史记录"));

    // Logged out, and a catalogue without rap singers: neither panel is built.
    EXPECT_EQ(window->chat_dock(), nullptr);
    EXPECT_EQ(window->material_dock(), nullptr);
    // Looking the docks up by object name as well catches one that was created although its
    // accessor returns null.
    EXPECT_EQ(window->findChild<QDockWidget*>(QStringLiteral("dock_chat")), nullptr);
    EXPECT_EQ(window->findChild<QDockWidget*>(QStringLiteral("dock_material")), nullptr);

    ASSERT_NE(window->task_loading(), nullptr);
    EXPECT_TRUE(window->task_loading()->isHidden());
    window->resize(1600, 900);
    // Qt holds back the resize event of a hidden widget until it is shown, so the test sends one
    // itself to make the window place the loading indicator.
    QResizeEvent resize(window->size(), QSize());
    QCoreApplication::sendEvent(window.get(), &resize);
    // The indicator sits 90 px in from the last pixel column and row: in a 1600x900 window that is
    // (1509, 809).
    EXPECT_EQ(window->task_loading()->pos(), QPoint(window->width() - 1 - 90, window->height() - 1 - 90));
}

// The singer has to be in the catalogue before Build(), since the dock is expected as soon as
// building ends.
TEST_F(CreateMainWindowTest, ARapSingerBringsTheMaterialDockWhichFollowsTheTopBarButton) {
    auto singer = std::make_shared<AISinger>();
    singer->set_id(QStringLiteral("rapper"));
    singer->set_is_rap(true);
    SingerList::GetInstance()->Append(singer);
    // The spy is connected before Build() because the list is requested while the window is being
    // built.
    QSignalSpy asked(Bus(), &ModelProvider::SnReqMaterialData);
    Build();
    QDockWidget* material = window->material_dock();
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->objectName(), QStringLiteral("dock_material"));
    EXPECT_NE(qobject_cast<MaterialLibWidget*>(material->widget()), nullptr);
    ASSERT_EQ(asked.count(), 1) << "the list is asked for once, for every type";
    EXPECT_EQ(asked.at(0).at(0).toString(), QString());
    EXPECT_TRUE(material->isHidden());
    // A dock counts as visible only when its window is shown too, so the window is shown before
    // the signal is tried.
    window->show();
    emit CreateModuleService::GetInstance()->SnShowOrHideMaterialDock(true);
    EXPECT_TRUE(material->isVisible());
}

TEST_F(CreateMainWindowTest, AChatterBringsTheChatDockWhichGreetsOnFirstShowOnly) {
    ASSERT_TRUE(UserAccount::GetInstance()->ParseLoginJson(QStringLiteral(
        R"({"access_token": "a", "refresh_token": "r", "singers": [], "user": {"name": "Mei", "unionId": "u"},
            "chatters": [{"c1": {"name": "小泽", "image": ""}}]})")));
    // Does the welcome timer's work at once if it is pending, then returns the number of rows in
    // the chat list. The timer is stopped first so it cannot fire later and insert a second
    // welcome. With no timer pending the count is returned unchanged, which is how the later calls
    // show that no new greeting was scheduled.
    auto count_welcomes = [this] {
        auto* chat = qobject_cast<ChatWidget*>(window->chat_dock()->widget());
        if (chat->presenter()->welcome_timer()->isActive()) {
            chat->presenter()->welcome_timer()->stop();
            chat->presenter()->InsertWelcomeMessage();  // what the 300 ms timer does
        }
        return chat->list()->count();
    };
    Build();
    ASSERT_NE(window->chat_dock(), nullptr);
    EXPECT_EQ(window->chat_dock()->objectName(), QStringLiteral("dock_chat"));
    window->show();
    // Drops the events staged so far, so that click_chat can only come from the signal below.
    EventNames();
    emit CreateModuleService::GetInstance()->SnShowOrHideChatDock(true);
    EXPECT_TRUE(window->chat_dock()->isVisible());
    EXPECT_EQ(count_welcomes(), 1);
    // The default passed is true, so reading false shows that the setting was really stored. The
    // rebuilt window further down depends on this value.
    EXPECT_FALSE(Bus()->GetSettingBool("app_setting", "chat_first_show1", true));
    EXPECT_TRUE(EventNames().contains(QStringLiteral("click_chat")));

    emit CreateModuleService::GetInstance()->SnShowOrHideChatDock(false);
    EXPECT_FALSE(window->chat_dock()->isVisible());
    emit CreateModuleService::GetInstance()->SnShowOrHideChatDock(true);
    EXPECT_EQ(count_welcomes(), 1) << "shown again: no second welcome";

    // A later editing window of the same installation greets no more.
    Build();
    window->show();
    emit CreateModuleService::GetInstance()->SnShowOrHideChatDock(true);
    EXPECT_EQ(count_welcomes(), 0);
    // The window goes before the account is cleared, so no chat dock is alive when its account
    // data disappears.
    window.reset();
    UserAccount::GetInstance()->ClearAccount();
}

TEST_F(CreateMainWindowTest, SingerDockSitsLeftHiddenAndFollowsTheTopBarButton) {
    auto singer = std::make_shared<AISinger>();
    singer->set_id(QStringLiteral("dock-singer"));
    singer->set_name(QStringLiteral("Amy"));
    SingerList::GetInstance()->Append(singer);
    Build();
    QDockWidget* dock = window->singer_dock();
    ASSERT_NE(dock, nullptr);
    EXPECT_EQ(dock->objectName(), QStringLiteral("dock_singer"));
    EXPECT_EQ(dock->windowTitle(), QStringLiteral("歌手库"));
    EXPECT_EQ(window->dockWidgetArea(dock), Qt::LeftDockWidgetArea);
    EXPECT_TRUE(dock->isHidden());
    auto* singers = qobject_cast<SingerListWidget*>(dock->widget());
    ASSERT_NE(singers, nullptr);
    // Built and loaded: the catalogue's singer has its row.
    ASSERT_EQ(singers->RowCount(), 1);
    EXPECT_EQ(singers->RowAt(0)->singer()->id(), QStringLiteral("dock-singer"));

    window->show();
    // Connected after the window is shown, so the spy holds only what the two toggles cause. The
    // final check asks for at least one report, not for one per toggle.
    QSignalSpy shown(TopBarModuleService::GetInstance(), &TopBarModuleService::SingerDockShowOrHide);
    emit CreateModuleService::GetInstance()->SnShowOrHideSingerDock(true);
    EXPECT_TRUE(dock->isVisible());
    emit CreateModuleService::GetInstance()->SnShowOrHideSingerDock(false);
    EXPECT_TRUE(dock->isHidden());
    EXPECT_FALSE(shown.isEmpty());
}

// With no stored geometry the window maximizes and arms the beginner tour, and the mark guide
// stays off so that the two never compete.
TEST_F(CreateMainWindowTest, FirstStartMaximizesAndRunsTheBeginnerTourOnce) {
    Build();
    EventNames();
    window->ShowCreateWindow();
    EXPECT_TRUE(window->windowState() & Qt::WindowMaximized);
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(window->guide_timer()->isActive());
    EXPECT_EQ(window->guide_timer()->interval(), 250);
    EXPECT_TRUE(window->guide_timer()->isSingleShot());
    EXPECT_FALSE(window->mark_guide_timer()->isActive());
    // Comparing the whole list checks the order of the events and also that nothing else was
    // staged.
    EXPECT_EQ(EventNames(), QStringList({QStringLiteral("start_create"), QStringLiteral("go_to_main_page")}));

    // Stopping the timer before calling its handler avoids the 250 ms wait and a second run of the
    // tour.
    window->guide_timer()->stop();
    window->StartBeginnerGuide();
    auto* tour = window->findChild<BeginnerGuideWidget*>();
    ASSERT_NE(tour, nullptr);
    EXPECT_EQ(tour->anchor_list.size(), 6);
    // Of the six anchors, the one at index 4 is the piano dock, in window coordinates. The tour
    // covers the whole window, so both use the same origin.
    EXPECT_EQ(tour->anchor_list.at(4), window->piano_dock()->geometry());
    EXPECT_EQ(tour->size(), window->size());
    // Read with a default of false, so true proves the tour was recorded as seen. This is the
    // setting that sends later starts to the mark guide.
    EXPECT_TRUE(Bus()->GetSettingBool("app_setting", "beginner_guide_is_show_3", false));
}

// A restored window gave the piano roll two thirds of its height, three quarters of what lay
// below the bars, and the arrangement a strip.
TEST_F(CreateMainWindowTest, PianoDockLeavesTheArrangementRoomInARestoredWindow) {
    // Each expected height is the smallest of two limits with a lower bound. At 1400 two thirds of
    // the window decides: 1400 / 3 * 2 = 932 in integers. At 1000 and 800 the dock stops where 320
    // px remain above it: 1000 - 73 - 320 = 607 and 800 - 73 - 320 = 407. At 600 that would leave
    // just 207, so the dock takes half of the space below the bars: 527 / 2 = 263.
    const struct {
        int height;
        int bars;
        int dock;
    } cases[] = {{1400, 73, 932}, {1000, 73, 607}, {800, 73, 407}, {600, 73, 263}};
    for (const auto& c : cases) {
        EXPECT_EQ(CreateMainWindow::PianoDockHeight(c.height, c.bars), c.dock) << c.height;
    }
    // A stored geometry 800 px high: restored as it was, the arrangement keeps its room, no guide.
    StoreGeometry(1200, 800);
    Build();
    window->ShowCreateWindow();
    EXPECT_FALSE(window->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(window->height(), 800);
    // One turn of the event loop lets pending layout work finish before heights are read.
    QTest::qWait(0);
    // Integer division makes the limit 266 * 2 = 532 px. The arrangement check below tolerates up
    // to 6 px less than its minimum.
    EXPECT_LE(window->piano_dock()->height(), 800 / 3 * 2);
    EXPECT_GE(window->centralWidget()->height(), CreateMainWindow::kMinArrangementHeight - 6);
    EXPECT_FALSE(window->guide_timer()->isActive());
    EXPECT_FALSE(window->mark_guide_timer()->isActive());
}

// The window could not be made narrower than 1281 px, wider than a 1280-wide screen.
TEST_F(CreateMainWindowTest, FitsA1280WideScreenAndNarrowsTo1024) {
    StoreGeometry(1280, 800);
    Build();
    window->ShowCreateWindow();
    QTest::qWait(0);
    // Both values are checked because an explicit minimum width overrides the layout's hint, so
    // either one could keep the window too wide.
    EXPECT_LE(window->minimumSizeHint().width(), 1024);
    EXPECT_LE(window->minimumWidth(), 1024);
    EXPECT_EQ(window->size(), QSize(1280, 800));
    // resize() is bounded by the minimum size, so ending at exactly 1024 shows that nothing in the
    // window holds it wider.
    window->resize(1024, 700);
    QTest::qWait(0);
    EXPECT_EQ(window->width(), 1024);
}

TEST_F(CreateMainWindowTest, TourAlreadySeenShowsTheMarkGuideOnce) {
    // Stored before the window is shown, because showing it decides which of the two guides to
    // arm.
    Bus()->SetSetting("app_setting", "beginner_guide_is_show_3", true);
    Build();
    window->ShowCreateWindow();
    EXPECT_FALSE(window->guide_timer()->isActive());
    ASSERT_TRUE(window->mark_guide_timer()->isActive());
    EXPECT_EQ(window->mark_guide_timer()->interval(), 100);
    window->mark_guide_timer()->stop();
    window->StartMarkGuide();
    auto* guide = window->findChild<MarkGuideWidget*>();
    ASSERT_NE(guide, nullptr);
    EXPECT_EQ(guide->anchor(), window->track_area()->GetControlAreaBtnRect());
    // Two empty rectangles would also compare equal, so the anchor must be shown to cover a real
    // area.
    EXPECT_FALSE(guide->anchor().isEmpty());
    EXPECT_TRUE(Bus()->GetSettingBool("app_setting", "mark_track_is_show", false));

    // The next first-start path finds it seen.
    TestWindow second(*CurrentDocument());
    // The second window works on the same document while the first stays open. Nothing has been
    // closed, so it again takes the first-start path, and only the stored mark_track_is_show
    // setting keeps its guide away.
    second.InitView();
    second.ShowCreateWindow();
    EXPECT_FALSE(second.mark_guide_timer()->isActive());
}

// The window appears during the signal itself, but the work is opened afterwards through the event
// loop, so the work and the title are each waited for.
TEST_F(CreateMainWindowTest, OpenRequestShowsTheWindowAndOpensTheWork) {
    Build();
    ASSERT_FALSE(window->isVisible());
    emit CreateModuleService::GetInstance()->SnOpenProjectByCreateService(UserWorkCenter::kOpenNewWork, -1, QString());
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return UserWorkCenter::GetInstance()->GetCurrentWork() != work; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->windowTitle() == QStringLiteral("Harbelle·Zerlin - 未命名工程"); },
                                5000));
    // Opening a work must leave it unchanged, otherwise closing it straight away would count as
    // losing edits.
    EXPECT_FALSE(window->presenter()->IsWorkChanged());

    // An undo step marks the work changed; undoing back to the opened state clears it.
    CurrentDocument()->Execute(new QUndoCommand(QStringLiteral("edit")));
    EXPECT_TRUE(window->presenter()->IsWorkChanged());
    // A plain QUndoCommand alters nothing in the work, so the changed state here follows the
    // position in the undo history alone.
    CurrentDocument()->Undo();
    EXPECT_FALSE(window->presenter()->IsWorkChanged());

    // A failed open says why, with the error icon (type 0 is the success tick), and leaves the work open.
    const auto open = UserWorkCenter::GetInstance()->GetCurrentWork();
    emit CreateModuleService::GetInstance()->SnOpenProjectByCreateService(
        UserWorkCenter::kOpenProjectFile, -1, user_->Path(QStringLiteral("missing.zrlp3")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->toasts.empty(); }, 5000));
    // Each recorded toast is a pair of message and icon type.
    EXPECT_EQ(window->toasts.front().second, 3);
    EXPECT_FALSE(window->toasts.front().first.isEmpty());
    EXPECT_EQ(UserWorkCenter::GetInstance()->GetCurrentWork(), open);
}

// The shutdown: analytics exit, then release request 5, and only the release reply ends it.
class ShutdownTest : public CreateMainWindowTest {
protected:
    // Starts each test with a shown window. The tour timer is stopped so the tour cannot open
    // while a test runs the event loop, and the spy comes last so that requests sent while
    // building or showing are not counted.
    void SetUp() override {
        CreateMainWindowTest::SetUp();
        Build();
        window->ShowCreateWindow();
        window->guide_timer()->stop();
        requests = std::make_unique<QSignalSpy>(Bus(), &ModelProvider::SnReqRenderingByWorkRendering);
    }
    // The spy is dropped before the base fixture is taken down, as it is connected to the bus that
    // fixture provides.
    void TearDown() override {
        requests.reset();
        CreateMainWindowTest::TearDown();
    }
    // Other request types travel on the same signal, so each recorded event is unpacked and only
    // releases add 1 to the count.
    int ReleaseRequests() const {
        int n = 0;
        for (const QList<QVariant>& args : *requests) {
            n += args.at(0).value<WorkRenderingRequestEvent>().type() == WorkRenderingRequestEvent::kRelease;
        }
        return n;
    }
    // Stands in for the renderer by emitting its response signal. Tests check the effect on the
    // very next line, so the window has to handle it within the emit.
    static void Reply(int type) {
        emit ModelProvider::GetInstance()->SnRepRenderingByWorkRendering(WorkRenderingResponseEvent(type));
    }

    // Held by pointer so that it can be connected late in SetUp() and dropped early in TearDown().
    std::unique_ptr<QSignalSpy> requests;
};

TEST_F(ShutdownTest, ClosingReleasesInOrderAndEndsOnlyOnTheReleaseReply) {
    // A step of history kept as saved, so closing asks nothing: the release clears it.
    CurrentDocument()->Execute(new QUndoCommand(QStringLiteral("edit")));
    CurrentDocument()->SetClean();
    ASSERT_EQ(CurrentDocument()->count(), 1);
    QSignalSpy paused(AudioControl::GetInstance(), &AudioControl::ForcePause);
    EventNames();
    // close() returns false because the window refuses the close event and stays up while the
    // shutdown runs.
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->is_shutting_down());
    EXPECT_TRUE(ZLLoading::GetInstance()->isVisible());
    // The analytics answer from the event loop, never inside the call.
    EXPECT_EQ(ReleaseRequests(), 0);

    ASSERT_TRUE(QTest::qWaitFor([&] { return ReleaseRequests() == 1; }, 2000));
    EXPECT_EQ(EventNames(), QStringList({QStringLiteral("exit_create"), QStringLiteral("exit_studio")}));
    // The undo history is already empty when the release request goes out, not only after the
    // reply.
    EXPECT_EQ(CurrentDocument()->count(), 0);
    EXPECT_EQ(paused.count(), 1);
    // The marker default would come back if nothing had been stored, so any other value shows that
    // the geometry was saved by this point.
    EXPECT_NE(Bus()->GetSettingByteArray("preferences", "preferences_geometry_1_2_1_4", "empty"), "empty");
    EXPECT_EQ(window->shutdown_timer()->interval(), 10000);
    EXPECT_TRUE(window->shutdown_timer()->isActive());

    // A second close meanwhile starts nothing.
    EXPECT_FALSE(window->close());
    // Runs the event loop briefly, so that a second analytics answer, if one had been started,
    // would have time to send another release.
    QTest::qWait(20);
    EXPECT_EQ(ReleaseRequests(), 1);

    // These replies arrive on the same signal as the release reply, so the window has to tell them
    // apart by type and keep waiting.
    for (int type : {WorkRenderingResponseEvent::kHandled, WorkRenderingResponseEvent::kSingingIdle}) {
        Reply(type);
    }
    EXPECT_EQ(window->exits, 0);
    EXPECT_TRUE(ZLLoading::GetInstance()->isVisible());

    Reply(WorkRenderingResponseEvent::kReleased);
    EXPECT_EQ(window->exits, 1);
    EXPECT_FALSE(ZLLoading::GetInstance()->isVisible());
    EXPECT_FALSE(window->shutdown_timer()->isActive());
    // A repeated release reply must not exit a second time.
    Reply(WorkRenderingResponseEvent::kReleased);
    EXPECT_EQ(window->exits, 1);
}

// The singer library was hidden after a restart although it was open: its state was never
// stored. The close stores it, and the next window restores it.
TEST_F(ShutdownTest, TheSingerDockComesBackAsItWasLeft) {
    // Both states are tried, so a dock that is always shown or always hidden fails one pass. The
    // first pass uses the window from SetUp(), the second builds its own.
    for (const bool open : {true, false}) {
        SCOPED_TRACE(open);
        if (!open) {
            Build();
            window->ShowCreateWindow();
        }
        window->singer_dock()->setVisible(open);
        window->close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return ReleaseRequests() >= 1; }, 2000));
        // Clears the recorded requests so that the wait in the next pass cannot be satisfied by
        // this pass's release.
        requests->clear();
        // The default is the opposite of the expected value, so a setting that was never written
        // fails in both passes.
        EXPECT_EQ(Bus()->GetSettingBool("preferences", "singer_list_visibility", !open), open);
        // Ends this shutdown before the next window is built and reads the stored state.
        Reply(WorkRenderingResponseEvent::kReleased);

        Build();
        window->ShowCreateWindow();
        EXPECT_EQ(window->singer_dock()->isVisible(), open);
    }
}

// Used to wait for ever when the analytics or the release never answered.
TEST_F(ShutdownTest, BoundedWaitsGoOnWithoutAnswersAndReleaseOnce) {
    // The event loop is not run after this call, which keeps the analytics answer pending for the
    // next step.
    window->close();
    // The analytics have not answered yet: the wait runs out.
    window->SlShutdownWaitExpired();
    // The first expiry stops waiting for the analytics and moves on to the release, without
    // exiting yet.
    EXPECT_EQ(ReleaseRequests(), 1);
    // Their late answer must not send a second release.
    QTest::qWait(20);
    EXPECT_EQ(ReleaseRequests(), 1);
    EXPECT_EQ(window->exits, 0);

    // The second expiry falls in the wait for the release reply, so it ends the shutdown. After
    // that a late reply, another expiry and another close must all change nothing: one exit and
    // one release remain.
    window->SlShutdownWaitExpired();
    EXPECT_EQ(window->exits, 1);
    Reply(WorkRenderingResponseEvent::kReleased);
    window->SlShutdownWaitExpired();
    window->close();
    QTest::qWait(20);
    EXPECT_EQ(window->exits, 1);
    EXPECT_EQ(ReleaseRequests(), 1);
}

TEST_F(CreateMainWindowTest, MinimizingTimesTheEditingPeriodOut) {
    Build();
    window->ShowCreateWindow();
    window->guide_timer()->stop();
    // Clears the events of the start, so the empty list at the end speaks only for minimizing and
    // coming back.
    EventNames();
    window->setWindowState(Qt::WindowMinimized);
    // Minimizing only starts a 30 s countdown. Coming back before it runs out cancels it, and no
    // event is staged.
    ASSERT_TRUE(window->background_timer()->isActive());
    EXPECT_EQ(window->background_timer()->interval(), 30000);
    window->setWindowState(Qt::WindowMaximized);
    EXPECT_FALSE(window->background_timer()->isActive());
    // Back within 30 s: the same editing period goes on.
    EXPECT_TRUE(EventNames().isEmpty());
}

// The keys are sent to the window, not to the keyboard, so a note can only come from the window
// passing them on. While the keyboard is hidden the same press plays nothing.
TEST_F(CreateMainWindowTest, KeysPressedInTheWindowAlsoPlayTheVisibleKeyboard) {
    Build();
    window->show();
    QSignalSpy notes(window->keyboard_piano(), &KeyboardPiano::NoteOn);
    QTest::keyPress(window.get(), Qt::Key_A);
    QTest::keyRelease(window.get(), Qt::Key_A);
    EXPECT_EQ(notes.count(), 0);
    window->keyboard_piano()->show();
    QTest::keyPress(window.get(), Qt::Key_A);
    QTest::keyRelease(window.get(), Qt::Key_A);
    // A press and release pair gives exactly one NoteOn, so the release must not start a note and
    // the press must not be passed on twice.
    EXPECT_EQ(notes.count(), 1);
}

}  // namespace
}  // namespace zerlin::test
