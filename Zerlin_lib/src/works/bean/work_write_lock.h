#pragma once
#include <shared_mutex>

namespace zerlin {

class Work;

/// Holds a work's model lock exclusively for a change of the model (GUI thread). Taken again on
/// a thread that holds it already this way, it is a no-op and the outer holder keeps the lock:
/// a change made from a signal sent inside another change (a command's redo reaching a switch
/// or a bridge call) must not lock twice. Every exclusive hold of the model lock goes through it.
class WorkWriteLock {
public:
    explicit WorkWriteLock(const Work& work);
    ~WorkWriteLock();
    WorkWriteLock(const WorkWriteLock&) = delete;
    WorkWriteLock& operator=(const WorkWriteLock&) = delete;

    /// Whether the calling thread holds the work's lock through a WorkWriteLock.
    static bool IsHeldHere(const Work& work);

private:
    const Work* work_;
    std::unique_lock<std::shared_mutex> lock_;
};

}  // namespace zerlin
