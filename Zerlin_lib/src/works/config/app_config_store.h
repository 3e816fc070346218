#pragma once
#include <QString>

#include "zerlin_config.pb.h"

namespace zerlin {

/// Reader of the binary configuration file of earlier versions ("pellora_zerlin3.config" in
/// the configuration folder). Never writes the file. One store per use; any thread.
class AppConfigStore {
public:
    using RecentProjects = google::protobuf::RepeatedPtrField<proto::RecentProject>;

    static QString FilePath();

    /// Reads the whole file; the recent projects it holds (owned by the store and valid as
    /// long as it), or null when the file is missing, unreadable or does not parse.
    const RecentProjects* Load();

    const QString& file_path() const { return file_path_; }

private:
    proto::AppConfig config_;
    QString file_path_;
};

}  // namespace zerlin
