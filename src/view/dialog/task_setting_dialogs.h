#pragma once
#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QPushButton;
class QRadioButton;

namespace zerlin {

/// Says that a cloud audio task takes audio of 5 to 300 seconds only. Both buttons close it.
class DryLimitDialog final : public QDialog {
    Q_OBJECT
public:
    explicit DryLimitDialog(QWidget* parent = nullptr);
};

/// Confirms a vocal-to-MIDI task, with the option "应用人声音高线" (selected when it opens).
class DryToMidiDialog final : public QDialog {
    Q_OBJECT
public:
    explicit DryToMidiDialog(QWidget* parent = nullptr);

    QRadioButton* pitch_line_button() const { return radio_button_; }

signals:
    void StartCovert(bool apply_pitch_line);

private:
    QRadioButton* radio_button_ = nullptr;
};

/// Settings of a separation task: output format (".MP3" or ".WAV") and output folder, the last
/// one used by default.
class VocalBgmSeparateDialog final : public QDialog {
    Q_OBJECT
public:
    /// Asked in place of the system folder dialog when set (tests); gets the starting folder.
    using FolderAnswer = std::function<QString(const QString& start)>;

    explicit VocalBgmSeparateDialog(QWidget* parent = nullptr);

    static void SetFolderAnswer(FolderAnswer answer);

    QLabel* file_path_label() const { return file_path_label_; }

public slots:
    void onPost();
    void onCancel();

signals:
    void postSettingResult(QString folder, QString format);

private:
    void ChooseFolder();

    QRadioButton* mp3_button_ = nullptr;
    QRadioButton* wav_button_ = nullptr;
    QLabel* file_path_label_ = nullptr;
    QPushButton* post_button_ = nullptr;
};

}  // namespace zerlin
