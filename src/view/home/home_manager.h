#pragma once
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

#include "app/module_manager_interface.h"

namespace zerlin {

class HomeWidget;
class MainWindow;

/// The home module's manager: starts the audio engine and shows the first window. Until the home
/// page exists the editing window stands in its place. Created by the module registry; GUI thread.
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
    MainWindow* main_window() const { return main_window_.get(); }

public slots:
    void SlShowHomePage();

private:
    std::function<bool()> audio_starter_;
    std::function<void(int, const QString&)> launch_failure_exit_;
    std::unique_ptr<HomeWidget> home_widget_;
    std::unique_ptr<MainWindow> main_window_;
};

}  // namespace zerlin
