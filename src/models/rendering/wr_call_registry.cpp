#include "models/rendering/wr_call_registry.h"

#include <grpcpp/client_context.h>

namespace zerlin {

namespace {
thread_local WRCallRegistry* current_registry = nullptr;
}  // namespace

void WRCallRegistry::CancelAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    cancelled_ = true;
    // Under the mutex: a call removes its context (and then destroys it) only after taking it.
    for (grpc::ClientContext* context : calls_) {
        context->TryCancel();
    }
}

bool WRCallRegistry::IsCancelled() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return cancelled_;
}

WRCallRegistry* WRCallRegistry::Current() { return current_registry; }

void WRCallRegistry::Add(grpc::ClientContext* context) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (cancelled_) {
        // Not started yet: gRPC cancels the call the moment it starts.
        context->TryCancel();
        return;
    }
    calls_.insert(context);
}

void WRCallRegistry::Remove(grpc::ClientContext* context) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.erase(context);
}

WRCallRegistry::Scope::Scope(WRCallRegistry* registry) : previous_(current_registry) {
    current_registry = registry;
}

WRCallRegistry::Scope::~Scope() { current_registry = previous_; }

WRCallRegistry::Call::Call(grpc::ClientContext* context) : registry_(current_registry), context_(context) {
    if (registry_ != nullptr && context_ != nullptr) {
        registry_->Add(context_);
    }
}

WRCallRegistry::Call::~Call() {
    if (registry_ != nullptr && context_ != nullptr) {
        registry_->Remove(context_);
    }
}

}  // namespace zerlin
