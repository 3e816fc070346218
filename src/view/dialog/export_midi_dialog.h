#pragma once
#include <QDialog>
#include <QString>

class QLineEdit;

namespace zerlin {

/// Asks for the MIDI file's name and folder. Not complete yet: the folder is typed, there is no
/// folder chooser and nothing is remembered. Emits postSettingResult only on a confirm with a
/// non-empty name and folder. GUI thread only.
class ExportMidiDialog final : public QDialog {
    Q_OBJECT
public:
    explicit ExportMidiDialog(QWidget* parent = nullptr);

    QLineEdit* name_edit() const { return name_edit_; }
    QLineEdit* folder_edit() const { return folder_edit_; }

public slots:
    void Confirm();

signals:
    void postSettingResult(QString file_name, QString save_path);

private:
    QLineEdit* name_edit_ = nullptr;
    QLineEdit* folder_edit_ = nullptr;
};

/// Takes an audio export over once the AIGC label is known. Not complete yet: it only says that
/// audio export is not available and exports nothing.
class ExportAudioSettingDialog final : public QDialog {
    Q_OBJECT
public:
    ExportAudioSettingDialog(QString ai_tag_path, QString aigc_id, QString aigc_text, QWidget* parent = nullptr);

    const QString& ai_tag_path() const { return ai_tag_path_; }
    const QString& aigc_id() const { return aigc_id_; }
    const QString& aigc_text() const { return aigc_text_; }

private:
    QString ai_tag_path_;
    QString aigc_id_;
    QString aigc_text_;
};

}  // namespace zerlin
