#pragma once
#include <QDateTime>
#include <QMainWindow>
#include <QMetaObject>

#include <memory>

#include "view/main/create_main_contract.h"

class QAction;
class QDockWidget;
class QMenu;
class QTimer;
class TopBarModuleService;

namespace zerlin {

class AudioPattern;
class Document;
class CreateMainPresenter;
class CreateModuleService;
class KeyboardPiano;
class PianoArea;
class TaskLoading;
class TopToolBar;
class TrackArea;
class WorkRenderingResponseEvent;

/// The editing window: the arrangement in the centre, the piano roll docked below, the edit
/// history (and, when the account and catalogue offer them, the chat and material panels) on the
/// right, the top tool bar, the on-screen keyboard and the cloud-task spinner. Created hidden by
/// the start-up hand-over, once per process, without a parent; closing it ends the process.
/// GUI thread only.
class CreateMainWindow : public QMainWindow, public CreateMainContract::ViewInterface {
    Q_OBJECT
public:
    /// Each shutdown step waits this long for its answer, then goes on with a warning.
    static constexpr int kShutdownWaitMs = 10000;
    static constexpr int kBackgroundPeriodMs = 30000;
    static constexpr int kBeginnerGuideDelayMs = 250;
    static constexpr int kMarkGuideDelayMs = 100;

    /// The window of `document`, which outlives it; it hands the document to every screen it builds.
    explicit CreateMainWindow(Document& document, QWidget* parent = nullptr);
    ~CreateMainWindow() override;

    void InitView() override;
    void InitData() override;
    void ShowToast(QString text, int type) override;

    void ShowCreateWindow() override;
    void OpenWorkSuccess(std::shared_ptr<Work> work) override;
    void OpenWorkFail(QString text) override;
    void MaxPianoArea() override;
    void RefreshRecentWorks(QList<std::shared_ptr<UserWorkInfo>> infos) override;
    void AddRecentWork(std::shared_ptr<UserWorkInfo> info) override;
    void SaveWorkSuccess(bool save_as) override;
    void SaveWorkFail(QString path, QString text) override;
    void AskOverwriteChangedWork(int id, QString path) override;
    /// Marks the title with "*" while there are unsaved changes.
    void ShowUnsavedChanges(bool unsaved) override;
    void OpenDropWork(QString path) override;
    void LoadExampleWorks(QList<std::shared_ptr<TemplateWorkInfo>> works) override;
    void AddA2MTask(QString path, std::shared_ptr<AudioPattern> pattern) override;
    void AddWaveSplitTask(QString path, QString name) override;

    /// What runs once the unsaved-changes question is answered (see `pending_action_`).
    enum PendingAction : int {
        kQuit = 0,
        kOpenChosenFile = 1,
        kNewWork = 2,
        kOpenPath = 3,
        kOpenRecent = 4,
        kOpenExample = 5,
        kNothing = 6,
    };
    static constexpr int kMaxRecentWorks = 15;

    /// The leaving actions of the File menu.
    void NewWork();
    void OpenProject();
    void OpenRecentWork(int id, QString path);
    void OpenExampleWork(QString path);

    /// The ruler, three track rows and the minimap: what the arrangement keeps above the piano dock.
    static constexpr int kMinArrangementHeight = 320;
    /// The piano dock's share of a window `window_height` pixels high whose menu and tool bars take
    /// `bars_height`: two thirds of the window, but never so much that the arrangement keeps less
    /// than kMinArrangementHeight, nor less than half of what lies below the bars.
    static int PianoDockHeight(int window_height, int bars_height);

    CreateMainPresenter* presenter() const { return presenter_.get(); }
    TrackArea* track_area() const { return track_area_; }
    TopToolBar* top_tool_bar() const { return top_tool_bar_; }
    PianoArea* piano_area() const { return piano_area_; }
    QDockWidget* piano_dock() const { return piano_dock_; }
    QDockWidget* singer_dock() const { return singer_dock_; }
    QDockWidget* undo_dock() const { return undo_dock_; }
    QDockWidget* chat_dock() const { return chat_dock_; }
    QDockWidget* material_dock() const { return material_dock_; }
    KeyboardPiano* keyboard_piano() const { return keyboard_piano_; }
    TaskLoading* task_loading() const { return task_loading_; }
    QTimer* background_timer() const { return background_timer_; }
    QTimer* guide_timer() const { return guide_timer_; }
    QTimer* mark_guide_timer() const { return mark_guide_timer_; }
    QTimer* shutdown_timer() const { return shutdown_timer_; }
    bool is_shutting_down() const { return shutdown_step_ != ShutdownStep::kNone; }
    int pending_action() const { return pending_action_; }
    QMenu* recent_menu() const { return recent_menu_; }
    QMenu* example_menu() const { return example_menu_; }
    QAction* keyboard_action() const { return keyboard_action_; }

public slots:
    /// A file handed over by a second start or the command line: same as a dropped project file.
    void SlOpenProgramWorkPath(QString path);
    /// "打开工程": asks for a project file and opens it.
    void OpenExistWorks();
    /// Saves to the work's file, or asks for one when it has none yet.
    void SaveWorks();
    void SaveWorksToLocal(bool save_as);
    /// The unsaved-changes question; its answer saves, continues or cancels the pending action.
    void ShowSaveDialog();
    /// Continues the pending action; `saved` is only logged.
    void CheckSaveState(bool saved);
    /// The chat dock on (with the welcome message the first time) or off.
    void ShowChatDock(bool show);

