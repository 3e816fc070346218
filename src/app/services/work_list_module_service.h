#pragma once
#include <QObject>

#include "util/singleton.h"

namespace zerlin {

/// Hub of the works list screens.
/// A process-wide signal hub without state; GUI thread only.
class WorkListModuleService final : public QObject {
    Q_OBJECT
public:
    explicit WorkListModuleService(QObject* parent = nullptr) : QObject(parent) {}

    static WorkListModuleService* GetInstance() { return Singleton<WorkListModuleService>::GetInstance(); }
};

}  // namespace zerlin
