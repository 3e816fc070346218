#pragma once
#include <QObject>
#include <QString>

#include <mutex>

namespace zerlin {

/// The log centre: so far the address that a debug action may put in place of the own service's
/// audio-task address, and a write operation whose texts go nowhere. Process-wide; any thread.
class LogCenter final : public QObject {
    Q_OBJECT
public:
    explicit LogCenter(QObject* parent = nullptr) : QObject(parent) {}

    static LogCenter* GetInstance();

    /// Empty until set; when set, task status checks and uploads use it instead of "/utils/".
    QString TaskServiceAddress() const;
    void SetTaskServiceAddress(const QString& address);

    /// Accepts a text and does nothing with it.
    void Write(const QString& text);

private:
    mutable std::mutex mutex_;
    QString task_service_address_;
};

}  // namespace zerlin
