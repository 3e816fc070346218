#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

namespace audio {

/// Hands a whole immutable state from control threads to the audio thread. Control threads build
/// the next state and publish it; at the start of a block the audio thread adopts it when a
/// try-lock succeeds at once and otherwise keeps its current state for that block. States are
/// swapped, never copied or deleted, on the audio thread: the one it gave up is freed by the next
/// publish (or with the exchange), so releasing shared data never happens there.
template <typename T>
class RealtimeExchange {
public:
    /// Control threads.
    void Publish(std::unique_ptr<const T> next) {
        std::unique_ptr<const T> doomed;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            doomed = std::exchange(pending_, std::move(next));
            fresh_.store(true, std::memory_order_release);
        }
    }

    /// Control threads: frees the state the audio thread gave up, once it has taken the newest
    /// one, so data dropped from the live state is released without waiting for the next change.
    void Collect() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!fresh_.load(std::memory_order_relaxed)) {
            pending_.reset();
        }
    }

    /// Audio thread only. Never waits; the result stays valid until the next Acquire.
    const T* Acquire() {
        if (fresh_.load(std::memory_order_acquire)) {
            std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
            if (lock.owns_lock() && fresh_.load(std::memory_order_relaxed)) {
                std::swap(pending_, live_);
                fresh_.store(false, std::memory_order_relaxed);
            }
        }
        return live_.get();
    }

private:
    std::mutex mutex_;
    std::atomic<bool> fresh_{false};
    std::unique_ptr<const T> pending_;  // next state, or the one the audio thread gave up
    std::unique_ptr<const T> live_;     // audio thread only
};

}  // namespace audio
