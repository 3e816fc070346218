#pragma once
#include <mutex>
#include <set>

namespace grpc {
class ClientContext;
}

namespace zerlin {

/// The synthesis calls in flight for one rendering pipeline, so that a release can cancel them
/// instead of waiting out their deadline. Once cancelled, every later call is cancelled as it
/// starts. Thread-safe.
class WRCallRegistry {
public:
    /// Cancels every call in flight and every later one.
    void CancelAll();
    bool IsCancelled() const;

    /// The registry the calls made on this thread belong to, while a Scope lives; null otherwise.
    static WRCallRegistry* Current();

    /// Makes `registry` the current one of this thread for the scope's life.
    class Scope {
    public:
        explicit Scope(WRCallRegistry* registry);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        WRCallRegistry* previous_;
    };

    /// Keeps `context` registered with the current registry (if any) while the call runs.
    class Call {
    public:
        explicit Call(grpc::ClientContext* context);
        ~Call();
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;

    private:
        WRCallRegistry* registry_;
        grpc::ClientContext* context_;
    };

private:
    void Add(grpc::ClientContext* context);
    void Remove(grpc::ClientContext* context);

    mutable std::mutex mutex_;
    std::set<grpc::ClientContext*> calls_;
    bool cancelled_ = false;
};

}  // namespace zerlin
