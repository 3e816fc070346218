/*
 * Runs one cloud audio task per row, with requests and answers travelling as signals over the
 * ModelProvider bus. StartTask hashes the source file and asks for its status; the answers lead to
 * an upload, a delayed new check, downloads or a failure. Bus signals reach all connected rows, so
 * each bus slot first compares the MD5 with its own. The run ends in TaskSuccess, whose handler
 * passes the result to the track service and removes the row, or in TaskFail, whose handler keeps
 * the row and offers a retry.
 */
#include "view/task/task_item.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

#include "app/services/track_module_service.h"
#include "center/log_center.h"
#include "center/sensor_center.h"
#include "common/app_constants.h"
#include "common/file_name_chars.h"
#include "common/log_line.h"
#include "models/model_provider.h"
#include "util/app_paths.h"
#include "util/regular_file.h"
#include "view/task/task_model.h"
#include "view/theme/palette.h"
#include "view/widget/zl_toast.h"
#include "util/worker_pool.h"

namespace zerlin {
namespace {

constexpr char kTaskItemCategory[] = "LOG_CAT_TASK";
constexpr char kWav2Midi[] = "wav2midi";

// Shared by all rows; a new value takes effect when a row next starts its timer, not for a wait
// already running.
int g_poll_interval_ms = 15000;  // GUI thread only

ModelProvider* Bus() { return ModelProvider::GetInstance(); }

void Toast(int type, const QString& text) { ZLToast::GetInstance()->ShowToast(type, text); }

// A missing or non-array value gives an empty vector. A non-numeric element becomes 0, so the
// elements after it keep their index.
std::vector<float> FloatsOf(const QJsonValue& value) {
    const QJsonArray array = value.toArray();
    std::vector<float> floats;
    floats.reserve(static_cast<size_t>(array.size()));
    for (const QJsonValue& element : array) {
        floats.push_back(static_cast<float>(element.toDouble(0.0)));
    }
    return floats;
}

}  // namespace

TaskItem::TaskItem(std::shared_ptr<TaskModel> task, QWidget* parent) : QWidget(parent), task_(std::move(task)) {
    BuildForm();
    poll_timer_ = new QTimer(this);
    // Each delayed check has to be armed anew by StartCheck, so a row whose answer never comes
    // does not keep sending requests.
    poll_timer_->setSingleShot(true);
    connect(poll_timer_, &QTimer::timeout, this, [this] { RequestStatus(false); });
    ConnectProvider();
    // The row handles its own outcome signals. Within the GUI thread these connections are direct,
    // so the handler has finished when the emit returns, and it runs before slots that others
    // connect after construction.
    connect(this, &TaskItem::TaskFail, this, &TaskItem::HandleTaskFail);
    connect(this, &TaskItem::TaskSuccess, this, &TaskItem::HandleTaskSuccess);
    connect(close_btn_, &QPushButton::clicked, this, &TaskItem::RemoveTask);
    // A retry goes through the same StartTask as the first run, with the path the task already
    // holds.
    connect(retry_btn_, &QCheckBox::clicked, this, [this] { StartTask(GetSourcePath()); });
}

TaskItem::~TaskItem() = default;

void TaskItem::BuildForm() {
    setObjectName(QStringLiteral("zerlin__TaskItem"));
    setWindowTitle(tr("云端任务"));
    setFixedSize(400, 47);
    auto* column = new QVBoxLayout(this);
    column->setObjectName(QStringLiteral("verticalLayout_2"));
    column->setSpacing(0);
    column->setContentsMargins(20, 0, 20, 0);

    auto* line = new QWidget(this);
    line->setObjectName(QStringLiteral("widget_2"));
    auto* row = new QHBoxLayout(line);
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(16);
    row->setContentsMargins(0, 0, 0, 0);

    // This text and those of the other labels are placeholders; SetTaskUi replaces them on the
    // first StartTask.
    task_label_ = new QLabel(QStringLiteral("人声转midi中..."), line);
    task_label_->setObjectName(QStringLiteral("task_label_"));
    task_label_->setFixedWidth(70);
    task_label_->setStyleSheet(QStringLiteral("color:" THEME_TEXT_MUTED ";font-size:10px;"));
    name_label_ = new QLabel(QStringLiteral("TextLabel"), line);
    name_label_->setObjectName(QStringLiteral("name_label"));
    name_label_->setFixedWidth(100);
    name_label_->setStyleSheet(QStringLiteral("color:white;font-size:12px;"));
    state_label_ = new QLabel(QStringLiteral("TextLabel"), line);
    state_label_->setObjectName(QStringLiteral("state_label"));
    state_label_->setFixedSize(36, 18);
    state_label_->setAlignment(Qt::AlignCenter);

    auto* action_column = new QWidget(line);
    action_column->setObjectName(QStringLiteral("widget"));
    action_column->setFixedWidth(75);
    auto* actions = new QVBoxLayout(action_column);
    actions->setObjectName(QStringLiteral("verticalLayout"));
    actions->setSpacing(0);
    actions->setContentsMargins(0, 0, 0, 0);
    retry_btn_ = new QCheckBox(QStringLiteral("立即重试"), action_column);
    retry_btn_->setObjectName(QStringLiteral("retry_btn_"));
    // A button that is not checkable still emits clicked but keeps no checked state, so the box
    // acts as a push button whose indicator area shows the icon.
    retry_btn_->setCheckable(false);
    retry_btn_->setFixedSize(63, 18);
    retry_btn_->setCursor(Qt::PointingHandCursor);
    retry_btn_->setStyleSheet(QStringLiteral(
        "QCheckBox{color:white;font-size:10px;background-color:" THEME_ACCENT ";"
        "border:0.4px solid " THEME_BORDER_WASH ";border-radius:4px;}"
        "QCheckBox::indicator{width:10px;height:10px;image:url(:/img/tool_bar/export_icon);}"));
    time_label_ = new QLabel(QStringLiteral("预计等待5min"), action_column);
    time_label_->setObjectName(QStringLiteral("time_label_"));
    time_label_->setStyleSheet(QStringLiteral("color:" THEME_TEXT_SECONDARY ";font-size:10px;"));
    actions->addWidget(retry_btn_);
    actions->addWidget(time_label_);

    close_btn_ = new QPushButton(line);
    close_btn_->setObjectName(QStringLiteral("close_btn_"));
    close_btn_->setFixedSize(16, 16);
    close_btn_->setCursor(Qt::PointingHandCursor);
    close_btn_->setStyleSheet(QStringLiteral("QPushButton{border:none;image:url(:/img/task/close_normal);}"
                                             "QPushButton:hover{image:url(:/img/task/close_hover);}"));

    row->addWidget(task_label_);
    row->addWidget(name_label_);
    row->addWidget(state_label_);
    row->addWidget(action_column);
    row->addWidget(close_btn_);

    auto* separator = new QWidget(this);
    separator->setObjectName(QStringLiteral("widget_3"));
    separator->setFixedHeight(1);
    separator->setAttribute(Qt::WA_StyledBackground);
    separator->setStyleSheet(QStringLiteral("background-color:" THEME_SEPARATOR_SOFT ";"));

    column->addWidget(line);
    column->addWidget(separator);
}

// Keep this list and the one in DisconnectProvider in step: a signal connected only here would
// still reach the row after its removal.
void TaskItem::ConnectProvider() {
    ModelProvider* bus = Bus();
    connect(bus, &ModelProvider::SnRepUploadFileSuccessByNet, this, &TaskItem::UploadSuccess);
    connect(bus, &ModelProvider::SnRepUploadFileFailByNet, this, &TaskItem::UploadFail);
    connect(bus, &ModelProvider::SnRepCheckTaskStatusFailByNet, this, &TaskItem::CheckStatusFail);
    connect(bus, &ModelProvider::SnRepTaskStartUpload, this, &TaskItem::StartUpload);
    connect(bus, &ModelProvider::SnRepTaskNeedCheckStatus, this, &TaskItem::StartCheck);
    // qOverload picks the signal by its parameter types; the same types must be named again when
    // disconnecting.
    connect(bus, qOverload<QString, QString, bool>(&ModelProvider::SnRepTaskServerSuccess), this,
            &TaskItem::CheckStatusSuccess);
    connect(bus, &ModelProvider::SnRepDownloadFailByNet, this, &TaskItem::DownloadFail);
    connect(bus, &ModelProvider::SnRepDownloadSuccessByNet, this, &TaskItem::DownloadSuccess);
    connect(bus, &ModelProvider::SnRepTaskCountLimit, this, &TaskItem::CountLimit);
}

// Final for the row: StartTask does not clear removed_ or connect to the bus again.
void TaskItem::DisconnectProvider() {
    ModelProvider* bus = Bus();
    disconnect(bus, &ModelProvider::SnRepUploadFileSuccessByNet, this, &TaskItem::UploadSuccess);
    disconnect(bus, &ModelProvider::SnRepUploadFileFailByNet, this, &TaskItem::UploadFail);
    disconnect(bus, &ModelProvider::SnRepCheckTaskStatusFailByNet, this, &TaskItem::CheckStatusFail);
    disconnect(bus, &ModelProvider::SnRepTaskStartUpload, this, &TaskItem::StartUpload);
    disconnect(bus, &ModelProvider::SnRepTaskNeedCheckStatus, this, &TaskItem::StartCheck);
    disconnect(bus, qOverload<QString, QString, bool>(&ModelProvider::SnRepTaskServerSuccess), this,
               &TaskItem::CheckStatusSuccess);
    disconnect(bus, &ModelProvider::SnRepDownloadFailByNet, this, &TaskItem::DownloadFail);
    disconnect(bus, &ModelProvider::SnRepDownloadSuccessByNet, this, &TaskItem::DownloadSuccess);
    disconnect(bus, &ModelProvider::SnRepTaskCountLimit, this, &TaskItem::CountLimit);
    // Nothing more from this row: no pending status request, no result of a pending pool job.
    removed_ = true;
    poll_timer_->stop();
}

QString TaskItem::GetSourcePath() const { return task_->source_path(); }

// The one test that splits the two kinds of task; a type other than "wav2midi" is handled as a
// separation.
bool TaskItem::IsWave2Midi() { return task_->type() == QLatin1String(kWav2Midi); }

QString TaskItem::DisplayName() const {
    return task_->type() == QLatin1String(kWav2Midi) ? QStringLiteral("人声转midi") : QStringLiteral("人声伴奏分离");
}

QString TaskItem::OutputBase() const {
    if (!task_->output_name().isEmpty()) {
        return SafeFileBase(task_->output_name());
    }
    // baseName() stops at the first dot, so "take.1.wav" gives "take".
    return QFileInfo(task_->source_path()).baseName();
}

QString TaskItem::FreeOutputPath(const QString& folder, const QString& base, const QString& suffix) {
    // The folder is the user's: a file already there is theirs and is never replaced.
    const QString first = folder + QDir::separator() + base + QLatin1Char('.') + suffix;
    QString path = first;
    // Counting starts at 2 because the plain name is the first. exists() follows links and is
    // false for a dangling one, hence the separate symlink test.
    for (int n = 2; QFileInfo::exists(path) || QFileInfo(path).isSymLink(); ++n) {
        // arg() applies to the literal alone, so a "%1" inside the folder or base name is left as
        // it is.
        path = folder + QDir::separator() + base + QStringLiteral(" (%1).").arg(n) + suffix;
    }
    return path;
}

QString TaskItem::SafeFileBase(const QString& name) { return ReplaceUnsafeFileNameChars(name); }

QString TaskItem::TaskEndpoint() {
    const QString address = LogCenter::GetInstance()->TaskServiceAddress();
    // The log centre's address is used whole, without kPathUtils; that is appended only to the
    // REST base.
    if (!address.isEmpty()) {
        return address;
    }
    const QString base = Bus()->GetSettingString(NetworkProvider::kSettingsGroup, NetworkProvider::kRestBaseKey,
                                                 QString::fromLatin1(kRestServiceBase));
    return base + QLatin1String(kPathUtils);
}

void TaskItem::SetPollIntervalMs(int ms) { g_poll_interval_ms = ms; }

void TaskItem::StartTask(QString path) {
    // Besides the labels this computes retry_limit_, which StartCheck needs later in the run.
    SetTaskUi(false);
    task_->set_source_path(path);
    // The hash names this run on the bus and has to be set before the first request, or the
    // answers would not match the row.
    file_md5_ = AppPaths::FileMd5ByPath(path);
    running_ = true;
    succeeded_ = false;
    // Results of an earlier attempt must not count in this one: with vocals_done_ still true, the
    // accompaniment alone would complete a separation.
    download_failed_ = false;
    accompaniment_done_ = false;
    vocals_done_ = false;
    accompaniment_path_.clear();
    vocals_path_.clear();
    retry_counter_ = 0;
    // Sent after the reset, because a directly connected slot may answer within the emit and would
    // otherwise work on old state.
    RequestStatus(true);
    // TaskRestart is emitted from the second start on, so listeners can tell a retry from the
    // initial run.
    if (!first_start_) {
        emit TaskRestart();
    }
    first_start_ = false;
    ZL_LOG_DEBUG(kTaskItemCategory) << "task start task check status: " << file_md5_;
}

void TaskItem::RequestStatus(bool first_check) {
    emit Bus()->SnReqCheckTaskStatus(file_md5_, first_check, task_->type(), task_->output_format());
}

void TaskItem::StartUpload(QString md5) {
    if (md5 != file_md5_) {
        return;
    }
    ZL_LOG_DEBUG(kTaskItemCategory) << "task start upload: " << file_md5_;
    const auto type = IsWave2Midi() ? NetworkProvider::UPLOAD_WAV2MIDI : NetworkProvider::UPLOAD_WAVSPLIT;
    emit Bus()->SnReqUploadFileByNet(TaskEndpoint(), task_->source_path(), type, file_md5_);
}

void TaskItem::UploadSuccess(QString, QString md5) {
    if (md5 != file_md5_) {
        return;
    }
    ZL_LOG_DEBUG(kTaskItemCategory) << "task upload success: " << file_md5_;
    // The server's upload answer is not evaluated. The status check that follows is delayed by the
    // poll interval and counts as the first attempt.
    StartCheck(md5);
}

void TaskItem::UploadFail(QString, QString md5) {
    if (md5 != file_md5_) {
        return;
    }
    emit TaskFail(QStringLiteral("上传文件失败"));
    ZL_LOG_DEBUG(kTaskItemCategory) << "task upload fail.";
}

void TaskItem::StartCheck(QString md5) {
    if (md5 != file_md5_) {
        return;
    }
    // Counted before the comparison, so a limit of 4 allows four delayed checks and the fifth call
    // fails the task. At 15000 ms per wait that is 60 seconds of waiting, plus the time the
    // answers take.
    ++retry_counter_;
    ZL_LOG_DEBUG(kTaskItemCategory) << "task start check：" << file_md5_ << " retry cur: " << retry_counter_
                            << " retry count: " << retry_limit_;
    if (retry_counter_ > retry_limit_) {
        emit TaskFail(QStringLiteral("超过最大重试次数"));
        return;
    }
    // Starting a timer that is already running restarts it, so several calls in a row leave one
    // pending request.
    poll_timer_->start(g_poll_interval_ms);
}

void TaskItem::CheckStatusFail(QString md5, QString) {
    if (md5 != file_md5_) {
        return;
    }
    emit TaskFail(QStringLiteral("检查状态失败"));
}

// A wav2midi task fetches one JSON file. A separation needs this signal twice, once for each value
// of `accompaniment`, since each call requests one of the two files.
void TaskItem::CheckStatusSuccess(QString md5, QString url, bool accompaniment) {
    if (md5 != file_md5_) {
        return;
    }
    ZL_LOG_DEBUG(kTaskItemCategory) << "task server success: " << file_md5_;
    if (IsWave2Midi()) {
        // An intermediate file in the application's task folder, named after the hash, so it needs
        // no free name as the user's output does.
        const QString path = QDir(AppPaths::TaskFileDir()).filePath(file_md5_ + QStringLiteral(".json"));
        emit Bus()->SnReqDownloadFileByNet(url, QDir::toNativeSeparators(path), NetworkProvider::DOWNLOAD_TASK_WAV2MIDI,
                                           file_md5_);
        return;
    }
    const QString kind = accompaniment ? QStringLiteral("bgm") : QStringLiteral("vocals");
    // For source "song.mp3", no output name and format "wav", the accompaniment goes to
    // "song_bgm.wav", or to "song_bgm (2).wav" if that exists.
    const QString path = FreeOutputPath(task_->output_folder(), OutputBase() + QLatin1Char('_') + kind,
                                        task_->output_format());
    emit Bus()->SnReqDownloadFileByNet(
        url, path, accompaniment ? NetworkProvider::DOWNLOAD_TASK_ACCOMPANIMENT : NetworkProvider::DOWNLOAD_TASK_VOCALS,
        file_md5_);
}

void TaskItem::DownloadSuccess(QString, QString path, NetworkProvider::DOWNLOAD_TYPE type, QString md5) {
    if (md5 != file_md5_) {
        return;
    }
    ZL_LOG_DEBUG(kTaskItemCategory) << "task file download success: " << file_md5_ << " path: " << path;
    if (IsWave2Midi()) {
        // The hash alone is not enough: a download of another kind may carry the same one.
        if (type != NetworkProvider::DOWNLOAD_TASK_WAV2MIDI) {
            return;
        }
        const QString midi_path = QDir(AppPaths::TaskFileDir()).filePath(file_md5_ + QStringLiteral(".mid"));
        // Read here on the GUI thread and passed by value, so the pool job does not touch the
        // TaskModel.
        const bool apply = task_->GetApplyPitchLine();
        // Owned by the row: if the row is destroyed first, the watcher goes with it and the lambda
        // does not run. The job itself may still finish, which is harmless to the row because it
        // is static and works on its own arguments.
        auto* watcher = new QFutureWatcher<Wav2MidiResult>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
            // Deferred, because the watcher is still emitting finished at this point; its result
            // can be read below.
            watcher->deleteLater();
            if (removed_) {
                return;
            }
            Wav2MidiResult result = watcher->result();
            if (!result.ok) {
                emit TaskFail(QStringLiteral("midi文件解析失败"));
                return;
            }
            // Replaced as a whole: the arrays handed on earlier stay valid until this point.
            pitch_ = std::move(result.pitch);
            consonant_dur_ = std::move(result.consonant_dur);
            midi_path_ = result.midi_path;
            ZL_LOG_DEBUG(kTaskItemCategory) << "task midi success: " << midi_path_;
            emit TaskSuccess(midi_path_);
        });
        // Set after the connect, as a job that ends at once could otherwise finish before anyone
        // listens.
        watcher->setFuture(QtConcurrent::run(zerlin::WorkerPool(), &TaskItem::ParseWav2MidiResult, path,
                                             midi_path, apply));
        return;
    }
    if (type == NetworkProvider::DOWNLOAD_TASK_ACCOMPANIMENT) {
        accompaniment_done_ = true;
        accompaniment_path_ = path;
    } else if (type == NetworkProvider::DOWNLOAD_TASK_VOCALS) {
        vocals_done_ = true;
        vocals_path_ = path;
    } else {
        return;
    }
    // The two files may arrive in either order; the later one completes the task. The path sent is
    // that of the later file, while HandleTaskSuccess works from both stored paths.
    if (accompaniment_done_ && vocals_done_) {
        emit TaskSuccess(path);
    }
}

