#pragma once
#include <QString>

namespace zerlin {

/// Where an audio clip's file is to be found. The stored path when a file exists there; else, when
/// the project's folder holds fewer than five files, the last audio file in it whose content MD5
/// equals the stored file's base name (clips copied into a work are named after their MD5, so
/// such a file survives being moved next to the project). Otherwise the stored path unchanged.
QString LocateAudioFile(const QString& stored_path, const QString& project_path);

}  // namespace zerlin
