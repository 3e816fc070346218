#pragma once
#include <QMainWindow>

namespace zerlin {

/// The editing window. GUI thread only.
class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

private:
    // The history dock and the undo and redo actions that drive the undo bus.
    void InitUndoHistory();
    // The on-screen keyboard, hidden until its action shows it; its keys are MIDI input.
    void InitKeyboardPiano();
};

}  // namespace zerlin