void TaskItem::DownloadFail(QString, QString, NetworkProvider::DOWNLOAD_TYPE type, QString md5) {
    if (md5 != file_md5_ || download_failed_) {
        return;
    }
    // Failures of unrelated downloads with the same hash are ignored.
    const bool ours = IsWave2Midi() ? type == NetworkProvider::DOWNLOAD_TASK_WAV2MIDI
                                    : type == NetworkProvider::DOWNLOAD_TASK_ACCOMPANIMENT ||
                                          type == NetworkProvider::DOWNLOAD_TASK_VOCALS;
    if (!ours) {
        return;
    }
    if (!IsWave2Midi()) {
        // A separation has two downloads that can both fail; the flag lets only the first failure
        // through until StartTask clears it. If the other file still arrives, success is not
        // reported, since one done flag stays false.
        download_failed_ = true;
    }
    emit TaskFail(QStringLiteral("文件下载失败"));
}

void TaskItem::CountLimit(QString md5) {
    if (md5 != file_md5_) {
        return;
    }
    // This path skips TaskFail: the row goes away at once, with no retry offered and no result
    // tracked.
    Toast(ZLToast::kError, QStringLiteral("任务已取消：超出当日限制次数"));
    RemoveTask();
}

// Static and without access to the row, so it can run on the pool. `ok` is set only at the end; an
// early return therefore reports failure, whatever the step.
Wav2MidiResult TaskItem::ParseWav2MidiResult(const QString& json_path, const QString& midi_path,
                                            bool apply_pitch_line) {
    Wav2MidiResult result;
    // The server's answer: a MIDI file in base64 is a few megabytes; more is not read.
    constexpr qint64 kMaxResultBytes = qint64{32} << 20;
    QByteArray json;
    // The limit is 32 << 20 = 33554432 bytes. Base64 turns 3 bytes into 4 characters, so it leaves
    // room for about 24 MiB of MIDI data at most.
    if (ReadRegularFile(json_path, kMaxResultBytes, &json) != FileReadStatus::kOk) {
        return result;
    }
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (document.isNull()) {
        return result;
    }
    // When the root is an array this object is empty; "file_midi" then decodes to nothing and the
    // check below rejects the answer.
    const QJsonObject object = document.object();
    const QByteArray midi = QByteArray::fromBase64(object.value(QStringLiteral("file_midi")).toString().toLatin1());
    // An empty MIDI file would only fail later in the track area, without telling the user.
    if (midi.isEmpty()) {
        return result;
    }
    QFile midi_file(midi_path);
    // A write shorter than the data counts as failure; the QFile destructor closes the file on
    // that return.
    if (!midi_file.open(QIODevice::WriteOnly | QIODevice::Truncate) || midi_file.write(midi) != midi.size()) {
        return result;
    }
    // Closing flushes buffered bytes, so the file can be opened by its path once the result is
    // handed on.
    midi_file.close();
    // Without the flag both vectors stay empty, which HandleTaskSuccess turns into null pointers
    // with count 0.
    if (apply_pitch_line) {
        result.pitch = FloatsOf(object.value(QStringLiteral("pitch")));
        result.consonant_dur = FloatsOf(object.value(QStringLiteral("consonant_dur")));
    }
    result.midi_path = midi_path;
    result.ok = true;
    return result;
}

