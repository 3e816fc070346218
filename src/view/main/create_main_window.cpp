/*
 * Builds the editing window around a document and carries it from its first showing to the end of
 * the process. The constructor makes the presenter and the timers, InitView the arrangement, bars
 * and docks, and InitData starts the loads whose answers return through the presenter as view
 * calls. InitView has to come before the window is shown, because restoring the layout sizes the
 * piano dock. A close event is refused each time and starts a staged shutdown instead: analytics
 * exit, then rendering release, then leaving the event loop. One timer bounds both waits, and
 * shutdown_step_ decides which answers still count.
 */
#include "view/main/create_main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDockWidget>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include <algorithm>

#include "app/account/user_account.h"
#include "app/app_lifecycle.h"
#include "app/services/create_module_service.h"
#include "app/services/home_module_service.h"
#include "app/services/top_bar_module_service.h"
#include "audio/audio_bridge.h"
#include "audio/audio_control.h"
#include "audio/background_rendering.h"
#include "center/sensor_center.h"
#include "common/log_line.h"
#include "document/document.h"
#include "models/model_provider.h"
#include "models/rendering/work_rendering_request_event.h"
#include "models/rendering/work_rendering_response_event.h"
#include "util/pinyin/pinyin_preload.h"
#include "view/chat/chat_widget.h"
#include "view/guide/beginner_guide_widget.h"
#include "view/guide/mark_guide_widget.h"
#include "view/main/create_main_presenter.h"
#include "view/main/dock_tool_bar.h"
#include "view/main/rendering_status_widget.h"
#include "view/main/top_tool_bar.h"
#include "view/material/material_lib_widget.h"
#include "view/piano/keyboard_piano.h"
#include "view/piano/piano_area.h"
#include "view/piano/piano_tool_bar.h"
#include "view/singer/singer_list_widget.h"
#include "view/task/task_loading.h"
#include "view/theme/palette.h"
#include "view/track/track_area.h"
#include "view/undo/undo_widget.h"
#include "view/widget/screen_util.h"
#include "view/widget/zl_toast.h"
#include "works/bean/singer_list.h"
#include "works/bean/work.h"

