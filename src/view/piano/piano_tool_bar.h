#pragma once
#include <QList>
#include <QWidget>

class QAction;
class QActionGroup;
class QButtonGroup;
class QShortcut;

namespace zerlin {

class LoadingWidget;
class PianoState;

/// The strip across the top of the piano area: solo, rendering spinner, singing method, rap
/// type, snap controls, the pitch / phoneme / parameter modes, the tools and the maximise
/// button, with their shortcuts. Holds almost no state: it writes the open work, the
/// controller, the tool store and the open pattern, and repaints from them. Made by the piano
/// area with its controller; GUI thread only.
class PianoToolBar final : public QWidget {
    Q_OBJECT
public:
    PianoToolBar(PianoState* controller, QWidget* parent = nullptr);
    ~PianoToolBar() override;

    /// After the controller opened a pattern: solo switch, rap type and singing-method menu.
    void RefreshForPattern();
    /// The division menu's choice, as "1/N": shown at once, then set through the undo stack.
    void SelectAdsorb(const QString& text);
    LoadingWidget* loading_widget() const;
    /// The singing-method menu's entry in force; null while no menu is shown.
    QAction* current_method_action() const { return current_method_action_; }

    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    /// Asks before switching the open pattern to the method of `entry` and switches on
    /// confirmation, keeping a copy of the pattern on a new track when asked to.
    void CreateSingMethodDialog(QAction* entry);

private:
    struct Form;

    void WireModes();
    void WireSnap();
    void WireTools();
    void WireRapAndSpinner();
    void WireSingingMethod();
    void WireLetterKeys();

    void RefreshSnap();
    void RefreshTriplets();
    void RefreshTools();
    void BuildSingMethodMenu();
    /// Sets the work's grid division through the undo stack; nothing when it is already `cells`.
    void SetDivision(int cells);
    void ToolClicked(int tool, bool note_view, bool pitch_view);
    void SwitchSingMethod(QAction* entry);

    PianoState* controller_;
    Form* form_;
    QButtonGroup* rap_group_ = nullptr;
    QAction* current_method_action_ = nullptr;
    bool keep_copy_ = false;
    QActionGroup* method_group_ = nullptr;
    // Q, W, E, T and the snap key: off while MIDI recording is armed or running.
    QList<QShortcut*> letter_keys_;
};

}  // namespace zerlin
