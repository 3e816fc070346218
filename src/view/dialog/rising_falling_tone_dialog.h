#pragma once
#include <QDialog>
#include <QIntValidator>

class QLineEdit;

namespace zerlin {

/// An int validator whose fix-up puts the range's top in place of an unfinished entry (empty, a
/// lone sign, a single digit above the top), so a field it guards never stays unfinished.
class FixUpIntValidator final : public QIntValidator {
    Q_OBJECT
public:
    using QIntValidator::QIntValidator;

    void fixup(QString& input) const override;
};

/// Asks for an audio pattern's pitch shift, -6 to 6 semitones. Confirming a value other than the
/// current shift emits notifyToneChange. Deletes itself when closed. GUI thread only.
class RisingFallingToneDialog final : public QDialog {
    Q_OBJECT
public:
    RisingFallingToneDialog(int tone, QWidget* parent);

    QLineEdit* tone_field() const { return tone_edit_; }

signals:
    void notifyToneChange(int tone);

public slots:
    /// The menu of shift values, opened above the mouse cursor.
    void toneSelClick();

private:
    void Confirm();

    int current_tone_;
    QLineEdit* tone_edit_;
};

}  // namespace zerlin