namespace zerlin {
namespace {

constexpr char kCreateMainWindowCategory[] = "LOG_CAT_CREATE";
constexpr int kErrorToast = 3;  // the toast's error icon
// Default for the settings read, which tells a missing entry from a stored geometry.
const QByteArray kNoGeometry = QByteArrayLiteral("empty");

ModelProvider* Bus() { return ModelProvider::GetInstance(); }

// A dock without a parent (adding it to the window adopts it) holding the `Content` that `make`
// creates in it, which `init` prepares before it becomes the dock's widget.
template <typename Content, typename Init, typename Make>
QDockWidget* MakeDock(const QString& title, const char* object_name, Content** content, Init init, Make make) {
    auto* dock = new QDockWidget(nullptr);
    dock->setWindowTitle(title);
    *content = make(dock);
    // The caller's pointer is already set at this point, so a member such as piano_area_ is valid
    // for whatever the initialisation triggers.
    init(*content);
    dock->setWidget(*content);
    dock->setObjectName(QLatin1String(object_name));
    return dock;
}

// For content that needs nothing but a parent. The dock is that parent, so the content is deleted
// with it.
template <typename Content, typename Init>
QDockWidget* MakeDock(const QString& title, const char* object_name, Content** content, Init init) {
    return MakeDock(title, object_name, content, init, [](QWidget* dock) { return new Content(dock); });
}

template <typename View>
void InitPanel(View* view) {
    view->InitView();
    view->InitData();
}

// A panel that builds its views and wires them before the usual two steps.
template <typename View>
void InitWiredPanel(View* view) {
    view->InitViews();
    view->InitConnections();
    InitPanel(view);
}

}  // namespace

// The window and its presenter work on the caller's document, which has to outlive both.
CreateMainWindow::CreateMainWindow(Document& document, QWidget* parent) : QMainWindow(parent), document_(document) {
    setAcceptDrops(true);
    setObjectName(QStringLiteral("create_main_window"));
    // Runs while the window is minimised. If it expires, the editing period is reported as ended,
    // with a length that includes the minimised time; changeEvent starts and stops it.
    background_timer_ = new QTimer(this);
    background_timer_->setSingleShot(true);
    background_timer_->setInterval(kBackgroundPeriodMs);
    connect(background_timer_, &QTimer::timeout, this,
            [this] { SensorCenter::GetInstance()->TrackExitCreate(SecondsSinceCreateStart(), true); });
    ScreenUtil::GetInstance()->SetMainWidget(this);
    presenter_ = std::make_unique<CreateMainPresenter>(this, document_);
    // Only connects. The loads wait for InitData, when the views they fill can already be there.
    presenter_->InitSn();
    setContextMenuPolicy(Qt::NoContextMenu);
    connect(HomeModuleService::GetInstance(), &HomeModuleService::SnOpenProgramWorkPath, this,
            &CreateMainWindow::SlOpenProgramWorkPath);
    connect(AudioControl::GetInstance(), &AudioControl::AudioDeviceChanged, this, [this] {
        ShowToast(tr("检测到音频设备发生变化，如有需求可以在偏好设置中进行调整"), ZLToast::kInfo);
    });
    connect(AudioControl::GetInstance(), &AudioControl::OutputDeviceFailed, this,
            [this](const QString& requested, const QString& in_use) {
                // An empty `in_use` means that no other device took over, so the text names only
                // the one that failed.
                ShowToast(in_use.isEmpty()
                              ? tr("无法打开音频设备“%1”，当前没有可用的输出设备").arg(requested)
                              : tr("无法打开音频设备“%1”，已改用“%2”").arg(requested, AudioControl::DeviceLabel(in_use)),
                          1);
            });

    guide_timer_ = new QTimer(this);
    guide_timer_->setSingleShot(true);
    guide_timer_->setInterval(kBeginnerGuideDelayMs);
    connect(guide_timer_, &QTimer::timeout, this, &CreateMainWindow::StartBeginnerGuide);
    mark_guide_timer_ = new QTimer(this);
    mark_guide_timer_->setSingleShot(true);
    mark_guide_timer_->setInterval(kMarkGuideDelayMs);
    connect(mark_guide_timer_, &QTimer::timeout, this, &CreateMainWindow::StartMarkGuide);
    // Serves both waits of the shutdown: each stage restarts it, and its handler looks at
    // shutdown_step_ to see which wait ran out.
    shutdown_timer_ = new QTimer(this);
    shutdown_timer_->setSingleShot(true);
    shutdown_timer_->setInterval(kShutdownWaitMs);
    connect(shutdown_timer_, &QTimer::timeout, this, &CreateMainWindow::SlShutdownWaitExpired);
    // The open work is sung in the background from now on.
    BackgroundRendering::GetInstance()->SetActive(true);
}

CreateMainWindow::~CreateMainWindow() {
    // Asked first, so that a window destroyed late in the exit does not call on a singleton that
    // is already gone.
    if (Singleton<BackgroundRendering>::HasInstance()) {
        BackgroundRendering::GetInstance()->SetActive(false);
    }
    // Before the children go: the presenter must not call into a half-destroyed window.
    presenter_.reset();
    ZL_LOG_DEBUG(kCreateMainWindowCategory) << "exit create main windows";
}

// ==== Building the window

void CreateMainWindow::InitView() {
    // First, so the decoder libraries load and the keys decode while the window is being built:
    // keys clicked in the piano roll should sound at once, not after their first decode.
    AudioBridge::WarmPianoSamples();
    // Lyrics typed in the piano roll need the pinyin dictionary, which the home page does not load.
    WarmPinyinDictionary();
    setStyleSheet(QStringLiteral("QMainWindow::separator{background:" THEME_BASE ";width:1px;height:1px;}"));
    track_area_ = new TrackArea(document_, this);
    track_area_->InitView();
    track_area_->InitData();
    setCentralWidget(track_area_);
    InitToolBar();
    InitDocks();
    InitKeyboard();
    InitMenuBar();
    // Raised above the widgets built so far, then hidden until something is loading; resizeEvent
    // keeps it near the bottom right corner.
    task_loading_ = new TaskLoading(this);
    task_loading_->raise();
    task_loading_->hide();
}

void CreateMainWindow::InitData() {
    // The works list and the template works feed the recent and example menus.
    presenter_->InitData();
}

void CreateMainWindow::InitToolBar() {
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("top_bar"));
    bar->setFixedHeight(53);
    bar->setWindowTitle(tr("控制栏"));
    bar->setStyleSheet(QStringLiteral("background-color:" THEME_PANEL_SIDE ";border-bottom:5px solid " THEME_BASE ";"));
    bar->setMovable(false);
    bar->setFloatable(false);
    addToolBar(Qt::TopToolBarArea, bar);
    // Needs no parent here: addWidget() below hands it to the tool bar, which owns it from then
    // on.
    top_tool_bar_ = new TopToolBar(document_, nullptr);
    top_tool_bar_->InitView();
    top_tool_bar_->InitData();
    bar->addWidget(top_tool_bar_);

