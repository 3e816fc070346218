#pragma once
#include <QObject>

#include "util/singleton.h"

namespace zerlin {

/// Hub of the singer library screens.
/// A process-wide signal hub without state; GUI thread only.
class SingerModuleService final : public QObject {
    Q_OBJECT
public:
    explicit SingerModuleService(QObject* parent = nullptr) : QObject(parent) {}

    static SingerModuleService* GetInstance() { return Singleton<SingerModuleService>::GetInstance(); }
};

}  // namespace zerlin
