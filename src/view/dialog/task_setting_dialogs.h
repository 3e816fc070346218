#pragma once
#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace zerlin {

/// Says that a cloud audio task takes audio of 5 to 300 seconds only. Closes on its button.
class DryLimitDialog final : public QDialog {
    Q_OBJECT
public:
    explicit DryLimitDialog(QWidget* parent = nullptr);
};

/// Settings of a vocal-to-MIDI task. Not complete yet: one check box (apply the pitch line) and a
/// start button, which emits StartCovert and closes.
class DryToMidiDialog final : public QDialog {
    Q_OBJECT
public:
    explicit DryToMidiDialog(QWidget* parent = nullptr);

    QCheckBox* pitch_line_box() const { return pitch_line_box_; }

public slots:
    void Start();

signals:
    void StartCovert(bool apply_pitch_line);

private:
    QCheckBox* pitch_line_box_ = nullptr;
};

/// Settings of a separation task. Not complete yet: the output folder is typed (no chooser) and
/// the format is picked from "wav" and "mp3"; confirming a non-empty folder emits
/// postSettingResult and closes.
class VocalBgmSeparateDialog final : public QDialog {
    Q_OBJECT
public:
    explicit VocalBgmSeparateDialog(QWidget* parent = nullptr);

    QLineEdit* folder_edit() const { return folder_edit_; }
    QComboBox* format_box() const { return format_box_; }

public slots:
    void Confirm();

signals:
    void postSettingResult(QString folder, QString format);

private:
    QLineEdit* folder_edit_ = nullptr;
    QComboBox* format_box_ = nullptr;
};

}  // namespace zerlin