    auto* status = new QStatusBar(this);
    status->setFixedHeight(RenderingStatusWidget::kHeight);
    status->setSizeGripEnabled(false);
    status->setStyleSheet(QStringLiteral("QStatusBar{background-color:" THEME_BASE ";border:none;}"));
    // The stretch of 1 lets the rendering status take the free width of the bar.
    status->addPermanentWidget(new RenderingStatusWidget(status), 1);
    setStatusBar(status);
}

void CreateMainWindow::InitDocks() {
    // Gives the corners to the side docks, so they run the full height and the piano dock lies
    // between them.
    setCorner(Qt::TopLeftCorner, Qt::LeftDockWidgetArea);
    setCorner(Qt::BottomLeftCorner, Qt::LeftDockWidgetArea);
    setCorner(Qt::TopRightCorner, Qt::RightDockWidgetArea);
    setCorner(Qt::BottomRightCorner, Qt::RightDockWidgetArea);
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks);

    piano_dock_ = MakeDock(tr("钢琴卷帘"), "dock_piano", &piano_area_, InitWiredPanel<PianoArea>,
                           [this](QWidget* dock) { return new PianoArea(document_, dock); });
    addDockWidget(Qt::BottomDockWidgetArea, piano_dock_);
    // Kept above or below the arrangement, because BarsHeight and PianoDockHeight treat the two as
    // stacked and sharing the window's height.
    piano_dock_->setAllowedAreas(Qt::TopDockWidgetArea | Qt::BottomDockWidgetArea);
    piano_dock_->setTitleBarWidget(piano_area_->GetToolBar());

    // Only receives the pointer that MakeDock writes back; the dock owns the widget.
    SingerListWidget* singers = nullptr;
    singer_dock_ = MakeDock(tr("歌手库"), "dock_singer", &singers, InitPanel<SingerListWidget>);
    addDockWidget(Qt::LeftDockWidgetArea, singer_dock_);
    // Hides the dock before its visibility is connected, so this first hide is not reported to the
    // top bar as a change.
    SetDockToolBar(singer_dock_);
    FollowDockSwitch(singer_dock_, &TopBarModuleService::SingerDockShowOrHide,
                     &CreateModuleService::SnShowOrHideSingerDock);

    UndoWidget* history = nullptr;
    undo_dock_ = MakeDock(tr("历史记录"), "dock_undo_list", &history, InitWiredPanel<UndoWidget>,
                          [this](QWidget* dock) { return new UndoWidget(document_, dock); });
    addDockWidget(Qt::RightDockWidgetArea, undo_dock_, Qt::Horizontal);
    SetDockToolBar(undo_dock_);

    // Decided once, while the window is being built: with no chatters at that moment there is
    // neither a dock nor a connection for its switch.
    if (!UserAccount::GetInstance()->GetChatters().isEmpty()) {
        ChatWidget* chat = nullptr;
        chat_dock_ = MakeDock(tr("聊天"), "dock_chat", &chat, InitPanel<ChatWidget>);
        addDockWidget(Qt::RightDockWidgetArea, chat_dock_, Qt::Horizontal);
        SetDockToolBar(chat_dock_);
        connect(chat_dock_, &QDockWidget::visibilityChanged, TopBarModuleService::GetInstance(),
                &TopBarModuleService::ChatDockShowOrHide);
        connect(CreateModuleService::GetInstance(), &CreateModuleService::SnShowOrHideChatDock, this,
                &CreateMainWindow::ShowChatDock);
    }

    if (SingerList::GetInstance()->HasRapSinger()) {
        MaterialLibWidget* material = nullptr;
        material_dock_ = MakeDock(tr("素材库"), "dock_material", &material, InitPanel<MaterialLibWidget>);
        addDockWidget(Qt::RightDockWidgetArea, material_dock_, Qt::Horizontal);
        // An empty widget in place of the title bar leaves the dock without title, buttons or drag
        // handle, so it is opened and closed through the switch connected below.
        material_dock_->setTitleBarWidget(new QWidget(material_dock_));
        material_dock_->hide();
        FollowDockSwitch(material_dock_, &TopBarModuleService::MaterialDockShowOrHide,
                         &CreateModuleService::SnShowOrHideMaterialDock);
    }
}

