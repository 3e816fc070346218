#pragma once
#include <QObject>

#include "util/singleton.h"

namespace zerlin {

/// The log monitor. Only its process-wide instance exists so far: the monitor windows come with
/// the support tools. GUI thread.
class AppMonitorControl final : public QObject {
    Q_OBJECT
public:
    explicit AppMonitorControl(QObject* parent = nullptr) : QObject(parent) {}

    static AppMonitorControl* GetInstance() { return Singleton<AppMonitorControl>::GetInstance(); }
};

}  // namespace zerlin
