#pragma once
#include <QTemporaryDir>
#include <QtGlobal>

namespace zerlin::testing {

/// A temporary data root for the duration of a test, so nothing is written to the real
/// home folder; the executable's folder is pointed at an empty one as well (no "portable").
class ScopedDataRoot {
public:
    ScopedDataRoot() {
        qputenv("ZERLIN_APP_DIR", app_dir_.path().toUtf8());
        qputenv("ZERLIN_DATA_ROOT", root_.path().toUtf8());
    }
    ~ScopedDataRoot() {
        qunsetenv("ZERLIN_APP_DIR");
        qunsetenv("ZERLIN_DATA_ROOT");
    }
    QString path() const { return root_.path(); }

private:
    QTemporaryDir app_dir_;
    QTemporaryDir root_;
};

}  // namespace zerlin::testing