// Ties a dock to the top bar in both directions: `shown` is told of each visibility change, and
// `asked` shows or hides the dock. Asking for the state it already has changes nothing, so the two
// do not set each other off in a loop.
void CreateMainWindow::FollowDockSwitch(QDockWidget* dock, void (TopBarModuleService::*shown)(bool),
                                        void (CreateModuleService::*asked)(bool)) {
    connect(dock, &QDockWidget::visibilityChanged, TopBarModuleService::GetInstance(), shown);
    connect(CreateModuleService::GetInstance(), asked, dock, &QDockWidget::setVisible);
}

// Gives a side dock its own title bar and limits it to the left and right, away from the piano
// dock's areas. The dock ends up hidden; a switch or the restored setting shows it later.
void CreateMainWindow::SetDockToolBar(QDockWidget* dock) {
    dock->setStyleSheet(QStringLiteral("border:none;"));
    auto* bar = new DockToolBar(dock);
    bar->BindDock(dock);
    dock->setTitleBarWidget(bar);
    dock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    dock->hide();
}

void CreateMainWindow::InitKeyboard() {
    keyboard_piano_ = new KeyboardPiano(this);
    // Keys go out on AudioControl's MidiInput signal, true for down and false for up, so its
    // listeners need no separate path for this keyboard.
    connect(keyboard_piano_, &KeyboardPiano::NoteOn, this,
            [](int key) { emit AudioControl::GetInstance()->MidiInput(key, true); });
    connect(keyboard_piano_, &KeyboardPiano::NoteOff, this,
            [](int key) { emit AudioControl::GetInstance()->MidiInput(key, false); });
    connect(keyboard_piano_, &KeyboardPiano::KeyboardHide, this, [this] {
        if (keyboard_action_ != nullptr) {
            // Emitted by hand so that the action's handlers run as if the user had switched the
            // keyboard off. This alone does not alter the action's checked state.
            emit keyboard_action_->triggered(false);
        }
    });
}

// ==== View operations

void CreateMainWindow::ShowToast(QString text, int type) { ZLToast::GetInstance()->ShowToast(type, text); }

void CreateMainWindow::ShowCreateWindow() {
    RestoreWindowState();
    // Counting starts once the window is up; the exit reports measure from this time.
    create_start_time_ = QDateTime::currentDateTime();
    SensorCenter::GetInstance()->TrackStartCreate(false, false);
    SensorCenter::GetInstance()->TrackGoToMainPage(QString());
}

// The work passed in is not used: the title is built from the document's current work.
void CreateMainWindow::OpenWorkSuccess(std::shared_ptr<Work> /*work*/) {
    HideLoading();
    // Brings in the new file name even if the unsaved flag does not change below, in which case
    // ShowUnsavedChanges returns early. If an old asterisk is still shown, the SetWorkChanged call
    // at the end removes it.
    UpdateWindowTitle();
    AudioBridge::GetInstance()->PrepareWork();
    // Comes last, so that the state left by the steps above is the one marked as saved.
    presenter_->SetWorkChanged(false);
}

void CreateMainWindow::OpenWorkFail(QString text) {
    HideLoading();
    ShowToast(text, kErrorToast);  // type 0 would show the success tick
}

void CreateMainWindow::MaxPianoArea() {
    // A floating dock is outside the window's layout, where resizeDocks has no effect on it, so it
    // is maximized as a window of its own.
    if (piano_dock_->isFloating()) {
        piano_dock_->showMaximized();
    } else {
        // Asks for far more than a window offers; Qt cuts the request down to what the minimum
        // sizes of the other widgets leave.
        resizeDocks({piano_dock_}, {32767}, Qt::Vertical);
    }
}

