#pragma once
#include <QString>

#include <cstdint>
#include <functional>

namespace zerlin {

/// What the rendering pipeline uses of the centres above it: the works centre's record counter,
/// the export record, the render diagnosis and the analytics (the work it renders comes from the
/// document the bus hands the provider). The works centre implements it and installs it at
/// start-up; rendering never names a centre itself. Called on the provider thread and on pool
/// threads; each operation is as thread-safe as the centre behind it.
class RenderingEnvironment {
public:
    virtual ~RenderingEnvironment() = default;

    /// Sets the counter at the head of the works centre's (counter, time) record to 0.
    virtual void ResetRecordCounter() = 0;
    /// One more rendering for the export under way; its rendering start time becomes now.
    virtual void CountExportRendering() = 0;
    /// A gRPC status the rendering error codes do not name, for the render diagnosis.
    virtual void RecordGrpcError(int grpc_code) = 0;
    /// The analytics event of a finished singing rendering (result 1 success, 0 failure).
    virtual void TrackFinishRendering(int32_t result, const QString& reason, int64_t elapsed_ms) = 0;
};

/// The installed environment; one that records nothing until the application
/// installs its own. Any thread.
RenderingEnvironment& CurrentRenderingEnvironment();

/// Installs where the environment comes from. `source` is asked on every use, so centres made
/// lazily (or made again) are found; installed once at start-up, before any provider starts.
void InstallRenderingEnvironment(std::function<RenderingEnvironment&()> source);

}  // namespace zerlin
