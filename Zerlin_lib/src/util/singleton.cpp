#include "util/singleton.h"

#include <vector>

namespace zerlin {

namespace {

struct QObjectSingletons {
    std::mutex mutex;
    std::vector<void (*)()> destroyers;  // in creation order
};

QObjectSingletons& Registry() {
    static QObjectSingletons registry;
    return registry;
}

}  // namespace

namespace detail {

void RegisterQObjectSingleton(void (*destroy)()) {
    QObjectSingletons& r = Registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.destroyers.push_back(destroy);
}

}  // namespace detail

void DestroyQObjectSingletons() {
    QObjectSingletons& r = Registry();
    for (;;) {
        void (*destroy)() = nullptr;
        {
            std::lock_guard<std::mutex> lock(r.mutex);
            if (r.destroyers.empty()) {
                return;
            }
            destroy = r.destroyers.back();
            r.destroyers.pop_back();
        }
        // Outside the lock: a destructor may itself reach for another singleton.
        destroy();
    }
}

}  // namespace zerlin