void CreateMainWindow::UpdateWindowTitle() {
    const auto work = document_.work();
    const QString path = work ? work->project_file_path() : QString();
    // A project at /music/song.abc is shown as "song.abc", with an asterisk after it while there
    // are unsaved changes.
    const QString name = path.isEmpty() ? tr("未命名工程") : QFileInfo(path).fileName();
    setWindowTitle(QStringLiteral("Harbelle·Zerlin - ") + name + (unsaved_ ? QStringLiteral("*") : QString()));
}

void CreateMainWindow::ShowUnsavedChanges(bool unsaved) {
    // The presenter may report the same state several times, for instance for each edit outside
    // the stack, so the title is rewritten only when the state flips.
    if (unsaved == unsaved_) {
        return;
    }
    unsaved_ = unsaved;
    UpdateWindowTitle();
}

// ==== Geometry and guides

int CreateMainWindow::BarsHeight() const {
    // Once laid out, whatever the arrangement and the piano dock do not share: bars and separators.
    const QWidget* central = centralWidget();
    // A window 1000 high with an arrangement of 400 and a piano dock of 500 gives 100.
    if (central != nullptr && piano_dock_ != nullptr && piano_dock_->isVisible() && central->height() > 0) {
        return height() - central->height() - piano_dock_->height();
    }
    // Before the layout exists, real heights mean nothing, so this estimates from the size hints
    // of the menu bar and the top tool bar.
    return menuBar()->sizeHint().height() + (top_tool_bar_ != nullptr ? top_tool_bar_->sizeHint().height() : 0);
}

// The piano dock gets what the arrangement's minimum leaves, but no more than two thirds of the
// window and no less than half the space below the bars. For a window of 1000 and bars of 100, 900
// remain, so the result lies between 450 and 666. The half wins over the other limits, even if the
// arrangement then falls short of its minimum.
int CreateMainWindow::PianoDockHeight(int window_height, int bars_height) {
    const int below_bars = window_height - bars_height;
    return std::max(below_bars / 2, std::min(window_height / 3 * 2, below_bars - kMinArrangementHeight));
}

void CreateMainWindow::RestoreWindowState() {
    const QByteArray geometry =
        Bus()->GetSettingByteArray("preferences", "preferences_geometry_1_2_1_4", kNoGeometry);
    if (geometry != kNoGeometry) {
        restoreGeometry(geometry);
        show();
        // Done after show(), when the heights come from the restored window. The stored geometry
        // covers the window itself and not its docks, so the piano's share is worked out afresh.
        resizeDocks({piano_dock_}, {PianoDockHeight(height(), BarsHeight())}, Qt::Vertical);
        if (singer_dock_ != nullptr) {
            singer_dock_->setVisible(Bus()->GetSettingBool("preferences", "singer_list_visibility", false));
        }
        return;
    }
    showMaximized();
    resizeDocks({piano_dock_}, {PianoDockHeight(height(), BarsHeight())}, Qt::Vertical);
    // Reached only without a stored geometry, so a start that restores one brings up no guide. The
    // mark guide has its turn only when the beginner guide has been shown before.
    if (!Bus()->GetSettingBool("app_setting", "beginner_guide_is_show_3", false)) {
        ShowBeginnerGuide();
    } else {
        CheckMarkGuide();
    }
}

// One of the guide's anchors is the singer dock, so it is opened first. The timer then leaves the
// layout time to place it before the rectangles are read.
void CreateMainWindow::ShowBeginnerGuide() {
    if (singer_dock_ != nullptr && !singer_dock_->isVisible()) {
        singer_dock_->show();
    }
    guide_timer_->start();
}

void CreateMainWindow::StartBeginnerGuide() {
    auto* guide = new BeginnerGuideWidget(this);
    guide->resize(width(), height());
    // Measured now and not when the timer was started, so the positions are those after the
    // layout. Without a singer dock an empty rectangle keeps its place in the list, and the
    // anchors after it do not shift.
    guide->anchor_list = {top_tool_bar_->GetPlayAreaRect(), top_tool_bar_->GetSongInfoRect(),
                          singer_dock_ != nullptr ? singer_dock_->geometry() : QRect(), centralWidget()->geometry(),
                          piano_dock_->geometry(), top_tool_bar_->GetPlayButtonRect()};
    guide->StartGuide();
    // Stored as the guide starts, so breaking it off does not bring it back next time.
    Bus()->SetSetting("app_setting", "beginner_guide_is_show_3", true);
}

