#pragma once
#include <QString>

namespace zerlin {

/// What failed in one task run; filled by the step that failed, 0 / empty otherwise.
struct WRFailureRecord {
    int error_code = 0;
    int grpc_code = 0;
    QString error_text;
};

}  // namespace zerlin
