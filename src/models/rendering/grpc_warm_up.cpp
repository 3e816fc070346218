/*
 * Creates a gRPC channel on a worker thread and parks it in one static, mutex-guarded state until
 * the warm-up is ended. The worker and EndGrpcWarmUp may take the lock in either order, and the
 * `ended` flag covers both.
 */
#include "models/rendering/grpc_warm_up.h"

#include <QThreadPool>

#include <grpcpp/grpcpp.h>

#include <memory>
#include <mutex>

#include "models/rendering/synthesis_endpoint.h"
#include "util/worker_pool.h"

namespace zerlin {
namespace {

struct WarmUp {
    std::mutex mutex;
    std::shared_ptr<grpc::Channel> channel;
    // Set by the end and cleared by a start; a worker that finds it true does not store its
    // channel.
    bool ended = false;
};

WarmUp& State() {
    static WarmUp state;
    return state;
}

}  // namespace

void StartGrpcWarmUp() {
    {
        const std::lock_guard lock(State().mutex);
        State().ended = false;
    }
    zerlin::WorkerPool()->start([] {
        // Created before the lock is taken, so a slow creation does not hold up EndGrpcWarmUp.
        std::shared_ptr<grpc::Channel> channel =
            grpc::CreateChannel(kDefaultSynthesisEndpoint, grpc::InsecureChannelCredentials());
        WarmUp& state = State();
        const std::lock_guard lock(state.mutex);
        if (!state.ended) {
            state.channel.swap(channel);
        }
        // A channel not kept (or one it replaced) is dropped after the lock is released.
    });
}

void EndGrpcWarmUp() {
    // Declared outside the locked block, so the channel is released after the mutex is free.
    std::shared_ptr<grpc::Channel> dropped;
    {
        WarmUp& state = State();
        const std::lock_guard lock(state.mutex);
        state.ended = true;
        dropped.swap(state.channel);
    }
}

bool GrpcWarmUpHoldsChannel() {
    const std::lock_guard lock(State().mutex);
    return State().channel != nullptr;
}

}  // namespace zerlin
