#include "common/log_line.h"

#include <QThread>

#include <cstring>

namespace zerlin {

QString QualifiedFunctionName(const char* pretty_function) {
    if (pretty_function == nullptr) {
        return {};
    }
    const char* end = std::strchr(pretty_function, '(');
    const size_t length = end != nullptr ? static_cast<size_t>(end - pretty_function) : std::strlen(pretty_function);
    // The name starts after the last space outside template brackets (the return type ends there).
    size_t start = 0;
    int depth = 0;
    for (size_t i = 0; i < length; ++i) {
        const char c = pretty_function[i];
        if (c == '<') {
            ++depth;
        } else if (c == '>') {
            --depth;
        } else if (c == ' ' && depth == 0) {
            start = i + 1;
        }
    }
    return QString::fromUtf8(pretty_function + start, static_cast<qsizetype>(length - start));
}

QString LogLinePrefix(const char* category, const char* pretty_function, int line) {
    return QStringLiteral("[%1][%2:%3][ThreadId%4]")
        .arg(QString::fromUtf8(category), QualifiedFunctionName(pretty_function), QString::number(line),
             QString::number(reinterpret_cast<quintptr>(QThread::currentThreadId())));
}

}  // namespace zerlin
