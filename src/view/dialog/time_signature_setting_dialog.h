#pragma once
#include <QDialog>

class QPushButton;
class QSpinBox;

namespace zerlin {

/// Asks for a time signature whose numerator and denominator are each 1, 2, 4, 8 or 16. Deletes
/// itself when closed: read it from a handler of accepted(). GUI thread only.
class TimeSignatureSettingDialog final : public QDialog {
    Q_OBJECT
public:
    explicit TimeSignatureSettingDialog(QWidget* parent);

    /// The numerator snapped to the nearest of 1, 2, 4, 8, 16.
    int GetBeatX() const;
    /// The denominator snapped to the nearest of 1, 2, 4, 8, 16.
    int GetBeatY() const;

    QSpinBox* numerator_field() const { return beat_x_; }
    QSpinBox* denominator_field() const { return beat_y_; }
    QPushButton* post_button() const { return post_bt_; }

private:
    QSpinBox* beat_x_;
    QSpinBox* beat_y_;
    QPushButton* post_bt_;
};

}  // namespace zerlin