void TaskItem::HandleTaskSuccess(QString) {
    running_ = false;
    succeeded_ = true;
    SensorCenter::GetInstance()->TrackTaskResult(DisplayName(), true, QString());
    if (IsWave2Midi()) {
        Toast(ZLToast::kSuccess, QStringLiteral("转换完成： ") + task_->source_path());
        const bool apply = task_->GetApplyPitchLine();
        // The pointer refers to this row's own vector, so a receiver may use it only until the
        // next result replaces the vector or the row is destroyed; to keep the data longer it must
        // copy it.
        const float* pitch = apply && !pitch_.empty() ? pitch_.data() : nullptr;
        const float* consonant = apply && !consonant_dur_.empty() ? consonant_dur_.data() : nullptr;
        emit TrackModuleService::GetInstance()->SnA2MTask(
            midi_path_, pitch, pitch != nullptr ? static_cast<int>(pitch_.size()) : 0, consonant,
            consonant != nullptr ? static_cast<int>(consonant_dur_.size()) : 0, task_->pattern());
    } else {
        Toast(ZLToast::kSuccess, QStringLiteral("分离完成： ") + task_->source_path());
        // Each separated file is announced by a signal of its own, vocals first, whatever order
        // they were downloaded in.
        if (!vocals_path_.isEmpty()) {
            emit TrackModuleService::GetInstance()->SnWaveSplit(vocals_path_);
        }
        if (!accompaniment_path_.isEmpty()) {
            emit TrackModuleService::GetInstance()->SnWaveSplit(accompaniment_path_);
        }
    }
    // Kept last, because a receiver of TaskCancel may dispose of the row; the arrays and paths
    // above have been handed over by then.
    RemoveTask();
}

