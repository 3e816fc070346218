#include "app/zerlin_application.h"

#include <QFileOpenEvent>

#include "app/services/home_module_service.h"
#include "util/singleton.h"

namespace zerlin {

ZerlinApplication::ZerlinApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setOrganizationName(QStringLiteral("Pellora"));
    setOrganizationDomain(QStringLiteral("pellora.example"));
    setApplicationName(QStringLiteral("Zerlin3"));
    setDesktopFileName(QStringLiteral("Harbelle·Zerlin"));
    setApplicationVersion(QStringLiteral("1.2.4"));
}

ZerlinApplication::~ZerlinApplication() { DestroyQObjectSingletons(); }

bool ZerlinApplication::event(QEvent* event) {
    if (event->type() == QEvent::FileOpen) {
        const QString file = static_cast<QFileOpenEvent*>(event)->file();
        if (!file.isNull() && file.size() >= 3) {
            emit HomeModuleService::GetInstance()->SnOpenProgramWorkPath(file);
        }
    }
    return QApplication::event(event);
}

}  // namespace zerlin
