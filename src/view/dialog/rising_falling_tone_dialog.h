#pragma once
#include <QDialog>

class QSpinBox;

namespace zerlin {

/// Asks for an audio pattern's pitch shift, -6 to 6 semitones. Confirming a changed value emits
/// notifyToneChange. Deletes itself when closed. GUI thread only.
class RisingFallingToneDialog final : public QDialog {
    Q_OBJECT
public:
    RisingFallingToneDialog(int shift, QWidget* parent);

signals:
    void notifyToneChange(int shift);

private:
    int initial_shift_;
    QSpinBox* shift_box_;
};

}  // namespace zerlin
