#pragma once
#include <QDialog>

class QPushButton;

namespace zerlin {

/// Asks about an unsaved work: the result is 1 for "保存", 0 for "不保存" and Escape, -1 for
/// "取消". Run with exec(); deletes itself when closed. GUI thread only.
class SaveTipsDialog final : public QDialog {
    Q_OBJECT
public:
    explicit SaveTipsDialog(QWidget* parent);

private:
    QPushButton* not_save_bt_;
    QPushButton* cancel_bt_;
    QPushButton* save_bt_;
};

}  // namespace zerlin
