#pragma once
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/export_request.h"
#include "center/app_config_center.h"
#include "models/rendering/work_rendering_response_event.h"

namespace zerlin {

class Document;
class ExportAudioSetting;
class StagedTargets;

/// One audio export run after the user has chosen: the export rendering, the label submission,
/// the engine's export of the mix or of each unmuted track, the tag clip in front of every file of
/// a labelled export, the "AIGC" metadata in every file, and the usage event. Everything is
/// written beside the targets, which are replaced only once all of that has succeeded. Reads the
/// choices from the export setting record and the document's work; reports where it stands through its
/// signals and knows no widget. The record is saved after a success, not after a failure.
/// GUI thread only; the tag clip goes in on the worker pool (WorkerPool()).
class AudioExportFlow final : public QObject {
    Q_OBJECT
public:
    /// One output file: the engine id that feeds it and its path.
    struct Target {
        int engine_id = -1;
        QString path;
    };

    /// Exports `document`'s work. `cancelled` tells whether the user dropped the current attempt
    /// (the progress window's "取消"); asked before the label submission and before the engine
    /// export.
    AudioExportFlow(Document& document, ExportAudioSetting& setting, QString tag_clip_path, QString label_id,
                    QString label_json, std::function<bool()> cancelled = {}, QObject* parent = nullptr);
    ~AudioExportFlow() override;

    /// A new attempt: asks for the export rendering; the rest follows its answers.
    void Start(bool labelled);
    /// No one watches the attempt any more: the engine's end of export writes nothing.
    void Abandon();

    /// The files the current choices would write; per track, muted tracks give none.
    std::vector<Target> Targets() const;
    /// The engine export the current choices and the document's work make, to `targets`.
    ExportRequest Request(const std::vector<Target>& targets) const;
    /// The files of the current attempt (UTF-8).
    const std::vector<std::string>& output_paths() const { return output_paths_; }

    /// ".mp3", ".m4a" or ".wav" for a format index.
    static QString Suffix(int format);
    /// The name of a format of the format table ("MP3", "AAC", "WAV"); empty outside the table.
    static QString FormatName(int format);
    /// The bit rates or depths on offer for a format; empty outside the table.
    static AppConfigCenter::OptionList FormatOptions(int format);
    /// The export's name for the open work: its file's name without the suffix, or the name the
    /// editor gives a work never saved.
    static QString DefaultName();
    /// `name` made safe as one file-name part: "/", "\" and characters file systems refuse become "_".
    static QString SafeFileNamePart(const QString& name);
    /// Why files could not be written into `folder`, in the user's words: no folder, a full disk
    /// (less than `needed_bytes` free), no permission, a target held by another program or
    /// read-only. Empty when none of these is found.
    static QString WriteProblem(const QString& folder, const std::vector<std::string>& paths, qint64 needed_bytes);

public slots:
    void OnRenderingAnswer(const WorkRenderingResponseEvent& event);
    void OnLabelSubmitted(QString text, bool export_audio);
    void OnLabelSubmitFailed(QString text, bool export_audio);
    void OnEngineProgress(double fraction);
    void OnEngineFinished();
    /// The engine export ended without its files (a full disk, an I/O error).
    void OnEngineFailed();

signals:
    /// 0 preparing (the export rendering), 1 the engine exporting, 3 finished and writing the files.
    void StageChanged(int stage);
    void ProgressChanged(int percent);
    /// The attempt failed; `shown_reason` is in the user's words. The choices stay for another try.
    void AttemptFailed(const QString& shown_reason);
    /// Every file is in place and the choices are saved.
    void Succeeded();

private:
    void StartEngineExport();
    void WriteTags();
    /// `reason` goes to the usage event, `shown_reason` to the user.
    void FailAttempt(const QString& reason, const QString& shown_reason);
    void TrackFailure(const QString& reason);
    void TrackSuccess();
    bool Cancelled() const { return cancelled_ && cancelled_(); }

    Document& document_;
    ExportAudioSetting& setting_;
    QString tag_clip_path_;
    QString label_id_;
    QString label_json_;
    std::function<bool()> cancelled_;
    bool labelled_ = true;
    bool label_submitted_ = false;
    bool abandoned_ = false;
    std::vector<std::string> output_paths_;
    // The current attempt's files beside their targets; shared with a prepend job on the pool.
    std::shared_ptr<StagedTargets> staged_;
    qint64 needed_bytes_ = 0;  // the current attempt's files together, estimated

    // Where the current attempt stands, so that answers meant for another request (a playback
    // rendering, the MIDI export's submission, a late answer after a failure) start nothing: the
    // bus's answers do not name their request.
    enum class Stage {
        kIdle,
        kRendering,   ///< waits for the export rendering's end
        kSubmitting,  ///< waits for the label submission's answer
        kExporting,   ///< the engine writes the files
        kWriting,     ///< the tag clip and the tags go in; then the targets are replaced
    };
    Stage stage_ = Stage::kIdle;
};

}  // namespace zerlin
