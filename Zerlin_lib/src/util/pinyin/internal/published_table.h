#pragma once
// A process-wide table that loaders replace as a whole and lookups read from any thread.
#include <memory>
#include <mutex>

namespace zerlin::Pinyin {

/// Holds the current, complete version of a table. A loader fills a private copy and publishes it
/// in one step, so a lookup sees either the old table or the new one, never one half filled.
/// Readers keep their snapshot alive for as long as they use it. Any thread.
template <typename T>
class PublishedTable {
public:
    constexpr PublishedTable() = default;

    /// The current table, or nullptr before the first publication.
    std::shared_ptr<const T> Get() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return current_;
    }

    void Publish(std::shared_ptr<const T> table) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            current_.swap(table);
        }
        // The previous table, now in `table`, is released here, outside the lock.
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const T> current_;
};

}  // namespace zerlin::Pinyin
