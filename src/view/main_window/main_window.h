#pragma once
#include <QMainWindow>

namespace zerlin {

class PianoArea;
class TopToolBar;

/// The editing window. GUI thread only.
class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

    TopToolBar* top_tool_bar() const { return top_tool_bar_; }
    PianoArea* piano_area() const { return piano_area_; }

private:
    // The history dock and the undo and redo actions that drive the undo bus.
    void InitUndoHistory();
    // The on-screen keyboard, hidden until its action shows it; its keys are MIDI input.
    void InitKeyboardPiano();
    // The transport and position bar in the "top_bar" tool bar.
    void InitTopBar();
    // The piano roll in the bottom dock, its tool bar as the dock's title bar.
    void InitPianoArea();

    TopToolBar* top_tool_bar_ = nullptr;
    PianoArea* piano_area_ = nullptr;
};

}  // namespace zerlin
