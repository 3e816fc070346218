#pragma once
#include <QObject>
#include <QString>

#include "util/singleton.h"

/// Carries rendering log lines to the rendering-log view.
/// A process-wide signal hub without state; GUI thread only.
class ToolsModuleService final : public QObject {
    Q_OBJECT
public:
    explicit ToolsModuleService(QObject* parent = nullptr) : QObject(parent) {}

    static ToolsModuleService* GetInstance() { return zerlin::Singleton<ToolsModuleService>::GetInstance(); }

signals:
    void SnSendRenderingLog(QString line);
};
