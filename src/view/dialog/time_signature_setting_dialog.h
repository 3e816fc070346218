#pragma once
#include <QDialog>
#include <QList>

class QLineEdit;
class QPushButton;

namespace zerlin {

/// Asks for a custom time signature: a numerator of 1 to 16 over a denominator of 1, 2, 4, 8 or
/// 16. Each field is corrected when it loses the focus and before every read. Deletes itself when
/// closed: read it from a handler of accepted(). GUI thread only.
class TimeSignatureSettingDialog final : public QDialog {
    Q_OBJECT
public:
    explicit TimeSignatureSettingDialog(QWidget* parent);

    /// The corrected numerator.
    int GetBeatX();
    /// The corrected denominator.
    int GetBeatY();
    /// Corrects one field: the numerator (true) clamped to 1..16, the denominator (false) snapped
    /// to the nearest allowed unit, the smaller one on a tie. Text that does not parse reads as 0.
    void SnapBeatEdit(bool numerator);
    /// The denominator choice, opened at the mouse cursor.
    void ShowDenominatorMenu();

    bool eventFilter(QObject* watched, QEvent* event) override;

    QLineEdit* numerator_field() const { return ts1_et_; }
    QLineEdit* denominator_field() const { return ts2_et_; }
    QPushButton* post_button() const { return post_bt_; }

private:
    QList<int> units_;
    QLineEdit* ts1_et_;
    QLineEdit* ts2_et_;
    QPushButton* sel_bt_;
    QPushButton* post_bt_;
};

}  // namespace zerlin
