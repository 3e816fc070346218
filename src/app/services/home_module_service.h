#pragma once
#include <QObject>
#include <QString>

#include "util/singleton.h"

namespace zerlin {

/// Events of the home page: show it, open a project file handed over from outside, account changes.
/// A process-wide signal hub without state; GUI thread only.
class HomeModuleService final : public QObject {
    Q_OBJECT
public:
    explicit HomeModuleService(QObject* parent = nullptr) : QObject(parent) {}

    static HomeModuleService* GetInstance() { return Singleton<HomeModuleService>::GetInstance(); }

signals:
    void SnShowHomePageByHomeService();
    void SnOpenProgramWorkPath(QString path);
    void SnUserEventLogoutByHomeService();
    void SnUserEventAtBlackListByHomeService();
    void SnUserMaroviaAvatarImgUpdateByHomeService();
};

}  // namespace zerlin
