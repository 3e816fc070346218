#pragma once
#include <QDialog>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "models/rendering/work_rendering_response_event.h"
#include "view/dialog/export_audio_progress_dialog.h"

class QAction;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace zerlin {

class ExportAudioSetting;
class StagedTargets;

/// The audio export: the user's choices (kept in the export setting record), then the whole run —
/// the AI-label notice, the export rendering, the label submission, the engine's export of the
/// mix or of each unmuted track, the tag clip in front of every file of a labelled export, the
/// "AIGC" metadata in every file and the usage event. The files replace their targets only once
/// all of that has succeeded. Built anew for each export by the top tool
/// bar once the label is known; deletes itself when closed. GUI thread only.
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

    ExportAudioSettingDialog(QString ai_tag_path, QString aigc_id, QString aigc_text, QWidget* parent = nullptr);
    ~ExportAudioSettingDialog() override;

    const QString& ai_tag_path() const { return ai_tag_path_; }
    const QString& aigc_id() const { return aigc_id_; }
    const QString& aigc_text() const { return aigc_text_; }
    /// The files of the current export attempt (UTF-8).
    const std::vector<std::string>& output_paths() const { return output_paths_; }
    ExportAudioProgressDialog* progress_dialog() const { return progress_; }

    /// Why files could not be written into `folder`, in the user's words: no folder, a full disk
    /// (less than `needed_bytes` free), no permission, a target held by another program or
    /// read-only. Empty when none of these is found.
    static QString WriteProblem(const QString& folder, const std::vector<std::string>& paths, qint64 needed_bytes);

    /// `name` made safe as one file-name part: "/", "\" and characters file systems refuse become "_".
    static QString SafeFileNamePart(const QString& name);

public slots:
    void SlUpdateExportProgress(double fraction);
    void SlExportSuccess();
    /// The engine export ended without its files (a full disk, an I/O error).
    void SlExportFailed();
    void SlSubmitTagInfoFailByNet(QString text, bool export_audio);
    void SlSubmitTagInfoSuccess(QString text, bool export_audio);
    void onNameChanged(const QString& text);
    void onCb1Check();
    void onCb2Check();
    void onCb3Check();
    void onCbox1Change(QAction* action);
    void onCbox2Change(QAction* action);
    void onCbox3Change(QAction* action);
    void onPost();
    void onCancel();
    void SlHandleRenderingResult(const WorkRenderingResponseEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// One output file: the engine id that feeds it and its path.
    struct Target {
        int engine_id = -1;
        QString path;
    };

    void BuildForm();
    void InitSettingView();
    void ChooseSaveFolder();
    void ShowFormatMenu();
    void ShowBitMenu();
    void ShowSampleRateMenu();
    void ShowBitCaption();
    void PopUpMenu(const QStringList& items, int marked, void (ExportAudioSettingDialog::*slot)(QAction*));
    void AskUnlabelledExport();
    void StartExportRendering();
    void StartAudioExport();
    void SaveExportSetting();
    void WriteAigcTags();
    /// `reason` goes to the usage event, `shown_reason` to the user.
    void FailAttempt(const QString& reason, const QString& shown_reason);
    void TrackExportFail(const QString& reason);
    void TrackExportSuccess();

    QString Suffix() const;
    /// The files the current choices would write; per track, muted tracks give none.
    std::vector<Target> Targets() const;
    int RunModal(QDialog* dialog);
    /// Whether the progress window's "取消" stopped the current attempt.
    bool AttemptCancelled() const;

    ExportAudioSetting& setting_;

    QLabel* label_ = nullptr;
    QLineEdit* file_name_edit_ = nullptr;
    QLabel* file_path_label_ = nullptr;
    QPushButton* file_save_bt_ = nullptr;
    QRadioButton* cb1_1_bt_ = nullptr;
    QRadioButton* cb1_2_bt_ = nullptr;
    QRadioButton* cb2_1_bt_ = nullptr;
    QRadioButton* cb2_2_bt_ = nullptr;
    QRadioButton* cb3_1_bt_ = nullptr;
    QRadioButton* cb3_2_bt_ = nullptr;
    QButtonGroup* range_group_ = nullptr;
    QButtonGroup* track_group_ = nullptr;
    QButtonGroup* channel_group_ = nullptr;
    QWidget* cbox1_parent_layout_ = nullptr;
    QWidget* cbox2_parent_layout_ = nullptr;
    QWidget* cbox3_parent_layout_ = nullptr;
    QLabel* cbox1_text1_label_ = nullptr;
    QLabel* cbox2_text1_label_ = nullptr;
    QLabel* bit_caption_ = nullptr;
    QLabel* cbox3_text1_label_ = nullptr;
    QPushButton* cancel_bt_ = nullptr;
    QPushButton* post_bt_ = nullptr;

    QPointer<ExportAudioProgressDialog> progress_;
    QString aigc_id_;
    QString aigc_text_;
    QString ai_tag_path_;
    bool tag_submitted_ = false;
    std::vector<std::string> output_paths_;
    // The current attempt's files beside their targets; shared with a prepend job on the pool.
    std::shared_ptr<StagedTargets> staged_;
    qint64 needed_bytes_ = 0;  // the current attempt's files together, estimated
    bool labelled_ = true;

    // Where the current attempt stands, so that answers meant for another request (a playback
    // rendering, the MIDI export's submission, a late answer after a failure) start nothing.
    bool awaiting_rendering_ = false;
    bool awaiting_submission_ = false;
    bool exporting_ = false;
    bool writing_ = false;
};

}  // namespace zerlin
