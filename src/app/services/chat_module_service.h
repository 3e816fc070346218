#pragma once
#include <QObject>

#include "util/singleton.h"

/// Events of the chat assistant dock.
/// A process-wide signal hub without state; GUI thread only.
class ChatModuleService final : public QObject {
    Q_OBJECT
public:
    explicit ChatModuleService(QObject* parent = nullptr) : QObject(parent) {}

    static ChatModuleService* GetInstance() { return zerlin::Singleton<ChatModuleService>::GetInstance(); }

signals:
    void SnInsertFirstShowChatMessage();
};
