#pragma once

class QCoreApplication;
class QTranslator;

namespace zerlin {

/// Loads Qt's own Chinese texts (stock dialogs such as the file choosers, standard views) into
/// the application and makes Chinese the default locale, so they read like the rest of the
/// program. Returns the installed translator,
/// owned by the application, or null when the system holds no such translation.
QTranslator* InstallQtChineseTranslations(QCoreApplication* app);

}  // namespace zerlin
