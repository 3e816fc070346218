#pragma once
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

#include "app/module_manager_interface.h"

namespace zerlin {

class HomeWidget;
class CreateMainWindow;

/// The home module's manager: starts the audio engine and shows the first window. Until the home
/// page exists it hands over to the editing window at once, as the home page will: builds it and
/// asks it to open a new work. Created by the module registry; GUI thread.
class HomeManager final : public ModuleManagerInterface {
    Q_OBJECT
public:
    explicit HomeManager(QObject* parent = nullptr);
    ~HomeManager() override;

    /// `widget` must be a HomeWidget; the manager owns it from here on.
    void SetMainWidget(QWidget* widget) override;

    /// Starts the audio engine: the audio bridge's, unless a test puts its own.
    void SetAudioStarter(std::function<bool()> starter) { audio_starter_ = std::move(starter); }
    /// What ends a launch whose engine would not start: ExitOnLaunchFailure, unless a test
    /// puts its own.
    void SetLaunchFailureExit(std::function<void(int, const QString&)> exit) { launch_failure_exit_ = std::move(exit); }

    HomeWidget* home_widget() const { return home_widget_.get(); }
    /// Null once the window has deleted itself at shutdown.
    CreateMainWindow* main_window() const;

public slots:
    void SlShowHomePage();

private:
    std::function<bool()> audio_starter_;
    std::function<void(int, const QString&)> launch_failure_exit_;
    std::unique_ptr<HomeWidget> home_widget_;
    // The window deletes itself when it shuts the process down.
    QPointer<CreateMainWindow> main_window_;
};

}  // namespace zerlin
