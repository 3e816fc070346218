#pragma once
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

#include "models/network/network_provider.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;

namespace zerlin {

class TaskModel;

/// What the pool job makes of a downloaded vocal-to-MIDI result.
struct Wav2MidiResult {
    bool ok = false;
    QString midi_path;
    std::vector<float> pitch;
    std::vector<float> consonant_dur;
};

/// One row of the background-task list: runs one cloud audio task (status check, upload,
/// polling, downloads) through the bus and hands the result to the track area. GUI thread; the
/// result JSON is read on the worker pool (WorkerPool()) and comes back through a watcher owned by the row, so
/// a removed row never sees it.
class TaskItem final : public QWidget {
    Q_OBJECT
public:
    TaskItem(std::shared_ptr<TaskModel> task, QWidget* parent = nullptr);
    ~TaskItem() override;

    /// Begins, or begins again, the exchange for the file at `path`.
    void StartTask(QString path);
    /// Stops listening to the bus and asks the list to take the row out.
    void RemoveTask();
    void DisconnectProvider();
    void SetTaskUi(bool failed);
    void HandleTaskSuccess(QString path);
    void HandleTaskFail(QString reason);

    QString GetFileMd5() const { return file_md5_; }
    bool IsRunning() const { return running_; }
    QString GetSourcePath() const;
    int RetryLimit() const { return retry_limit_; }
    const std::shared_ptr<TaskModel>& Task() const { return task_; }

    /// Reads the result JSON at `json_path`, writes its "file_midi" to `midi_path` and, with
    /// `apply_pitch_line`, takes its "pitch" and "consonant_dur". Any thread.
    static Wav2MidiResult ParseWav2MidiResult(const QString& json_path, const QString& midi_path,
                                              bool apply_pitch_line);
    /// Where status requests and uploads go: the log centre's override, else the REST base
    /// address + "/utils/".
    static QString TaskEndpoint();
    /// `name` with "/", "\\" and the characters file systems refuse replaced by "_".
    static QString SafeFileBase(const QString& name);
    /// `folder`/`base`.`suffix`, or with " (2)", " (3)"... after the base when that name is taken.
    static QString FreeOutputPath(const QString& folder, const QString& base, const QString& suffix);
    /// The time between an answer and the next status request; 15000 ms unless a test says.
    static void SetPollIntervalMs(int ms);

signals:
    void TaskFail(QString reason);
    void TaskSuccess(QString path);
    void TaskCancel(zerlin::TaskItem* item);
    void TaskRestart();

public slots:
    void StartUpload(QString md5);
    void UploadSuccess(QString answer, QString md5);
    void UploadFail(QString error, QString md5);
    void StartCheck(QString md5);
    void CheckStatusFail(QString md5, QString error);
    void CheckStatusSuccess(QString md5, QString url, bool accompaniment);
    void DownloadSuccess(QString url, QString path, zerlin::NetworkProvider::DOWNLOAD_TYPE type, QString md5);
    void DownloadFail(QString url, QString error, zerlin::NetworkProvider::DOWNLOAD_TYPE type, QString md5);
    bool IsWave2Midi();

private:
    void BuildForm();
    void ConnectProvider();
    void CountLimit(QString md5);
    void RequestStatus(bool first_check);
    QString DisplayName() const;
    /// The output base of a separation: the record's name (made safe) or the source's base name.
    QString OutputBase() const;

    std::shared_ptr<TaskModel> task_;
    QString file_md5_;
    QString midi_path_;
    bool running_ = true;
    bool succeeded_ = false;
    std::vector<float> pitch_;
    std::vector<float> consonant_dur_;
    bool download_failed_ = false;
    bool accompaniment_done_ = false;
    bool vocals_done_ = false;
    QString accompaniment_path_;
    QString vocals_path_;
    bool first_start_ = true;
    int retry_limit_ = 4;
    int retry_counter_ = 0;
    bool removed_ = false;

    QTimer* poll_timer_ = nullptr;
    QLabel* task_label_ = nullptr;
    QLabel* name_label_ = nullptr;
    QLabel* state_label_ = nullptr;
    QCheckBox* retry_btn_ = nullptr;
    QLabel* time_label_ = nullptr;
    QPushButton* close_btn_ = nullptr;
};

}  // namespace zerlin
