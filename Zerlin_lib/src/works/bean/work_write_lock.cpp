/*
 * Lets a thread take a work's model lock again without deadlock: a per-thread list records the
 * works held, and only the outermost guard locks and unlocks.
 */
#include "works/bean/work_write_lock.h"

#include <algorithm>
#include <vector>

#include "works/bean/work.h"

namespace zerlin {

namespace {

// The works this thread holds exclusively, innermost last.
std::vector<const Work*>& HeldHere() {
    thread_local std::vector<const Work*> held;
    return held;
}

}  // namespace

WorkWriteLock::WorkWriteLock(const Work& work) : work_(&work) {
    if (!IsHeldHere(work)) {
        lock_ = std::unique_lock<std::shared_mutex>(work.model_mutex());
        HeldHere().push_back(work_);
    }
}

WorkWriteLock::~WorkWriteLock() {
    // A nested guard owns no lock and must leave the entry alone. The mutex is released after this
    // body, when lock_ is destroyed.
    if (lock_.owns_lock()) {
        auto& held = HeldHere();
        held.erase(std::find(held.begin(), held.end(), work_));
    }
}

bool WorkWriteLock::IsHeldHere(const Work& work) {
    const auto& held = HeldHere();
    return std::find(held.begin(), held.end(), &work) != held.end();
}

}  // namespace zerlin
