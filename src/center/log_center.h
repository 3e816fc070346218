#pragma once
#include <QObject>
#include <QString>

#include <mutex>

namespace zerlin {

/// The log centre: the run-time override of the cloud task service's base address (set from the
/// tools menu, kept in memory only) and the network provider's trace sink, which writes nothing.
/// Process-wide, created on first use; any thread (the override is guarded by a mutex).
class LogCenter final : public QObject {
    Q_OBJECT
public:
    explicit LogCenter(QObject* parent = nullptr) : QObject(parent) {}
    ~LogCenter() override;

    static LogCenter* GetInstance();

    /// The override, a base address ending in "/utils/"; empty when none is set, and then the
    /// task requests use their built-in default.
    QString GetTaskServiceUrl() const;
    /// Replaces the override with `url` as given; an empty text removes it.
    void SetTaskServiceUrl(const QString& url);

    /// The network provider's trace texts: nothing is written, no file is opened.
    void WriteLog(const QString& text);

    // Older names of the same operations.
    QString TaskServiceAddress() const { return GetTaskServiceUrl(); }
    void SetTaskServiceAddress(const QString& address) { SetTaskServiceUrl(address); }
    void Write(const QString& text) { WriteLog(text); }

private:
    mutable std::mutex mutex_;
    QString task_service_url_;
};

}  // namespace zerlin
