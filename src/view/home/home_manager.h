#pragma once
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

#include "app/module_manager_interface.h"

namespace zerlin {

class HomeWidget;

/// The home module's manager: starts the audio engine and shows the home page, which hands over
/// to the editing window itself. Created by the module registry; GUI thread.
class HomeManager final : public ModuleManagerInterface {
    Q_OBJECT
public:
    explicit HomeManager(QObject* parent = nullptr);
    ~HomeManager() override;

    /// `widget` must be a HomeWidget; the manager keeps it until the page deletes itself (at its
    /// hand-over or exit).
    void SetMainWidget(QWidget* widget) override;

    /// Starts the audio engine: the audio bridge's, unless a test puts its own.
    void SetAudioStarter(std::function<bool()> starter) { audio_starter_ = std::move(starter); }
    /// What ends a launch whose engine would not start: ExitOnLaunchFailure, unless a test
    /// puts its own.
    void SetLaunchFailureExit(std::function<void(int, const QString&)> exit) { launch_failure_exit_ = std::move(exit); }

    /// Null once the page has deleted itself.
    HomeWidget* home_widget() const;

public slots:
    void SlShowHomePage();

private:
    std::function<bool()> audio_starter_;
    std::function<void(int, const QString&)> launch_failure_exit_;
    QPointer<HomeWidget> home_widget_;
};

}  // namespace zerlin
