#pragma once
#include <QDebug>
#include <QString>

namespace zerlin {

/// "[category][qualified::Function:line][ThreadId<id>]": the head of every client log line.
/// `pretty_function` is the compiler's __PRETTY_FUNCTION__; its return type and parameters are
/// dropped.
QString LogLinePrefix(const char* category, const char* pretty_function, int line);

/// The qualified name inside a __PRETTY_FUNCTION__ text ("void a::B::C(int) const" → "a::B::C").
QString QualifiedFunctionName(const char* pretty_function);

}  // namespace zerlin

// Lines go through the default logging category without spaces or quotes between their parts, so
// start-up can switch them all off at once.
#define ZL_LOG(category) \
    qDebug().nospace().noquote() << ::zerlin::LogLinePrefix(category, __PRETTY_FUNCTION__, __LINE__)
#define ZL_LOG_RENDERING() ZL_LOG("LOG_CAT_RENDERING")
