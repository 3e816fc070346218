#pragma once
#include <QDialog>

class QPushButton;
class QRadioButton;

namespace zerlin {

/// Asks before the singing method of a pattern changes, offering to keep the current method's
/// work on a new singing track. Modal, frameless; deletes itself when closed. GUI thread only.
class SingMethodDialog final : public QDialog {
    Q_OBJECT
public:
    explicit SingMethodDialog(QWidget* parent);

    QRadioButton* keep_copy_button() const { return keep_copy_; }
    QPushButton* confirm_button() const { return confirm_; }
    QPushButton* cancel_button() const { return cancel_; }

signals:
    void CreatePatternToSaveInfo(bool on);
    /// true on "确认", false on "取消".
    void SaveInfo(bool ok);

private:
    QRadioButton* keep_copy_;
    QPushButton* cancel_;
    QPushButton* confirm_;
};

}  // namespace zerlin
