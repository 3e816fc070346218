#pragma once
#include <QDialog>

class QLineEdit;
class QPushButton;

namespace zerlin {

/// Asks for one tempo, 30 to 400 BPM with at most one decimal, starting from the preferred tempo.
/// The field is corrected whenever it loses the focus and before every read. Deletes itself when
/// closed: read it from a handler of accepted(). GUI thread only.
class BPMSettingDialog final : public QDialog {
    Q_OBJECT
public:
    explicit BPMSettingDialog(QWidget* parent);

    /// The corrected field as a number.
    float GetBpm();
    /// Rewrites the field as its number clamped to 30..400 with one decimal (30.0 when it does
    /// not parse).
    void FixBpmText();

    bool eventFilter(QObject* watched, QEvent* event) override;

    QLineEdit* bpm_field() const { return bpm_et_; }
    QPushButton* post_button() const { return post_bt_; }
    QPushButton* cancel_button() const { return cancel_bt_; }

private:
    QLineEdit* bpm_et_;
    QPushButton* cancel_bt_;
    QPushButton* post_bt_;
};

}  // namespace zerlin
