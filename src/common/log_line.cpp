#include "common/log_line.h"

#include <QThread>

namespace zerlin {

namespace {

// Q_FUNC_INFO carries the return type and the parameter list; the line wants only the name.
QString QualifiedName(const char* function) {
    QString name = QString::fromUtf8(function);
    const qsizetype paren = name.indexOf(QLatin1Char('('));
    if (paren >= 0) {
        name.truncate(paren);
    }
    const qsizetype space = name.lastIndexOf(QLatin1Char(' '));
    return space >= 0 ? name.mid(space + 1) : name;
}

}  // namespace

QString LogLineHead(const char* category, const char* function, int line) {
    return QStringLiteral("[%1][%2:%3][ThreadId%4]")
        .arg(QString::fromUtf8(category), QualifiedName(function))
        .arg(line)
        .arg(reinterpret_cast<quintptr>(QThread::currentThreadId()));
}

}  // namespace zerlin
