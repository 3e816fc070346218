#pragma once
#include <QMainWindow>

namespace zerlin {

class TopToolBar;

/// The editing window. GUI thread only.
class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

    TopToolBar* top_tool_bar() const { return top_tool_bar_; }

private:
    // The history dock and the undo and redo actions that drive the undo bus.
    void InitUndoHistory();
    // The on-screen keyboard, hidden until its action shows it; its keys are MIDI input.
    void InitKeyboardPiano();
    // The transport and position bar in the "top_bar" tool bar.
    void InitTopBar();

    TopToolBar* top_tool_bar_ = nullptr;
};

}  // namespace zerlin
