#pragma once
// The start-up steps of the last stage, the process message handler, the crash callback and
// the release paths. GUI thread unless a function says otherwise.
#include <QString>
#include <QtGlobal>

#include <signal.h>

class QMessageLogContext;

namespace zerlin {

/// Base providers, log handling, the centres, and a new empty work.
void InitBaseServices();
/// Switches the default logging category off and installs ZerlinMessageHandler.
void InstallLogHandling();
/// Registers the works file type with the desktop unless "preferences"/"file_type_5" says it is done.
void RegisterFileAssociation();
void RegisterModules();
/// Only a Windows install ships the licence texts beside the executable to be removed.
void RemoveLicenseFiles();
void ShowHomePage();

/// Releases the providers, the toast and the audio engine, then leaves the event loop with 0.
void ExitApplication();
/// Records the failed launch, then ExitApplication().
void ExitOnLaunchFailure(int success, const QString& reason);
/// The release steps shared by every way out; runs once however often it is called.
void ReleaseForExit();
/// The release steps themselves, each time: for a process that starts the editor more than once.
void ReleaseServices();

/// How long the end of the program waits for the work on the pools (WaitForPools) once it is told to stop.
inline constexpr int kPoolWaitOnQuitMs = 1500;
/// After the event loop: stops the pool work that can stop (work loads, prepends of the audio
/// label, file digests), each leaving its files as they were, and waits at most `wait_ms` for
/// the pool. False when work was still running then.
bool StopPoolWork(int wait_ms = kPoolWaitOnQuitMs);

/// Any thread.
void ZerlinMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);

/// The crash handler's callback, inside the signal handler: leaves the dump id and the current
/// work id for the next start. Returns `succeeded`.
bool OnMinidumpWritten(const char* dump_dir, const char* minidump_id, void* context, const siginfo_t* exception_info,
                       const void* assertion_info, bool succeeded);
/// Stores the ids a crashed earlier run left behind under "crash_with_log".
void StoreCrashReportOfLastRun();

}  // namespace zerlin
