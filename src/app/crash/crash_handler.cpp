/*
 * Catches five fatal signals, writes a small text dump with the signal number and a backtrace, and
 * lets the next start learn of it. The constructor prepares the paths, the id and an alternate
 * stack in one process-wide state. OnFatalSignal then writes the dump, asks the callback and
 * raises the signal again, for the default action or the earlier handler. From the callback,
 * RecordPendingReport can store the dump id and work id, which the next run collects with
 * TakePendingReport. One CrashHandler can be installed at a time.
 */
#include "app/crash/crash_handler.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace zerlin {

namespace {

// The position in this list also indexes HandlerState::previous, so installing and restoring must
// walk the same list.
constexpr std::array<int, 5> kSignals = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr char kPendingName[] = "crash_with_log.pending";

// Everything the handler touches is prepared at install time: it may not allocate.
struct HandlerState {
    char dump_dir[PATH_MAX] = {};
    // Holds a UUID without braces: 36 characters and the terminator make 37 bytes.
    char dump_id[40] = {};
    char dump_path[PATH_MAX] = {};
    char pending_path[PATH_MAX] = {};
    char pending_tmp_path[PATH_MAX] = {};
    MinidumpCallback callback = nullptr;
    void* context = nullptr;
    std::array<struct sigaction, kSignals.size()> previous = {};
    stack_t previous_stack = {};
};

HandlerState g_state;
std::atomic<bool> g_installed{false};
std::atomic<bool> g_handling{false};
// A stack overflow leaves no room on the thread's own stack for the handler.
alignas(16) char g_alt_stack[1 << 16];

bool CopyPath(char (&target)[PATH_MAX], const QString& path) {
    const QByteArray bytes = QFile::encodeName(path);
    // The terminator needs a byte too, so a path of exactly PATH_MAX bytes is refused. The target
    // then stays as it was; if that is empty, a later open() on it fails.
    if (bytes.size() >= PATH_MAX) {
        return false;
    }
    std::memcpy(target, bytes.constData(), static_cast<size_t>(bytes.size()) + 1);
    return true;
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        // An interrupted write wrote nothing and is tried again; a short write goes on from where
        // it stopped. Zero counts as failure, or the loop could spin forever.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool WriteText(int fd, const char* text) { return WriteAll(fd, text, std::strlen(text)); }

// Decimal text of `value` into `buffer` without allocating.
const char* FormatInt(long value, char (&buffer)[24]) {
    // Digits are written from the back: -42 stores 2, then 4, then the minus, and the result
    // points at the minus inside the caller's buffer. A 64-bit long needs at most 19 digits, a
    // sign and the terminator, 21 of the 24 bytes.
    char* p = buffer + sizeof(buffer) - 1;
    *p = '\0';
    const bool negative = value < 0;
    // Negating in unsigned arithmetic also works for the smallest long, whose positive value a
    // long cannot hold.
    unsigned long magnitude = negative ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    // The body runs at least once, so 0 gives one digit.
    do {
        *--p = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative) {
        *--p = '-';
    }
    return p;
}

bool WriteDump(int signal_number) {
    // O_EXCL never overwrites: an existing dump with the same id makes the call fail.
    const int fd = ::open(g_state.dump_path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    char number[24];
    bool ok = WriteText(fd, "signal ") && WriteText(fd, FormatInt(signal_number, number)) && WriteText(fd, "\n");
    void* frames[64];
    const int depth = ::backtrace(frames, 64);
    // The frames go straight to the descriptor, because backtrace_symbols() would allocate its
    // result.
    ok = ok && WriteText(fd, "backtrace:\n");
    ::backtrace_symbols_fd(frames, depth, fd);
    // The fsync stands first so that it runs even after a failed write.
    ok = ::fsync(fd) == 0 && ok;
    ::close(fd);
    return ok;
}

void RestoreAction(int signal_number, bool to_default) {
    for (size_t i = 0; i < kSignals.size(); ++i) {
        if (kSignals[i] == signal_number) {
            if (to_default) {
                struct sigaction action = {};
                action.sa_handler = SIG_DFL;
                ::sigaction(signal_number, &action, nullptr);
            } else {
                ::sigaction(signal_number, &g_state.previous[i], nullptr);
            }
        }
    }
}

void OnFatalSignal(int signal_number, siginfo_t* info, void* /*ucontext*/) {
    if (g_handling.exchange(true)) {
        // A second fault while writing the dump: end with the default action.
        RestoreAction(signal_number, true);
        ::raise(signal_number);
        return;
    }
    const bool written = WriteDump(signal_number);
    bool handled = written;
    // The callback's answer replaces the dump's result; without a callback, a fully written dump
    // counts as handled.
    if (g_state.callback != nullptr) {
        handled = g_state.callback(g_state.dump_dir, g_state.dump_id, g_state.context, info, nullptr, written);
    }
    // A handled crash ends the process with the signal; otherwise the next handler gets it.
    // The signal stays blocked until this handler returns, then is delivered again.
    RestoreAction(signal_number, handled);
    ::raise(signal_number);
}

}  // namespace

CrashHandler::CrashHandler(const QString& dump_dir, MinidumpCallback callback, void* context) {
    // The exchange lets one instance claim the shared state. A second one stays uninstalled, and
    // its destructor leaves the first one's handlers alone.
    if (g_installed.exchange(true)) {
        qWarning("[LOG_CAT_APP] a crash handler is installed already");
        return;
    }
    installed_ = true;
    QDir().mkpath(dump_dir);
    const QString id = DumpId();
    const QDir dir(dump_dir);
    CopyPath(g_state.dump_dir, dump_dir);
    // The id is plain ASCII, so its QString length equals its byte count; the extra byte is the
    // terminator.
    std::memcpy(g_state.dump_id, id.toLatin1().constData(), static_cast<size_t>(id.size()) + 1);
    CopyPath(g_state.dump_path, dir.filePath(id + QStringLiteral(".dmp")));
    CopyPath(g_state.pending_path, dir.filePath(QLatin1String(kPendingName)));
    CopyPath(g_state.pending_tmp_path, dir.filePath(QLatin1String(kPendingName) + QStringLiteral(".tmp")));
    g_state.callback = callback;
    g_state.context = context;

    // The first backtrace() loads the unwinder, which allocates: do it here, not in the handler.
    void* warm_up[1];
    ::backtrace(warm_up, 1);

    // An alternate stack belongs to the thread that sets it, here the constructing one.
    stack_t stack = {};
    stack.ss_sp = g_alt_stack;
    stack.ss_size = sizeof(g_alt_stack);
    ::sigaltstack(&stack, &g_state.previous_stack);

    struct sigaction action = {};
    action.sa_sigaction = &OnFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    // With an empty mask only the signal being handled is blocked. A different fatal signal can
    // still interrupt the handler, and g_handling catches that case.
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < kSignals.size(); ++i) {
        ::sigaction(kSignals[i], &action, &g_state.previous[i]);
    }
}

CrashHandler::~CrashHandler() {
    if (!installed_) {
        return;
    }
    // The handlers go back before the state is cleared, and g_installed is released last, so a new
    // instance cannot fill the state while it is being reset. Destroy the object on the
    // constructing thread, whose alternate stack is put back here.
    for (size_t i = 0; i < kSignals.size(); ++i) {
        ::sigaction(kSignals[i], &g_state.previous[i], nullptr);
    }
    ::sigaltstack(&g_state.previous_stack, nullptr);
    g_state = HandlerState{};
    g_installed.store(false);
}

QString CrashHandler::DumpId() {
    // Made once per process, so the dump's file name and the recorded id agree however often this
    // is called.
    static const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return id;
}

bool CrashHandler::RecordPendingReport(const char* minidump_id, int work_id) {
    // The paths used below are filled in only while a handler is installed.
    if (!g_installed.load() || minidump_id == nullptr) {
        return false;
    }
    // Written beside and renamed into place, so the next start reads both lines or none.
    const int fd = ::open(g_state.pending_tmp_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    char number[24];
    bool ok = WriteText(fd, minidump_id) && WriteText(fd, "\n") && WriteText(fd, FormatInt(work_id, number)) &&
              WriteText(fd, "\n");
    // Flushed before the rename, so the final name is not given to text still waiting to reach the
    // disk.
    ok = ::fsync(fd) == 0 && ok;
    ::close(fd);
    return ok && ::rename(g_state.pending_tmp_path, g_state.pending_path) == 0;
}

std::optional<CrashHandler::PendingReport> CrashHandler::TakePendingReport(const QString& dump_dir) {
    QFile file(QDir(dump_dir).filePath(QLatin1String(kPendingName)));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QList<QByteArray> lines = file.readAll().split('\n');
    file.close();
    // Removed before its text is checked, so a damaged record is dropped rather than met again at
    // the next start.
    file.remove();
    // Stays false when there is no second line, which rejects the record below. An id and -1, each
    // ended by a newline, split into three pieces, the last one empty, and -1 passes as a work id.
    bool number_ok = false;
    const int work_id = lines.size() >= 2 ? lines[1].toInt(&number_ok) : 0;
    const QString id = lines.isEmpty() ? QString() : QString::fromLatin1(lines[0]).trimmed();
    // Only an id of a dump that is there is worth offering.
    if (!number_ok || QUuid::fromString(id).isNull() || !QFile::exists(QDir(dump_dir).filePath(id + ".dmp"))) {
        return std::nullopt;
    }
    return PendingReport{id, work_id};
}

}  // namespace zerlin
