#include "works/bean/work.h"

#include <QDir>

namespace zerlin {

Work::Work() = default;

void Work::set_project_file_path(QString path) { project_file_path_ = QDir::toNativeSeparators(path); }

}  // namespace zerlin
