#pragma once
#include <QWidget>

class QDockWidget;
class QLabel;
class QPushButton;

namespace zerlin {

/// The title bar the editing window puts on its side docks: the dock's title and a close
/// button. Becomes a child of the dock it is installed on; GUI thread only.
class DockToolBar final : public QWidget {
    Q_OBJECT
public:
    explicit DockToolBar(QWidget* parent = nullptr);

    /// Takes the dock's window title; the close button hides the dock, the (hidden) dock button
    /// floats or docks it.
    void BindDock(QDockWidget* dock);

    QLabel* title() const { return title_; }
    QPushButton* dock_btn() const { return dock_btn_; }
    QPushButton* close_btn() const { return close_btn_; }

private:
    QLabel* title_ = nullptr;
    QPushButton* dock_btn_ = nullptr;
    QPushButton* close_btn_ = nullptr;
};

}  // namespace zerlin
