#pragma once
#include <QDialog>
#include <QPointer>
#include <QString>

#include <functional>

#include "view/dialog/export_audio_progress_dialog.h"

class QAction;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace zerlin {

class AudioExportFlow;
class Document;
class ExportAudioSetting;

/// The audio export's choices: the user names the output, picks the folder, the range, merged or
/// per track, the channels, the format and its quality, all kept in the export setting record;
/// then the AI-label notice and the run, which AudioExportFlow does while this dialog shows its
/// progress and outcome. Built anew for each export by the top tool bar once the label is known;
/// deletes itself when closed. GUI thread only.
class ExportAudioSettingDialog final : public QDialog {
    Q_OBJECT
public:
    /// Tests only: stand in for the modal questions. `run` gets each notice or overwrite question
    /// in place of its exec() and returns what exec() would; `choose_folder` answers the folder
    /// chooser. Empty members leave the real dialogs.
    struct ModalSeams {
        std::function<int(QDialog* dialog)> run;
        std::function<QString()> choose_folder;
    };
    static void SetModalSeamsForTest(ModalSeams seams);

    ExportAudioSettingDialog(Document& document, QString ai_tag_path, QString aigc_id, QString aigc_text,
                             QWidget* parent = nullptr);
    ~ExportAudioSettingDialog() override;

    ExportAudioProgressDialog* progress_dialog() const { return progress_window_; }

public slots:
    void OnNameEdited(const QString& text);
    void OnRangeChosen();
    void OnTrackModeChosen();
    void OnChannelsChosen();
    void OnFormatChosen(QAction* action);
    void OnQualityChosen(QAction* action);
    void OnSampleRateChosen(QAction* action);
    void OnConfirm();
    void OnCancel();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    /// Every show centres the dialog over the window below it (the screen when there is none):
    /// left to the platform, a show after the notices or after a cancelled run could land in
    /// the screen's corner.
    void showEvent(QShowEvent* event) override;

private:
    void BuildForm();
    void InitSettingView();
    void ChooseSaveFolder();
    void ShowFormatMenu();
    void ShowQualityMenu();
    void ShowSampleRateMenu();
    void ShowQualityCaption();
    void PopUpMenu(const QStringList& items, int marked, void (ExportAudioSettingDialog::*slot)(QAction*));
    void AskUnlabelledExport();
    void ShowStage(int stage);
    void ShowFailure(const QString& reason);
    void FinishExport();
    int RunModal(QDialog* dialog);

    ExportAudioSetting& setting_;

    QLabel* title_label_ = nullptr;
    QLineEdit* name_edit_ = nullptr;
    QLabel* folder_label_ = nullptr;
    QPushButton* choose_folder_button_ = nullptr;
    QRadioButton* whole_song_radio_ = nullptr;
    QRadioButton* loop_range_radio_ = nullptr;
    QRadioButton* merged_radio_ = nullptr;
    QRadioButton* per_track_radio_ = nullptr;
    QRadioButton* mono_radio_ = nullptr;
    QRadioButton* stereo_radio_ = nullptr;
    QButtonGroup* range_group_ = nullptr;
    QButtonGroup* track_group_ = nullptr;
    QButtonGroup* channel_group_ = nullptr;
    QWidget* format_box_ = nullptr;
    QWidget* quality_box_ = nullptr;
    QWidget* sample_rate_box_ = nullptr;
    QLabel* format_label_ = nullptr;
    QLabel* quality_label_ = nullptr;
    QLabel* quality_caption_ = nullptr;
    QLabel* sample_rate_label_ = nullptr;
    QPushButton* cancel_button_ = nullptr;
    QPushButton* confirm_button_ = nullptr;

    QPointer<ExportAudioProgressDialog> progress_window_;
    AudioExportFlow* flow_ = nullptr;
};

}  // namespace zerlin
