#pragma once
// Keeps test programs off the user's real data folders.
#include <QByteArray>
#include <QTemporaryDir>
#include <QtGlobal>

namespace zerlin::testing {

/// Sets an environment variable while it lives, then puts back what it found (a value or none),
/// so a test leaves the environment as it was for the tests after it.
class ScopedEnvVar {
public:
    ScopedEnvVar(const char* name, const QByteArray& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        qputenv(name, value);
    }
    ~ScopedEnvVar() {
        if (had_) {
            qputenv(name_, old_);
        } else {
            qunsetenv(name_);
        }
    }
    ScopedEnvVar(const ScopedEnvVar&) = delete;
    ScopedEnvVar& operator=(const ScopedEnvVar&) = delete;

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

/// The data root and the data home of a whole test program, in one temporary folder made before
/// the application object and removed after it: what a test writes without a root of its own
/// lands there, never in ~/.local/share.
class ProgramDataRoot {
public:
    ProgramDataRoot()
        : data_root_("ZERLIN_DATA_ROOT", dir_.filePath(QStringLiteral("zerlin")).toLocal8Bit()),
          data_home_("XDG_DATA_HOME", dir_.filePath(QStringLiteral("share")).toLocal8Bit()) {}

private:
    QTemporaryDir dir_;
    ScopedEnvVar data_root_;
    ScopedEnvVar data_home_;
};

}  // namespace zerlin::testing
