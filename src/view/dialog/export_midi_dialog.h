#pragma once
#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace zerlin {

/// Asks for the MIDI file's name and folder, asks before an existing file is replaced, remembers
/// the folder ("preferences" / "preferences_export_midi_path") and hands name and folder to its
/// opener, which writes the file. Built anew for every export; deletes itself when closed. GUI
/// thread only.
class ExportMidiDialog final : public QDialog {
    Q_OBJECT
public:
    /// Tests only: `run` answers the overwrite question in place of its exec(); `choose_folder`
    /// gets the folder shown and answers the folder chooser. Empty members leave the real dialogs.
    struct ModalSeams {
        std::function<int(QDialog* dialog)> run;
        std::function<QString(const QString& start)> choose_folder;
    };
    static void SetModalSeamsForTest(ModalSeams seams);

    explicit ExportMidiDialog(QWidget* parent = nullptr);

signals:
    void postSettingResult(QString file_name, QString save_path);

public slots:
    void onPost();
    void onCancel();

private:
    void BuildForm();
    void ChooseFolder();

    QLineEdit* file_name_edit_ = nullptr;
    QLabel* file_path_label_ = nullptr;
    QPushButton* file_save_bt_ = nullptr;
    QPushButton* cancel_bt_ = nullptr;
    QPushButton* post_bt_ = nullptr;
};

}  // namespace zerlin
