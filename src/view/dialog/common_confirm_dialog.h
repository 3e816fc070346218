#pragma once
#include <QDialog>

class QLabel;
class QPushButton;

namespace zerlin {

/// Asks whether to overwrite an existing file of the same name (or what `message` says);
/// accepted means overwrite. Deletes itself when closed. GUI thread only.
class CommonConfirmDialog final : public QDialog {
    Q_OBJECT
public:
    explicit CommonConfirmDialog(QWidget* parent, const QString& message = QString());

private:
    QLabel* message_label_;
    QPushButton* cancel_bt_;
    QPushButton* post_bt_;
};

}  // namespace zerlin