// The bus connections stay in place, since a retry through StartTask needs them.
void TaskItem::HandleTaskFail(QString reason) {
    running_ = false;
    succeeded_ = false;
    SensorCenter::GetInstance()->TrackTaskResult(DisplayName(), false, reason);
    Toast(ZLToast::kError, QStringLiteral("任务失败： ") + reason);
    SetTaskUi(true);
}

// Serves the close button during a run as well as the end of a task. It sends no cancel request
// over the bus; the row merely stops listening, and does so before the list is told, so no answer
// arrives during the removal.
void TaskItem::RemoveTask() {
    ZL_LOG_DEBUG(kTaskItemCategory) << "task task cancel: " << file_md5_;
    DisconnectProvider();
    emit TaskCancel(this);
}

void TaskItem::SetTaskUi(bool failed) {
    task_label_->setText(DisplayName());
    const QString source = task_->source_path();
    const QString base = task_->output_name().isEmpty() ? QFileInfo(source).baseName() : task_->output_name();
    // The suffix is the source's, not the output format: output name "demo" with source "a.wav"
    // shows "demo.wav".
    const QString name = base + QLatin1Char('.') + QFileInfo(source).suffix();
    // 100 matches the label's fixed width; the tooltip carries the full name when the middle is
    // cut out.
    name_label_->setText(QFontMetrics(name_label_->font()).elidedText(name, Qt::ElideMiddle, 100));
    name_label_->setToolTip(name);

    const double duration = task_->GetDuration();
    // Longer audio gets more checks: a duration of 300 gives 20, while 40 gives 2, which is raised
    // to 4.
    retry_limit_ = std::max(4, static_cast<int>(std::trunc(duration / 15.0)));
    ZL_LOG_DEBUG(kTaskItemCategory) << "task retry count: " << retry_limit_;
    // An estimate of a third of the duration in whole minutes: 600 gives 3, and 100 gives 0, which
    // is raised to 1.
    const int minutes = std::max(1, static_cast<int>(std::trunc(duration / 60.0 / 3.0)));
    time_label_->setText(QStringLiteral("预计等待%1min").arg(minutes));

    state_label_->setAlignment(Qt::AlignCenter);
    // Retry button and waiting time share one column, so each branch shows one and hides the
    // other.
    if (failed) {
        retry_btn_->show();
        time_label_->hide();
        state_label_->setText(QStringLiteral("已失败"));
        state_label_->setStyleSheet(
            QStringLiteral("color:" THEME_ACCENT ";background-color:" THEME_ACCENT_WASH ";border-radius:2px;font-size:10px;"));
        name_label_->setStyleSheet(QStringLiteral("color:" THEME_ACCENT ";font-size:10px;"));
    } else {
        retry_btn_->hide();
        time_label_->show();
        state_label_->setText(QStringLiteral("转换中"));
        state_label_->setStyleSheet(
            QStringLiteral("color:" THEME_PANEL ";background-color:white;border-radius:2px;font-size:10px;"));
        name_label_->setStyleSheet(QStringLiteral("color:white;font-size:10px;"));
    }
}

}  // namespace zerlin
