/*
 * Runs an audio export as a chain in which each answer starts the next step: rendering, label
 * submission, engine export into staged files, an optional prepended clip, tags, and the commit
 * onto the targets. `stage_` names the answer being waited for, and handlers drop signals that
 * arrive in another stage. Failures end in FailAttempt, which gives up the staged files, tells the
 * user and reports the usage event. Once the label is submitted, `label_submitted_` lets a later
 * attempt skip that step.
 */
#include "interchange/audio_export_flow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QStorageInfo>
#include <QTemporaryFile>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <map>

#include "audio/audio_bridge.h"
#include "audio/audio_control.h"
#include "audio/sdk/audio_sdk.h"
#include "center/sensor_center.h"
#include "center/user_work_center.h"
#include "common/file_name_chars.h"
#include "common/log_line.h"
#include "document/document.h"
#include "models/model_provider.h"
#include "models/network/bean_convert_utils.h"
#include "interchange/aigc_tag_writer.h"
#include "interchange/staged_targets.h"
#include "interchange/work_lyric_text.h"
#include "models/song_length.h"
#include "util/app_paths.h"
#include "util/worker_pool.h"
#include "works/bean/track.h"
#include "works/bean/work.h"

namespace zerlin {

namespace {

// The reasons the usage event reports; the user sees reasons of their own.
constexpr char kReasonRendering[] = "导出失败：AI合成失败";
constexpr char kReasonSubmit[] = "导出信息提交失败，页面停留超时，请关闭后重新打开";
constexpr char kReasonEngine[] = "导出失败：AudioSDK导出返回失败";
constexpr char kReasonPrepend[] = "导出失败：音频标识添加失败";
constexpr char kReasonTags[] = "导出失败：AIGC元数据写入失败";
constexpr char kReasonReplace[] = "导出失败：无法替换原有文件";

QString ProtectedText(const QString& target) {
    return AudioExportFlow::tr("文件“%1”为只读，未覆盖，请换个名称或位置导出~").arg(QFileInfo(target).fileName());
}

// The first value of the chosen entry, or 0 when the stored index lies outside the table.
int ExportOptionValue(const AppConfigCenter::OptionList& options, int index) {
    return index >= 0 && index < options.size() ? options.at(index).first() : 0;
}

}  // namespace

AudioExportFlow::AudioExportFlow(Document& document, ExportAudioSetting& setting, QString tag_clip_path,
                                 QString label_id, QString label_json, std::function<bool()> cancelled,
                                 QObject* parent)
    : QObject(parent),
      document_(document),
      setting_(setting),
      tag_clip_path_(std::move(tag_clip_path)),
      label_id_(std::move(label_id)),
      label_json_(std::move(label_json)),
      cancelled_(std::move(cancelled)) {
    ModelProvider* bus = ModelProvider::GetInstance();
    connect(bus, &ModelProvider::SnRepRenderingByWorkRendering, this, &AudioExportFlow::OnRenderingAnswer);
    AudioControl* control = AudioControl::GetInstance();
    // Queued, so these handlers run from the event loop even if the engine signals while
    // ExportTracks is still running. StartEngineExport sets the exporting stage only after that
    // call returns, and a direct signal would be dropped.
    connect(control, &AudioControl::ExportAudioProgress, this, &AudioExportFlow::OnEngineProgress,
            Qt::QueuedConnection);
    connect(control, &AudioControl::ExportAudioEnd, this, &AudioExportFlow::OnEngineFinished, Qt::QueuedConnection);
    connect(control, &AudioControl::ExportAudioFailed, this, &AudioExportFlow::OnEngineFailed, Qt::QueuedConnection);
    connect(bus, &ModelProvider::SnRepSubmitAiTagInfoFailByNet, this, &AudioExportFlow::OnLabelSubmitFailed);
    connect(bus, &ModelProvider::SnRepSubmitAiTagInfoSuccessByNet, this, &AudioExportFlow::OnLabelSubmitted);
}

AudioExportFlow::~AudioExportFlow() = default;

// ==== Names and tables

QString AudioExportFlow::Suffix(int format) {
    switch (format) {
        case 0:
            return QStringLiteral(".mp3");
        case 1:
            return QStringLiteral(".m4a");
        // Every index other than 0 and 1 counts as wav.
        default:
            return QStringLiteral(".wav");
    }
}

QString AudioExportFlow::FormatName(int format) {
    const auto& formats = AppConfigCenter::GetFormatTable();
    return format >= 0 && format < formats.size() ? formats.at(format).firstKey() : QString();
}

AppConfigCenter::OptionList AudioExportFlow::FormatOptions(int format) {
    const auto& formats = AppConfigCenter::GetFormatTable();
    // An index outside the table gives an empty list, which ExportOptionValue in turn makes 0.
    return format >= 0 && format < formats.size() ? formats.at(format).first() : AppConfigCenter::OptionList{};
}

QString AudioExportFlow::DefaultName() {
    UserWorkCenter* works = UserWorkCenter::GetInstance();
    const QString path = works->GetWorkPath(works->GetCurrentWorkId());
    // A new work or an opened example has no file yet: it goes by the name the editor shows for it.
    return path.isEmpty() ? tr("未命名工程") : AppPaths::BaseNameOfPath(path);
}

QString AudioExportFlow::SafeFileNamePart(const QString& name) { return ReplaceUnsafeFileNameChars(name); }

std::vector<AudioExportFlow::Target> AudioExportFlow::Targets() const {
    std::vector<Target> targets;
    const QString folder = setting_.save_path() + QDir::separator();
    // Only the name is cleaned; the folder must keep its separators.
    const QString name = SafeFileNamePart(setting_.name());
    const QString suffix = Suffix(setting_.format_index());
    // Any value but 1 exports the master node into one file; 1 gives a file for each track that is
    // not muted.
    if (setting_.is_sub_track() != 1) {
        targets.push_back({AudioBridge::GetInstance()->GetMasterNodeId(), folder + name + suffix});
        return targets;
    }
    const std::shared_ptr<Work> work = document_.work();
    if (!work) {
        return targets;
    }
    // Numbers are track positions: a muted track leaves a gap.
    for (int i = 0; i < work->GetTrackCount(); ++i) {
        const std::shared_ptr<Track> track = work->GetTrack(i);
        if (!track || track->mute()) {
            continue;
        }
        // With track 2 of three muted, song "Demo" and third track "Lead", the mp3 files are
        // numbered 1 and 3, the last being "#3_Demo_Lead.mp3". The number is filled in before the
        // names are joined on, so a "%1" inside a name stays as it is.
        targets.push_back({track->engine_track_id(), folder + QStringLiteral("#%1_").arg(i + 1) + name +
                                                         QLatin1Char('_') + SafeFileNamePart(track->name()) + suffix});
    }
    return targets;
}

ExportRequest AudioExportFlow::Request(const std::vector<Target>& targets) const {
    ExportRequest request;
    for (const Target& target : targets) {
        // Ids and paths run in parallel: the entry at one index of each belongs to the same
        // target.
        request.engine_ids.push_back(target.engine_id);
        request.paths.push_back(target.path.toStdString());
    }
    request.metadata = BeanConvertUtils::JStr2AiTagLabel(label_json_);
    request.format = ExportFormatOf(setting_.format_index());
    // The switch is 0 or 1 and becomes the channel count: 0 gives 1, 1 gives 2.
    request.channels = setting_.is_single_track() + 1;
    request.sample_rate = ExportOptionValue(AppConfigCenter::GetSampleRateTable(), setting_.sample());
    request.bits = ExportOptionValue(FormatOptions(setting_.format_index()), setting_.quality_index());
    // Without a work the times keep the request's defaults.
    if (const std::shared_ptr<Work> work = document_.work()) {
        double end = 0;
        if (setting_.is_range() == 1) {
            // A loop that starts before tick 0 is cut to the start of the song; its end is used as
            // it is.
            request.start_seconds = work->TickToSecond(std::max(work->loop_start(), 0));
            end = work->TickToSecond(work->loop_end());
        } else {
            // To the last note or clip and its reverb's tail, not to the end of a pattern's silence.
            const SongRange song = WholeSongRange(*work);
            request.start_seconds = song.start;
            end = song.end;
        }
        request.duration_seconds = end - request.start_seconds;
    }
    return request;
}

// Looks for a cause that can be shown to the user, from the folder down to the single file; the
// first one found wins. An empty result means that none was found, not that writing will work, so
// callers have a text of their own for that case.
QString AudioExportFlow::WriteProblem(const QString& folder, const std::vector<std::string>& paths,
                                      qint64 needed_bytes) {
    if (folder.isEmpty()) {
        return {};
    }
    if (!QDir(folder).exists()) {
        return tr("无法创建导出文件夹“%1”").arg(folder);
    }
    const QStorageInfo storage(folder);
    // A negative count means the free space is unknown, and then the test is passed over.
    if (storage.isValid() && storage.bytesAvailable() >= 0 && storage.bytesAvailable() < needed_bytes) {
        return tr("磁盘空间不足");
    }
    // Creating a real file tests what permission bits may not tell. The probe is deleted when it
    // goes out of scope.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".zerlin_export_XXXXXX")));
    if (!probe.open()) {
        return tr("没有写入该文件夹的权限");
    }
    for (const std::string& path : paths) {
        const QString file = QString::fromStdString(path);
        // Opening with these flags does not empty the file, so the test leaves its content as it
        // is. The check for existence also keeps it from creating a missing target.
        QFile target(file);
        // Only a file that is there can be held by another program or be read-only.
        if (QFileInfo::exists(file) && !target.open(QIODevice::ReadWrite | QIODevice::Append)) {
            return tr("文件“%1”正被其他程序使用或为只读").arg(QFileInfo(file).fileName());
        }
    }
    return {};
}

// ==== The run

void AudioExportFlow::Start(bool labelled) {
    // Kept for two later steps: it goes out with the label submission and decides whether the clip
    // is prepended.
    labelled_ = labelled;
    emit StageChanged(0);
    // Set before the request, since an answer given during that call would otherwise find the
    // wrong stage and be dropped.
    stage_ = Stage::kRendering;
    setting_.set_start_time(QDateTime::currentDateTime());
    AudioControl::GetInstance()->RequestExportRendering();
}

// Raises a flag and stops nothing itself. When the engine finishes, OnEngineFinished sees it and
// neither tags nor commits the files.
void AudioExportFlow::Abandon() { abandoned_ = true; }

void AudioExportFlow::OnRenderingAnswer(const WorkRenderingResponseEvent& event) {
    if (stage_ != Stage::kRendering) {
        return;
    }
    // Answers that are neither idle nor failed leave the stage as it is, so the wait goes on.
    if (event.type() == WorkRenderingResponseEvent::kSingingIdle) {
        stage_ = Stage::kIdle;
        if (Cancelled()) {
            return;
        }
        // An earlier attempt got the label through and failed later, so this one goes straight to
        // the engine.
        if (label_submitted_) {
            StartEngineExport();
            return;
        }
        // As in Start, the stage comes first because the answer may arrive while the signal is
        // being emitted.
        stage_ = Stage::kSubmitting;
        emit ModelProvider::GetInstance()->SnReqSubmitAiTagInfo(label_id_, labelled_, CollectWorkLyricText(document_),
                                                                true);
    } else if (event.type() == WorkRenderingResponseEvent::kFailed) {
        stage_ = Stage::kIdle;
        FailAttempt(QString::fromUtf8(kReasonRendering), tr("歌声合成失败，请检查网络后重试"));
    }
}

void AudioExportFlow::OnLabelSubmitted(QString text, bool export_audio) {
    // The flag tells answers meant for an export from other submissions on the same bus.
    if (!export_audio || stage_ != Stage::kSubmitting) {
        return;
    }
    stage_ = Stage::kIdle;
    // Stays set if the export fails after this point, so a retry does not submit again.
    label_submitted_ = true;
    ZL_LOG_DEBUG("LOG_CAT_CREATE") << "export submit ai tag info success: " << text;
    StartEngineExport();
}

void AudioExportFlow::OnLabelSubmitFailed(QString text, bool export_audio) {
    if (!export_audio || stage_ != Stage::kSubmitting) {
        return;
    }
    stage_ = Stage::kIdle;
    label_submitted_ = false;
    ZL_LOG_DEBUG("LOG_CAT_CREATE") << "export submit ai tag info fail: " << text;
    FailAttempt(QString::fromUtf8(kReasonSubmit), tr("导出信息提交失败，请关闭后重新打开"));
}

void AudioExportFlow::StartEngineExport() {
    // "取消" on the progress window dropped this attempt, whatever answered since.
    if (Cancelled()) {
        ZL_LOG_DEBUG("LOG_CAT_RENDERING") << "export attempt cancelled before the engine export";
        return;
    }
    output_paths_.clear();
    // The result is not looked at here: if the export then fails to start, WriteProblem names the
    // missing folder.
    if (!QDir(setting_.save_path()).exists()) {
        QDir().mkpath(setting_.save_path());
    }
    const std::vector<Target> targets = Targets();
    std::vector<QString> paths;
    for (const Target& target : targets) {
        // The final paths are kept for WriteProblem, which checks the targets and not the staged
        // files.
        output_paths_.push_back(target.path.toStdString());
        paths.push_back(target.path);
    }
    // Everything is written beside the targets, which stay as they were unless all succeeds.
    staged_ = std::make_shared<StagedTargets>(paths);
    // Said before anything is rendered: a file the user protected is never replaced, as a save
    // does not replace one.
    if (const QString kept = staged_->ProtectedTarget(); !kept.isEmpty()) {
        FailAttempt(QString::fromUtf8(kReasonReplace), ProtectedText(kept));
        return;
    }
    ExportRequest request = Request(targets);
    // Request filled in the target paths; the swap makes the engine write to the staged ones.
    request.paths = staged_->staged();
    // Kept as a member because OnEngineFailed needs it for the disk space check long after this
    // call.
    needed_bytes_ = request.EstimatedBytes();
    // Every track muted: nothing to export, refused like the engine refuses.
    const bool ok = !request.engine_ids.empty() && AudioControl::GetInstance()->ExportTracks(request);
    ZL_LOG_DEBUG("LOG_CAT_RENDERING") << "===========导出参数：" << request.channels << "，" << request.sample_rate << "，"
                                      << request.bits << "，" << request.start_seconds << "，"
                                      << request.duration_seconds << "，" << ok;
    if (!ok) {
        // A fault of the folder, disk or file is named first. Only when there is none does the
        // text blame an empty range or the engine.
        QString why = WriteProblem(setting_.save_path(), output_paths_, needed_bytes_);
        if (why.isEmpty()) {
            // Written as a negation so that a duration that is not a number counts as nothing to
            // export, like 0 or less.
            const bool nothing = request.engine_ids.empty() || !(request.duration_seconds > 0);
            why = nothing ? tr("导出范围内没有可导出的内容") : tr("音频引擎未能开始导出");
        }
        FailAttempt(QString::fromUtf8(kReasonEngine), why);
        return;
    }
    stage_ = Stage::kExporting;
    emit StageChanged(1);
}

void AudioExportFlow::OnEngineProgress(double fraction) {
    if (stage_ == Stage::kExporting) {
        // The fraction is cut, not rounded: 0.427 shows as 42, and 100 appears only at 1.
        emit ProgressChanged(static_cast<int>(fraction * 100));
    }
}

void AudioExportFlow::OnEngineFinished() {
    if (stage_ != Stage::kExporting) {
        return;
    }
    stage_ = Stage::kIdle;
    if (abandoned_ || !staged_) {
        return;
    }
    // While the prepend job runs, this stage tells FailAttempt that the job still uses the files.
    stage_ = Stage::kWriting;
    emit StageChanged(3);
    if (!labelled_) {
        WriteTags();
        return;
    }
    auto* watcher = new QFutureWatcher<bool>(this);
    // The lambda holds the attempt weakly, so the connection does not keep its staged files alive.
    // If the attempt was dropped, `staged_` is empty or belongs to a newer one, and the late
    // result is ignored.
    connect(watcher, &QFutureWatcher<bool>::finished, this,
            [this, watcher, attempt = std::weak_ptr<StagedTargets>(staged_)] {
                const bool prepended = watcher->result();
                watcher->deleteLater();
                if (!staged_ || attempt.lock() != staged_) {
                    return;  // an attempt given up meanwhile
                }
                if (!prepended) {
                    // A file without the audible label is not a finished export: none replaces its target.
                    stage_ = Stage::kIdle;
                    FailAttempt(QString::fromUtf8(kReasonPrepend), tr("AI标识音频添加失败"));
                    return;
                }
                WriteTags();
            });
    // The job keeps the staged files alive: a flow gone meanwhile takes them only once it ends.
    // Files it could not finish are of no use: it removes them before it reports.
    watcher->setFuture(QtConcurrent::run(zerlin::WorkerPool(),
                                         [clip = tag_clip_path_.toStdString(), staged = staged_] {
                                             const bool prepended = audio::sdk::prependAudio(clip, staged->staged());
                                             if (!prepended) {
                                                 staged->Discard();
                                             }
                                             return prepended;
                                         }));
}

void AudioExportFlow::OnEngineFailed() {
    if (stage_ != Stage::kExporting) {
        return;
    }
    // Leaving the exporting stage lets FailAttempt discard the staged files and makes a second end
    // or failure signal have no effect.
    stage_ = Stage::kIdle;
    // The engine has removed what it could not finish; nothing is tagged, the choices are not
    // saved as if they had worked.
    const QString why = WriteProblem(setting_.save_path(), output_paths_, needed_bytes_);
    FailAttempt(QString::fromUtf8(kReasonEngine), why.isEmpty() ? tr("写入文件时出错，请检查磁盘空间后重试") : why);
}

void AudioExportFlow::WriteTags() {
    // Reached directly or after the prepend job; no job holds the files now, so a failure below
    // may discard them.
    stage_ = Stage::kIdle;
    const AudioTagMap tags{{"AIGC", label_json_.toStdString()}};
    // The tag format follows the suffix of the staged path, not that of the target.
    const std::map<std::string, bool> written = WriteAudioTags(staged_->staged(), tags);
    // all_of is true for an empty map, so no files at all has to be ruled out separately. One
    // untagged file fails the whole export.
    const bool all_written =
        !written.empty() && std::all_of(written.begin(), written.end(), [](const auto& entry) { return entry.second; });
    if (!all_written) {
        FailAttempt(QString::fromUtf8(kReasonTags), tr("AIGC信息写入失败"));
        return;
    }
    if (!staged_->Commit()) {
        // All or none: every target is as it was, unless the disk failed while one was put back.
        QString why;
        // Asked again because a target may have become read-only since the check before rendering.
        if (const QString kept = staged_->ProtectedTarget(); !kept.isEmpty()) {
            why = ProtectedText(kept);
        } else if (!staged_->left_replaced().empty()) {
            QStringList names;
            for (const QString& target : staged_->left_replaced()) {
                names << QFileInfo(target).fileName();
            }
            why = tr("导出未完成：%1 已是新导出的文件，其余文件保持原样").arg(names.join(QStringLiteral("、")));
        } else {
            why = WriteProblem(setting_.save_path(), output_paths_, needed_bytes_);
        }
        FailAttempt(QString::fromUtf8(kReasonReplace),
                    why.isEmpty() ? tr("写入文件时出错，请检查磁盘空间后重试") : why);
        return;
    }
    // Dropped before Succeeded is emitted, so a listener finds no attempt still open. The settings
    // are saved only here, so a failed export does not change the stored choices.
    staged_.reset();
    AppConfigCenter::GetInstance()->SaveExportSetting();
    TrackSuccess();
    emit Succeeded();
}

void AudioExportFlow::FailAttempt(const QString& reason, const QString& shown_reason) {
    // Nothing of a failed attempt stays and the targets are as they were. A prepend job still
    // running holds its files and removes them when it ends.
    if (staged_ && stage_ != Stage::kWriting) {
        staged_->Discard();
    }
    // Cleared before the signal, so that a slot that starts a new attempt does not have it wiped
    // afterwards, and a late prepend result finds its attempt gone.
    staged_.reset();
    emit AttemptFailed(shown_reason);
    TrackFailure(reason);
}

// ==== Analytics

void AudioExportFlow::TrackFailure(const QString& reason) {
    QStringList names;
    if (const std::shared_ptr<Work> work = document_.work()) {
        names = work->GetEditedParamNames();
    }
    // Counted before the event below reads the counters.
    setting_.CountExportFailure();
    SensorCenter::GetInstance()->TrackExportFile(false, reason, !names.isEmpty(), names, setting_.rendering_times(),
                                                 setting_.rendering_failed_times(), setting_.ElapsedSecondsText(),
                                                 setting_.name(), FormatName(setting_.format_index()));
}

void AudioExportFlow::TrackSuccess() {
    QStringList names;
    if (const std::shared_ptr<Work> work = document_.work()) {
        names = work->GetEditedParamNames();
    }
    SensorCenter::GetInstance()->TrackExportFile(true, QString(), !names.isEmpty(), names, setting_.rendering_times(),
                                                 setting_.rendering_failed_times(), setting_.ElapsedSecondsText(),
                                                 setting_.name(), FormatName(setting_.format_index()));
    // Comes after the event, which reads these counters. Failures do not reset them, so they run
    // on across attempts until one succeeds.
    setting_.ResetCounters();
}

}  // namespace zerlin
