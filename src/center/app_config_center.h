#pragma once
#include <QDateTime>
#include <QObject>

#include <mutex>

#include "util/singleton.h"

namespace zerlin {

/// The application configuration centre. Process-wide; so far it keeps only the export record that
/// the export's analytics report from. Any thread.
class AppConfigCenter final : public QObject {
    Q_OBJECT
public:
    explicit AppConfigCenter(QObject* parent = nullptr) : QObject(parent) {}

    static AppConfigCenter* GetInstance() { return Singleton<AppConfigCenter>::GetInstance(); }

    /// One more rendering for the export under way ("rendering_times"); its rendering starts now.
    void CountExportRendering();

    int export_rendering_times() const;
    QDateTime export_rendering_start_time() const;

private:
    mutable std::mutex mutex_;
    int export_rendering_times_ = 0;
    QDateTime export_rendering_start_time_;
};

}  // namespace zerlin
