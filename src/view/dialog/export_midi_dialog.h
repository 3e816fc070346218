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

}  // namespace zerlin
