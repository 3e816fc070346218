/*
 * Keeps one process-wide source function behind a mutex and asks it afresh on each lookup. While
 * no source is set, lookups get a shared object whose operations do nothing, so callers need no
 * null check.
 */
#include "models/rendering/rendering_environment.h"

#include <mutex>
#include <utility>

namespace zerlin {

namespace {

/// Stands in before the application installs its own: records nothing.
class NoRenderingEnvironment final : public RenderingEnvironment {
public:
    void ResetRecordCounter() override {}
    void CountExportRendering() override {}
    void RecordGrpcError(int /*grpc_code*/) override {}
    void TrackFinishRendering(int32_t /*result*/, const QString& /*reason*/, int64_t /*elapsed_ms*/) override {}
};

struct InstalledEnvironment {
    std::mutex mutex;
    std::function<RenderingEnvironment&()> source;
};

InstalledEnvironment& TheInstalledEnvironment() {
    static InstalledEnvironment installed;
    return installed;
}

}  // namespace

RenderingEnvironment& CurrentRenderingEnvironment() {
    InstalledEnvironment& installed = TheInstalledEnvironment();
    std::function<RenderingEnvironment&()> source;
    {
        // The lock covers only the copy. The source runs after it is released, so a source that
        // itself looks up or installs an environment does not deadlock on this non-recursive
        // mutex.
        std::lock_guard<std::mutex> lock(installed.mutex);
        source = installed.source;
    }
    if (source) {
        return source();
    }
    static NoRenderingEnvironment none;
    return none;
}

void InstallRenderingEnvironment(std::function<RenderingEnvironment&()> source) {
    InstalledEnvironment& installed = TheInstalledEnvironment();
    std::lock_guard<std::mutex> lock(installed.mutex);
    installed.source = std::move(source);
}

}  // namespace zerlin