    /// The beginner tour (also the Help menu's entry): shows the singer dock, then the tour.
    void ShowBeginnerGuide();
    void StartBeginnerGuide();
    void StartMarkGuide();
    /// The wait of the current shutdown step is over: goes on without its answer.
    void SlShutdownWaitExpired();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

    /// The last shutdown step: releases the engine, the providers and the toast, deletes the
    /// window later and leaves the event loop with 0.
    virtual void ExitProcess();

private:
    enum class ShutdownStep { kNone, kAnalytics, kRelease, kDone };

    /// The menu bar and the top tool bar together (with the dock separator once laid out).
    int BarsHeight() const;

    void InitToolBar();
    void InitDocks();
    void InitKeyboard();
    void InitMenuBar();
    void InitAppMenu();
    void InitFileMenu();
    void InitEditMenu();
    void InitTrackMenu();
    void InitViewMenu();
    void InitToolsMenu();
    void InitHelpMenu();
    /// Records a leaving action and runs it now, or after the unsaved-changes question.
    void StartLeavingAction(int action, const QString& path, int id);
    void RunPendingAction();
    void StartA2MTask(const QString& given_path, const QString& path, std::shared_ptr<AudioPattern> pattern,
                      double duration, bool apply_pitch_line);
    void StartWaveSplitTask(const QString& given_path, const QString& path, const QString& name, double duration,
                            const QString& folder, const QString& format);
    /// Steps 1 to 4 shared by the two cloud-task entries: the resolved audio path, or empty
    /// when the operation ends here.
    QString CheckTaskAudio(const QString& given_path, const char* folder_key, double* duration);
    void SetDockToolBar(QDockWidget* dock);
    /// The dock's visibility reaches the top bar; the top bar's switch shows or hides it.
    static void FollowDockSwitch(QDockWidget* dock, void (TopBarModuleService::*shown)(bool),
                                 void (CreateModuleService::*asked)(bool));
    void RestoreWindowState();
    void CheckMarkGuide();
    void SaveWindowGeometry();
    void UpdateWindowTitle();
    void ShowSingerDock(bool show);
    double SecondsSinceCreateStart() const;

    void QuitEditor();
    void OnExitSensorSuccess();
    void OnReleaseReply(const WorkRenderingResponseEvent& event);
    void FinishShutdown();

    int pending_action_ = kNothing;
    QString pending_path_;
    int pending_work_id_ = -1;
    QMenu* recent_menu_ = nullptr;
    std::unique_ptr<QAction> deselect_action_;
    QMenu* example_menu_ = nullptr;
    Document& document_;
    std::unique_ptr<CreateMainPresenter> presenter_;
    TrackArea* track_area_ = nullptr;
    QDockWidget* singer_dock_ = nullptr;
    QDockWidget* undo_dock_ = nullptr;
    QDockWidget* chat_dock_ = nullptr;
    QDockWidget* piano_dock_ = nullptr;
    QDockWidget* material_dock_ = nullptr;
    KeyboardPiano* keyboard_piano_ = nullptr;
    TopToolBar* top_tool_bar_ = nullptr;
    PianoArea* piano_area_ = nullptr;
    QAction* keyboard_action_ = nullptr;
    bool is_minimized_ = false;
    bool unsaved_ = false;
    QDateTime create_start_time_;
    QDateTime minimized_time_;
    QTimer* background_timer_ = nullptr;
    TaskLoading* task_loading_ = nullptr;

    QTimer* guide_timer_ = nullptr;
    QTimer* mark_guide_timer_ = nullptr;
    QTimer* shutdown_timer_ = nullptr;
    ShutdownStep shutdown_step_ = ShutdownStep::kNone;
    QMetaObject::Connection shutdown_connection_;
};

}  // namespace zerlin
