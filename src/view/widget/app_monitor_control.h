#pragma once
#include <QMap>
#include <QObject>
#include <QString>

#include "util/singleton.h"

namespace zerlin {

class AppLogMonitorWidget;

/// Delivers text messages, by window kind, to the monitor windows it owns. Start-up creates it
/// with its one window (kind 0, the log window, hidden). `notifyWidgetMsg` may be emitted from
/// any thread: it reaches `receiveWidgetMsg` on the control's (GUI) thread.
class AppMonitorControl final : public QObject {
    Q_OBJECT
public:
    // A fixed type: a monitor message may carry a kind this build has no window for.
    enum MONITOR_TYPE : int {
        MONITOR_LOG = 0,
    };
    Q_ENUM(MONITOR_TYPE)

    explicit AppMonitorControl(QObject* parent = nullptr);
    ~AppMonitorControl() override;

    static AppMonitorControl* GetInstance() { return Singleton<AppMonitorControl>::GetInstance(); }

    /// The window of a kind; null for a kind without one.
    AppLogMonitorWidget* window(MONITOR_TYPE type) const { return windows_.value(type, nullptr); }
    bool has_entry(MONITOR_TYPE type) const { return windows_.contains(type); }

signals:
    void notifyWidgetMsg(zerlin::AppMonitorControl::MONITOR_TYPE type, QString msg);

public slots:
    /// Hands the text to the window of the kind; an unknown kind gets an empty entry.
    void receiveWidgetMsg(zerlin::AppMonitorControl::MONITOR_TYPE type, QString msg);

private:
    QMap<MONITOR_TYPE, AppLogMonitorWidget*> windows_;
};

}  // namespace zerlin
