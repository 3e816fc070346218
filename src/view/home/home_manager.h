#pragma once
#include <QPointer>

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

    HomeWidget* home_widget() const { return home_widget_.get(); }
    /// Null once the window has deleted itself at shutdown.
    CreateMainWindow* main_window() const;

public slots:
    void SlShowHomePage();

private:
    std::unique_ptr<HomeWidget> home_widget_;
    // The window deletes itself when it shuts the process down.
    QPointer<CreateMainWindow> main_window_;
};

}  // namespace zerlin