void CreateMainWindow::CheckMarkGuide() {
    if (Bus()->GetSettingBool("app_setting", "mark_track_is_show", false)) {
        return;
    }
    mark_guide_timer_->start();
}

void CreateMainWindow::StartMarkGuide() {
    auto* guide = new MarkGuideWidget(this);
    guide->resize(size());
    guide->StartGuide(track_area_->GetControlAreaBtnRect());
    // Makes the next CheckMarkGuide return early, whether or not this guide was followed to its
    // end.
    Bus()->SetSetting("app_setting", "mark_track_is_show", true);
}

void CreateMainWindow::SaveWindowGeometry() {
    Bus()->SetSetting("preferences", "preferences_geometry_1_2_1_4", saveGeometry());
    // Whether the user left it open: at the close the window may already be going, which hides
    // every dock without the user asking.
    if (singer_dock_ != nullptr) {
        // isHidden() tells only about the dock itself, while isVisible() is also false whenever
        // the window around it is hidden.
        Bus()->SetSetting("preferences", "singer_list_visibility", !singer_dock_->isHidden());
    }
}

// Zero until ShowCreateWindow has set a start time. Dividing by 1000.0 keeps the fraction: 1500 ms
// give 1.5.
double CreateMainWindow::SecondsSinceCreateStart() const {
    return create_start_time_.isValid() ? create_start_time_.msecsTo(QDateTime::currentDateTime()) / 1000.0 : 0.0;
}

// ==== Window events

void CreateMainWindow::keyPressEvent(QKeyEvent* event) {
    QMainWindow::keyPressEvent(event);
    if (keyboard_piano_ != nullptr && keyboard_piano_->isVisible()) {
        // So the computer keyboard plays the on-screen keyboard while the window has the focus.
        static_cast<QObject*>(keyboard_piano_)->event(event);
    }
}

void CreateMainWindow::keyReleaseEvent(QKeyEvent* event) {
    QMainWindow::keyReleaseEvent(event);
    if (keyboard_piano_ != nullptr && keyboard_piano_->isVisible()) {
        // The cast is for access: event() is protected in QWidget but public in QObject, and being
        // virtual it still reaches the keyboard's own handling.
        static_cast<QObject*>(keyboard_piano_)->event(event);
    }
}

void CreateMainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // A resize can arrive before InitView has made the indicator.
    if (task_loading_ != nullptr) {
        // In a window of 1000 by 800, right() is 999 and bottom() 799, so the indicator's top left
        // corner goes to 909, 709.
        task_loading_->move(rect().right() - 90, rect().bottom() - 90);
    }
}

void CreateMainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange) {
        return;
    }
    const Qt::WindowStates state = windowState();
    if (state & Qt::WindowMinimized) {
        // Only the first change into the minimised state starts the clock; a further state change
        // while minimised must not reset it.
        if (!is_minimized_) {
            minimized_time_ = QDateTime::currentDateTime();
            background_timer_->start();
        }
        is_minimized_ = true;
    } else if (state == Qt::WindowMaximized || state == Qt::WindowNoState) {
        if (is_minimized_) {
            const double away = minimized_time_.msecsTo(QDateTime::currentDateTime()) / 1000.0;
            // The limit is the background timer's interval, so a longer absence means that the
            // exit was already reported and a new editing period begins. After a shorter one the
            // old period simply goes on.
            if (away > kBackgroundPeriodMs / 1000.0) {
                create_start_time_ = QDateTime::currentDateTime();
                SensorCenter::GetInstance()->TrackStartCreate(true, true);
            }
        }
        // Back in time: stopping the timer keeps the running period from being reported as ended.
        if (background_timer_->isActive()) {
            background_timer_->stop();
        }
        is_minimized_ = false;
    }
}

// ==== Shutdown

