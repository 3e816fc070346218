#pragma once
#include <QDialog>

class QPushButton;
class QRadioButton;

namespace zerlin {

/// Asks before the singing method of a pattern changes, offering to keep the current method's
/// work on a new singing track. Modal, frameless; Escape rejects without a signal. Deletes itself
/// when closed. GUI thread only.
class SingMethodDialog final : public QDialog {
    Q_OBJECT
public:
    explicit SingMethodDialog(QWidget* parent);

    QRadioButton* keep_copy_button() const { return radio_button_; }
    QPushButton* confirm_button() const { return post_bt_; }
    QPushButton* cancel_button() const { return cancel_bt_; }

signals:
    /// true on "确认", false on "取消"; emitted before the dialog closes.
    void SaveInfo(bool ok);
    void CreatePatternToSaveInfo(bool on);

private:
    QRadioButton* radio_button_;
    QPushButton* cancel_bt_;
    QPushButton* post_bt_;
};

}  // namespace zerlin
