#pragma once
#include <QString>

#include <memory>

namespace zerlin {

class AudioPattern;

/// The shared record of one cloud audio task (vocal to MIDI, or separation). GUI thread only.
struct TaskModel {
    TaskModel(QString type, QString source_path, QString output_folder, QString output_format, QString output_name,
              int flag, std::shared_ptr<AudioPattern> pattern)
        : type(std::move(type)),
          source_path(std::move(source_path)),
          output_folder(std::move(output_folder)),
          output_format(std::move(output_format)),
          output_name(std::move(output_name)),
          flag(flag),
          pattern(std::move(pattern)) {}

    QString type;
    QString source_path;
    QString output_folder;
    QString output_format;
    QString output_name;
    int flag = 0;
    std::shared_ptr<AudioPattern> pattern;
    float duration_seconds = 0.0f;
};

}  // namespace zerlin
