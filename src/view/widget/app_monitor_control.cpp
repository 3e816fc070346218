#include "view/widget/app_monitor_control.h"

#include <QMetaType>

#include "view/widget/app_log_monitor_widget.h"

namespace zerlin {

AppMonitorControl::AppMonitorControl(QObject* parent) : QObject(parent) {
    // Under its full name, so the queued connection from other threads can carry it.
    qRegisterMetaType<MONITOR_TYPE>("zerlin::AppMonitorControl::MONITOR_TYPE");
    windows_.insert(MONITOR_LOG, new AppLogMonitorWidget(nullptr));
    connect(this, &AppMonitorControl::notifyWidgetMsg, this, &AppMonitorControl::receiveWidgetMsg);
}

AppMonitorControl::~AppMonitorControl() {
    qDeleteAll(windows_);
    windows_.clear();
}

void AppMonitorControl::receiveWidgetMsg(MONITOR_TYPE type, QString msg) {
    AppLogMonitorWidget*& window = windows_[type];
    if (window != nullptr) {
        window->AppendMessage(msg);
    }
}

}  // namespace zerlin
