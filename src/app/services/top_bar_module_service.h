#pragma once
#include <QObject>

#include "util/singleton.h"

/// Dock toggles of the editing window's top bar.
/// A process-wide signal hub without state; GUI thread only.
class TopBarModuleService final : public QObject {
    Q_OBJECT
public:
    explicit TopBarModuleService(QObject* parent = nullptr) : QObject(parent) {}

    static TopBarModuleService* GetInstance() { return zerlin::Singleton<TopBarModuleService>::GetInstance(); }

signals:
    void SingerDockShowOrHide(bool show);
    void ChatDockShowOrHide(bool show);
    void MaterialDockShowOrHide(bool show);
};
