#pragma once
#include <QDialog>

class QLabel;
class QPushButton;

namespace zerlin {

/// Asks whether to overwrite an existing file of the same name; accepted means overwrite.
/// Run with exec(); deletes itself when closed. GUI thread only.
class CommonConfirmDialog final : public QDialog {
    Q_OBJECT
public:
    explicit CommonConfirmDialog(QWidget* parent);

private:
    QLabel* message_label_;
    QPushButton* cancel_bt_;
    QPushButton* post_bt_;
};

}  // namespace zerlin