void CreateMainWindow::closeEvent(QCloseEvent* event) {
    // Qt must not close the window by itself, since the process ends through ExitProcess once the
    // shutdown steps are through.
    event->ignore();
    // Once the shutdown runs, a second close (the loading indicator may have gone after 15 s)
    // must not start another release.
    if (is_shutting_down()) {
        return;
    }
    // Records what was asked for before the question comes up; with unsaved changes this call goes
    // no further than the dialog.
    pending_action_ = kQuit;
    if (presenter_->IsWorkChanged()) {
        ShowSaveDialog();
        return;
    }
    QuitEditor();
}

void CreateMainWindow::QuitEditor() {
    // Set before Exit() is called, because OnExitSensorSuccess ignores an answer that finds any
    // other step, even one that arrives during the call.
    shutdown_step_ = ShutdownStep::kAnalytics;
    ShowLoading();
    SensorCenter* sensors = SensorCenter::GetInstance();
    shutdown_connection_ = connect(sensors, &SensorCenter::ExitSensorSuccess, this,
                                   &CreateMainWindow::OnExitSensorSuccess, Qt::SingleShotConnection);
    // While minimised, the end of the period is left to the background timer, so that it is not
    // reported twice.
    if (!is_minimized_) {
        sensors->TrackExitCreate(SecondsSinceCreateStart(), false);
    }
    shutdown_timer_->start();
    sensors->Exit();
}

// Entered by the analytics answer or by the timeout, whichever comes first; the step check turns
// the later one into a no-op.
void CreateMainWindow::OnExitSensorSuccess() {
    if (shutdown_step_ != ShutdownStep::kAnalytics) {
        return;
    }
    // Single-shot does not cover the timeout path, where the signal has not fired. The handle is
    // reused below, so the old connection has to go before it is overwritten.
    disconnect(shutdown_connection_);
    shutdown_step_ = ShutdownStep::kRelease;
    // Switched off before the document is cleared and the renderer released, so background singing
    // does not go on for a work that is being taken away.
    BackgroundRendering::GetInstance()->SetActive(false);
    SaveWindowGeometry();
    document_.Clear();
    emit AudioControl::GetInstance()->ForcePause();
    // Other replies may arrive first; this connection stays until the release reply.
    shutdown_connection_ = connect(Bus(), &ModelProvider::SnRepRenderingByWorkRendering, this,
                                   &CreateMainWindow::OnReleaseReply);
    shutdown_timer_->start();
    // Sent last, with the reply connection and the timer in place, so even a reply that arrives
    // during the emit is caught.
    emit Bus()->SnReqRenderingByWorkRendering(WorkRenderingRequestEvent(WorkRenderingRequestEvent::kRelease));
}

void CreateMainWindow::OnReleaseReply(const WorkRenderingResponseEvent& event) {
    if (event.type() == WorkRenderingResponseEvent::kReleased) {
        FinishShutdown();
    }
}

// Treats a missing answer as given and goes on with the step that was waiting. Each stage has its
// own full wait, so two silent services delay the exit by about twice kShutdownWaitMs.
void CreateMainWindow::SlShutdownWaitExpired() {
    if (shutdown_step_ == ShutdownStep::kAnalytics) {
        ZL_LOG_WARNING(kCreateMainWindowCategory) << "analytics exit did not answer within " << kShutdownWaitMs << " ms; going on";
        OnExitSensorSuccess();
    } else if (shutdown_step_ == ShutdownStep::kRelease) {
        ZL_LOG_WARNING(kCreateMainWindowCategory) << "rendering release did not answer within " << kShutdownWaitMs
                                  << " ms; going on";
        FinishShutdown();
    }
}

void CreateMainWindow::FinishShutdown() {
    // The release reply and the timeout can both lead here; only the first finds kRelease, so the
    // process exit is requested once.
    if (shutdown_step_ != ShutdownStep::kRelease) {
        return;
    }
    shutdown_step_ = ShutdownStep::kDone;
    disconnect(shutdown_connection_);
    shutdown_timer_->stop();
    HideLoading();
    ExitProcess();
}

void CreateMainWindow::ExitProcess() {
    ReleaseForExit();
    // Deferred because this runs inside the window's own slots, which still have to return.
    // exit(0) likewise only tells the event loop to stop and comes back here.
    deleteLater();
    QCoreApplication::exit(0);
}

}  // namespace zerlin
