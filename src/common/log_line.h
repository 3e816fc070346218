#pragma once
// The client's log lines: "[category][Class::Function:line][ThreadId<id>]message", written
// through the default logging category. Any thread.
#include <QDebug>
#include <QString>

namespace zerlin {

/// The bracketed head of a log line; `function` is Q_FUNC_INFO, reduced to its qualified name.
QString LogLineHead(const char* category, const char* function, int line);

}  // namespace zerlin

#define ZL_LOG_DEBUG(category) qDebug().noquote().nospace() << zerlin::LogLineHead(category, Q_FUNC_INFO, __LINE__)
#define ZL_LOG_WARNING(category) \
    qWarning().noquote().nospace() << zerlin::LogLineHead(category, Q_FUNC_INFO, __LINE__)
#define ZL_LOG_CRITICAL(category) \
    qCritical().noquote().nospace() << zerlin::LogLineHead(category, Q_FUNC_INFO, __LINE__)
