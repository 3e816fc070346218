#pragma once
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <atomic>
#include <mutex>

#include "util/singleton.h"

namespace zerlin {

/// The choices of the audio export and the counters its analytics read. The export dialog edits
/// the choices on the GUI thread; the rendering threads count renderings while the dialog reads
/// the counts, so the counters are atomic and the start time is locked.
class ExportAudioSetting {
public:
    ExportAudioSetting() = default;
    ExportAudioSetting(const ExportAudioSetting& other);
    ExportAudioSetting& operator=(const ExportAudioSetting& other);

    /// The record stored in "project"/"project_export_setting_1": choices only, counters zero, no
    /// name, null start time. Text that is not a JSON object reads as all zeros (stereo for the
    /// channels) and an empty folder; an index outside its table reads as 0.
    static ExportAudioSetting FromJson(const QString& text);
    /// The stored form: indented JSON of the seven choices, keys in alphabetical order, no name.
    QString ToJson() const;

    const QString& name() const { return name_; }
    void set_name(const QString& name) { name_ = name; }
    const QString& save_path() const { return save_path_; }
    void set_save_path(const QString& path) { save_path_ = path; }
    int is_range() const { return is_range_; }
    void set_is_range(int value) { is_range_ = value; }
    int is_sub_track() const { return is_sub_track_; }
    void set_is_sub_track(int value) { is_sub_track_ = value; }
    int is_single_track() const { return is_single_track_; }
    void set_is_single_track(int value) { is_single_track_ = value; }
    int format_index() const { return format_index_; }
    void set_format_index(int value) { format_index_ = value; }
    int quality_index() const { return quality_index_; }
    void set_quality_index(int value) { quality_index_ = value; }
    int sample() const { return sample_; }
    void set_sample(int value) { sample_ = value; }

    int rendering_times() const { return rendering_times_.load(); }
    void set_rendering_times(int value) { rendering_times_.store(value); }
    int rendering_failed_times() const { return rendering_failed_times_.load(); }
    void set_rendering_failed_times(int value) { rendering_failed_times_.store(value); }
    QDateTime start_time() const;
    void set_start_time(const QDateTime& time);

    /// One more rendering for the export under way; its rendering starts now. Any thread.
    void CountExportRendering();
    void CountExportFailure() { rendering_failed_times_.fetch_add(1); }
    void ResetCounters();
    /// Seconds from the start time to now, with two decimals.
    QString ElapsedSecondsText() const;

private:
    QString name_;
    QString save_path_;
    int is_range_ = 0;
    int is_sub_track_ = 0;
    int is_single_track_ = 1;  // stereo unless the user chose mono
    int format_index_ = 0;
    int quality_index_ = 0;
    int sample_ = 0;
    std::atomic<int> rendering_times_{0};
    std::atomic<int> rendering_failed_times_{0};
    mutable std::mutex time_mutex_;
    QDateTime start_time_;
};

/// The application configuration: the export option tables (fixed, readable from any thread), the current export setting and the export audio format of singing requests.
class AppConfigCenter final : public QObject {
    Q_OBJECT
public:
    /// One-entry maps from a label to its value, in the order shown.
    using OptionList = QList<QMap<QString, int>>;
    /// One-entry maps from a format name to its options.
    using FormatList = QList<QMap<QString, OptionList>>;

    explicit AppConfigCenter(QObject* parent = nullptr);

    static AppConfigCenter* GetInstance() { return Singleton<AppConfigCenter>::GetInstance(); }

    /// Indexed by the record's `dwg`; each format's options by its `bit`.
    static const FormatList& GetFormatTable();
    /// Indexed by the record's `sample`.
    static const OptionList& GetSampleRateTable();
    /// The held record; the export dialog edits it in place.
    ExportAudioSetting* GetExportSetting() { return &export_setting_; }
    /// Copies every field, counters and start time included.
    void SetExportSetting(const ExportAudioSetting& setting) { export_setting_ = setting; }
    /// Forwards to the export setting. Any thread.
    void CountExportRendering() { export_setting_.CountExportRendering(); }
    /// Stores the held record's choices in the settings file (export end and dialog cancel). GUI thread.
    void SaveExportSetting();

    /// Written on the GUI thread, read by the rendering threads.
    QString export_audio_format() const;
    void set_export_audio_format(const QString& format);

private:
    ExportAudioSetting export_setting_;
    mutable std::mutex format_mutex_;
    QString export_audio_format_ = QStringLiteral("WAV");
};

}  // namespace zerlin
