#pragma once
#include <QObject>

#include "util/singleton.h"

namespace zerlin {

/// Hub of the material library screens.
/// A process-wide signal hub without state; GUI thread only.
class MaterialLibModuleService final : public QObject {
    Q_OBJECT
public:
    explicit MaterialLibModuleService(QObject* parent = nullptr) : QObject(parent) {}

    static MaterialLibModuleService* GetInstance() { return Singleton<MaterialLibModuleService>::GetInstance(); }
};

}  // namespace zerlin
