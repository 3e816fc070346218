/*
 * Loads a protobuf message from the config directory and exposes its recent project list, with
 * null for a missing, unopenable or incompletely parsed file.
 */
#include "works/config/app_config_store.h"

#include <glog/logging.h>

#include <QDir>
#include <QFile>

#include <fstream>

#include "util/app_paths.h"

namespace zerlin {

QString AppConfigStore::FilePath() {
    return QDir(AppPaths::ConfigDir()).filePath(QStringLiteral("pellora_zerlin3.config"));
}

const AppConfigStore::RecentProjects* AppConfigStore::Load() {
    file_path_ = FilePath();
    if (!QFile::exists(file_path_)) {
        return nullptr;
    }
    std::ifstream stream(QFile::encodeName(file_path_).toStdString(), std::ios::in | std::ios::binary);
    if (!stream.is_open()) {
        LOG(ERROR) << "Fild open failed";
        return nullptr;
    }
    // The early returns above leave config_ untouched; from here a failed parse has already
    // discarded the previous contents.
    config_.Clear();
    const bool parsed = config_.ParseFromIstream(&stream);
    const bool whole = stream.eof();
    stream.close();
    // The pointer refers into config_, so a later Load changes or clears what it shows.
    return parsed && whole ? &config_.recent_project_list() : nullptr;
}

}  // namespace zerlin
