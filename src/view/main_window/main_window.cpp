/*
 * Builds the editing window: the track arrangement in the centre, the undo history docked at the
 * right, the piano roll docked at the bottom, the transport bar at the top and an on-screen
 * keyboard that starts hidden. The constructor runs the Init steps once. Beyond layout, the window
 * is mostly wiring: signals of the create, undo and audio singletons are connected to its docks
 * and actions, so a request such as undo goes straight to its service and the result comes back as
 * a signal.
 */
#include "view/main_window/main_window.h"

#include <QAction>
#include <QDockWidget>
#include <QKeySequence>
#include <QToolBar>

#include "app/services/create_module_service.h"
#include "app/services/undo_module_service.h"
#include "audio/audio_control.h"
#include "center/user_work_center.h"
#include "view/main/top_tool_bar.h"
#include "view/piano/piano_area.h"
#include "view/piano/piano_tool_bar.h"
#include "view/piano/keyboard_piano.h"
#include "view/track/track_area.h"
#include "view/undo/undo_widget.h"
#include "view/widget/screen_util.h"

namespace zerlin {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Zerlin"));
    resize(1280, 800);
    ScreenUtil::GetInstance()->SetMainWidget(this);
    auto* arrangement = new TrackArea(this);
    arrangement->InitView();
    arrangement->InitData();
    setCentralWidget(arrangement);
    InitUndoHistory();
    InitPianoArea();
    InitKeyboardPiano();
    InitTopBar();
    // The create service only announces which project to open; this connection passes the request
    // on to UserWorkCenter, which opens it.
    connect(CreateModuleService::GetInstance(), &CreateModuleService::SnOpenProjectByCreateService, this,
            [](UserWorkCenter::WorkOpenType type, int id, const QString& path) {
                UserWorkCenter::GetInstance()->OpenWork(type, id, path);
            });
}

void MainWindow::InitPianoArea() {
    auto* dock = new QDockWidget(tr("钢琴卷帘"), this);
    dock->setObjectName(QStringLiteral("dock_piano"));
    dock->setAllowedAreas(Qt::TopDockWidgetArea | Qt::BottomDockWidgetArea);
    piano_area_ = new PianoArea(dock);
    piano_area_->InitViews();
    piano_area_->InitConnections();
    dock->setWidget(piano_area_);
    // The piano roll's own tool bar replaces the dock's title bar, so it also becomes the handle
    // by which the dock is dragged.
    dock->setTitleBarWidget(piano_area_->GetToolBar());
    addDockWidget(Qt::BottomDockWidgetArea, dock);
    connect(CreateModuleService::GetInstance(), &CreateModuleService::SnMaxPianoArea, dock, [this, dock] {
        if (dock->isFloating()) {
            dock->showMaximized();
        } else {
            // resizeDocks acts on docked widgets only, hence the floating case above. Asking for
            // the whole window height gives the dock as much as the minimum sizes of its
            // neighbours allow.
            resizeDocks({dock}, {height()}, Qt::Vertical);
        }
    });
}

void MainWindow::InitKeyboardPiano() {
    auto* keyboard = new KeyboardPiano(this);
    // A child widget that was not hidden explicitly would appear together with the window.
    keyboard->hide();
    connect(keyboard, &KeyboardPiano::NoteOn, this, [](int key) { emit AudioControl::GetInstance()->MidiInput(key, true); });
    connect(keyboard, &KeyboardPiano::NoteOff, this,
            [](int key) { emit AudioControl::GetInstance()->MidiInput(key, false); });
    auto* action = new QAction(tr("屏幕键盘"), this);
    action->setObjectName(QStringLiteral("action_keyboard_piano"));
    action->setCheckable(true);
    connect(action, &QAction::toggled, keyboard, [keyboard](bool on) { keyboard->setVisible(on); });
    // Closing from the keyboard's side goes through the action, so its check mark stays in step;
    // toggled fires only on a change, which ends the round trip.
    connect(keyboard, &KeyboardPiano::KeyboardHide, action, [action] { action->setChecked(false); });
    addAction(action);
}

void MainWindow::InitTopBar() {
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("top_bar"));
    // The 48 px bar plus the 5 px bottom border of the style sheet makes 53.
    bar->setFixedHeight(53);
    bar->setWindowTitle(tr("控制栏"));
    bar->setStyleSheet(QStringLiteral("background-color:#25282B;border-bottom:5px solid #101216;"));
    bar->setMovable(false);
    bar->setFloatable(false);
    addToolBar(Qt::TopToolBarArea, bar);
    top_tool_bar_ = new TopToolBar(nullptr);
    top_tool_bar_->InitView();
    top_tool_bar_->InitData();
    bar->addWidget(top_tool_bar_);
}

void MainWindow::InitUndoHistory() {
    auto* dock = new QDockWidget(tr("历史记录"), this);
    dock->setObjectName(QStringLiteral("dock_undo_list"));
    auto* history = new UndoWidget(dock);
    history->InitViews();
    history->InitConnections();
    dock->setWidget(history);
    addDockWidget(Qt::RightDockWidgetArea, dock);

    UndoModuleService* service = UndoModuleService::GetInstance();
    auto* undo = new QAction(tr("撤销"), this);
    undo->setShortcut(QKeySequence::Undo);
    // Undo and redo start disabled and follow the service's signals from then on.
    undo->setEnabled(false);
    connect(undo, &QAction::triggered, service, &UndoModuleService::Undo);
    connect(service, &UndoModuleService::CanUndoChanged, undo, &QAction::setEnabled);
    auto* redo = new QAction(tr("重做"), this);
    redo->setShortcut(QKeySequence::Redo);
    redo->setEnabled(false);
    connect(redo, &QAction::triggered, service, &UndoModuleService::Redo);
    connect(service, &UndoModuleService::CanRedoChanged, redo, &QAction::setEnabled);
    // A shortcut works only once its action belongs to a widget, and here that widget is the
    // window itself.
    addAction(undo);
    addAction(redo);
}

}  // namespace zerlin
