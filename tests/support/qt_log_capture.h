/*
 * While a capture exists, its static handler replaces the process-wide Qt message handler and
 * appends each message to one mutex-guarded list, which readers get as a copy; the destructor puts
 * the earlier handler back.
 */
#pragma once
// Collects the Qt log lines written while it exists, from any thread.
#include <QStringList>
#include <QtGlobal>

#include <mutex>

namespace zerlin::testing {

class QtLogCapture {
public:
    QtLogCapture() {
        std::lock_guard<std::mutex> lock(Mutex());
        Lines().clear();
        previous_ = qInstallMessageHandler(&QtLogCapture::Handle);
    }
    ~QtLogCapture() { qInstallMessageHandler(previous_); }
    QtLogCapture(const QtLogCapture&) = delete;
    QtLogCapture& operator=(const QtLogCapture&) = delete;

    QStringList lines() const {
        std::lock_guard<std::mutex> lock(Mutex());
        return Lines();
    }
    /// The lines that contain `text`.
    QStringList Matching(const QString& text) const { return lines().filter(text); }

private:
    // Messages are stored but not passed on to the previous handler.
    static void Handle(QtMsgType, const QMessageLogContext&, const QString& message) {
        std::lock_guard<std::mutex> lock(Mutex());
        Lines().append(message);
    }
    // Static because a Qt message handler is a plain function pointer without an object.
    static QStringList& Lines() {
        static QStringList lines;
        return lines;
    }
    static std::mutex& Mutex() {
        static std::mutex mutex;
        return mutex;
    }
    QtMessageHandler previous_ = nullptr;
};

}  // namespace zerlin::testing
