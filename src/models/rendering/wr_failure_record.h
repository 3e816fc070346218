#pragma once
#include <QString>

namespace zerlin {

/// What failed in one task run; filled by the step that failed, 0 / empty otherwise.
struct WRFailureRecord {
    int error_code = 0;
    int grpc_code = 0;
    QString error_text;
    /// The call found no working connection to the service (see IsConnectionFailure).
    bool connection_lost = false;
};

}  // namespace zerlin
