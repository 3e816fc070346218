#pragma once
// Writes a small dump file when the process dies of a fatal signal. Linux stand-in for a
// crash-reporter kit: the dump holds the signal and a symbolised backtrace.
#include <QString>

#include <optional>
#include <signal.h>

namespace zerlin {

/// Called from the signal handler after the dump has (or has not) been written; must be
/// async-signal-safe. The return value tells whether the crash counts as handled.
using MinidumpCallback = bool (*)(const char* dump_dir, const char* minidump_id, void* context,
                                  const siginfo_t* exception_info, const void* assertion_info, bool succeeded);

/// Handler for SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT on an alternate stack, writing
/// "<uuid>.dmp" into `dump_dir`. One at a time per process; the destructor puts the previous
/// handlers back. Install and remove on the GUI thread.
class CrashHandler final {
public:
    CrashHandler(const QString& dump_dir, MinidumpCallback callback, void* context);
    ~CrashHandler();
    CrashHandler(const CrashHandler&) = delete;
    CrashHandler& operator=(const CrashHandler&) = delete;

    /// The id the next dump of this process will carry.
    static QString DumpId();

    /// Settings cannot be written inside a signal handler: the callback leaves the dump id and
    /// the work id in a small file beside the dumps instead. Async-signal-safe; false when it
    /// could not be written or no handler is installed.
    static bool RecordPendingReport(const char* minidump_id, int work_id);

    struct PendingReport {
        QString dump_id;
        int work_id = -1;
    };
    /// The report left by a crashed earlier run in `dump_dir`, removed once read.
    static std::optional<PendingReport> TakePendingReport(const QString& dump_dir);

private:
    bool installed_ = false;
};

}  // namespace zerlin
