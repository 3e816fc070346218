#pragma once
#include <QString>

#include <mutex>

namespace zerlin {

/// The id of the current rendering request towards the service. Replaced by the singing and
/// parameter handlers on the provider thread while tasks read it on pool threads: readers get a
/// copy taken under the lock, never a torn string.
class WRRequestId {
public:
    QString Get() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return id_;
    }
    void Set(const QString& id) {
        std::lock_guard<std::mutex> lock(mutex_);
        id_ = id;
    }

private:
    mutable std::mutex mutex_;
    QString id_;
};

}  // namespace zerlin
