#pragma once

namespace zerlin {

/// gRPC's first channel starts the library, its event engine (a thread pool) and its resolvers,
/// about 10 ms that start-up would otherwise wait for in the rendering provider's start. This
/// makes a channel on the worker pool (WorkerPool()) instead and keeps it until `EndGrpcWarmUp`: the engine
/// lives only while a channel holds it. The channel never connects: an idle channel does no I/O.
void StartGrpcWarmUp();

/// Drops the warm-up's channel once the provider holds its own channel; a warm-up still running
/// drops its channel when it ends. Safe to call more than once and from any thread.
void EndGrpcWarmUp();

/// Whether the warm-up's channel is held (for tests).
bool GrpcWarmUpHoldsChannel();

}  // namespace zerlin
