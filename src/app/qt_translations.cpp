#include "app/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "common/log_line.h"

namespace zerlin {

QTranslator* InstallQtChineseTranslations(QCoreApplication* app) {
    if (app == nullptr) {
        return nullptr;
    }
    // Qt's stock views describe files (types, dates) in the default locale: the editor's.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    auto* translator = new QTranslator(app);
    // "qt" is Qt's catalogue of catalogues: it pulls in qtbase and the other modules' texts.
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qt"), QStringLiteral("_"),
                          folder)) {
        ZL_LOG_WARNING("LOG_CAT_APP") << "no Qt Chinese translations in " << folder;
        delete translator;
        return nullptr;
    }
    QCoreApplication::installTranslator(translator);
    return translator;
}

}  // namespace zerlin
