#pragma once
#include <QPointer>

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

    HomeWidget* home_widget() const { return home_widget_.get(); }
    MainWindow* main_window() const { return main_window_.get(); }

public slots:
    void SlShowHomePage();

private:
    std::unique_ptr<HomeWidget> home_widget_;
    std::unique_ptr<MainWindow> main_window_;
};

}  // namespace zerlin
