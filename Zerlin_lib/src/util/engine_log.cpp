/*
 * Starts glog at most once, since a second InitGoogleLogging aborts the process; the atomic
 * exchange picks one caller.
 */
#include "util/engine_log.h"

#include <glog/logging.h>

#include <atomic>

namespace zerlin {

void InitEngineLog(const char* program_name) {
    static std::atomic<bool> started{false};
    if (started.exchange(true)) {
        return;
    }
    FLAGS_logtostderr = true;
    google::InitGoogleLogging(program_name != nullptr ? program_name : "zerlin");
}

}  // namespace zerlin
