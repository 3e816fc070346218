#pragma once
#include <QDialog>

class QLabel;
class QPushButton;

namespace zerlin {

/// The notice that the MIDI keyboard arrived. Every button only closes it (rejected).
/// GUI thread only.
class FunctionUpdateDialog final : public QDialog {
    Q_OBJECT
public:
    explicit FunctionUpdateDialog(QWidget* parent = nullptr);

    /// The message with the virtual keyboard's shortcut filled in.
    static QString MessageText();

private:
    QPushButton* close_bt_ = nullptr;
    QPushButton* cancel_bt_ = nullptr;
    QPushButton* post_bt_ = nullptr;
    QLabel* message_ = nullptr;
};

}  // namespace zerlin
