#pragma once
#include <QTemporaryDir>
#include <QtGlobal>

#include "support/data_root.h"

namespace zerlin::testing {

/// A temporary data root for the duration of a test, so nothing is written to the real
/// home folder; the executable's folder is pointed at an empty one as well (no "portable").
class ScopedDataRoot {
public:
    QString path() const { return root_.path(); }

private:
    QTemporaryDir app_dir_;
    QTemporaryDir root_;
    // Put back as found: a test program has its own root for everything outside this one.
    ScopedEnvVar app_dir_var_{"ZERLIN_APP_DIR", app_dir_.path().toUtf8()};
    ScopedEnvVar root_var_{"ZERLIN_DATA_ROOT", root_.path().toUtf8()};
};

}  // namespace zerlin::testing
