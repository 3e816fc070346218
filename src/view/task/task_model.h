#pragma once
#include <QString>

#include <memory>

namespace zerlin {

class AudioPattern;

/// The shared record of one cloud audio task ("wav2midi" or "wavsplit"): made by the start flow,
/// held by the task list and the task's row. GUI thread, except that the result reader on the
/// pool reads the apply-pitch-line flag, which never changes after construction.
class TaskModel {
public:
    TaskModel(QString type, QString source_path, QString output_folder, QString output_format,
              QString output_name, bool apply_pitch_line, const std::shared_ptr<AudioPattern>& pattern)
        : type_(std::move(type)),
          source_path_(std::move(source_path)),
          output_folder_(std::move(output_folder)),
          output_format_(std::move(output_format)),
          output_name_(std::move(output_name)),
          apply_pitch_line_(apply_pitch_line),
          pattern_(pattern) {}

    void SetDuration(float seconds) { duration_ = seconds; }
    float GetDuration() const { return duration_; }
    bool GetApplyPitchLine() const { return apply_pitch_line_; }

    const QString& type() const { return type_; }
    const QString& source_path() const { return source_path_; }
    void set_source_path(const QString& path) { source_path_ = path; }
    const QString& output_folder() const { return output_folder_; }
    const QString& output_format() const { return output_format_; }
    /// Empty unless the task was started from an audio pattern (separation only).
    const QString& output_name() const { return output_name_; }
    const std::shared_ptr<AudioPattern>& pattern() const { return pattern_; }

private:
    QString type_;
    QString source_path_;
    QString output_folder_;
    QString output_format_;
    QString output_name_;
    bool apply_pitch_line_ = true;
    float duration_ = 0.0f;
    std::shared_ptr<AudioPattern> pattern_;
};

}  // namespace zerlin
