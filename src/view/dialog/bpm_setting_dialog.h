#pragma once
#include <QDialog>

class QLineEdit;
class QPushButton;

namespace zerlin {

/// Asks for one tempo, 30 to 400 BPM, starting from the preferred tempo. Deletes itself when
/// closed: read it from a handler of accepted(). GUI thread only.
class BPMSettingDialog final : public QDialog {
    Q_OBJECT
public:
    explicit BPMSettingDialog(QWidget* parent);

    /// The field's number clamped to 30..400 (30 when it does not parse).
    float GetBpm();
    /// Rewrites the field as its clamped number with one decimal.
    void FixBpmText();

    QLineEdit* bpm_field() const { return bpm_et_; }
    QPushButton* post_button() const { return post_bt_; }
    QPushButton* cancel_button() const { return cancel_bt_; }

private:
    QLineEdit* bpm_et_;
    QPushButton* cancel_bt_;
    QPushButton* post_bt_;
};

}  // namespace zerlin
