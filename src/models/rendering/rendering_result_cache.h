#pragma once

#include <list>
#include <memory>
#include <utility>

#include <QHash>
#include <QString>
#include <QtGlobal>

namespace google::protobuf {
class Message;
}

namespace zerlin {

/// Which reply of a fragment a cache entry holds; chooses the key's suffix.
enum class CacheSlot { kMetaData, kAdditionMeta, kWave };

/// The cache key: the cache id in unsigned decimal followed by the slot's suffix
/// ("42param_meta_data", "42param_addition_meta", "42param_wave").
QString RenderingCacheKey(quint64 cache_id, CacheSlot slot);

/// Least-recently-used store of synthesis replies by key, shared with the fragments that hold them
/// (values are never changed after they are stored). No lock of its own: every caller holds the
/// rendering provider's mutex.
class RenderingResultCache {
public:
    static constexpr int kCapacity = 600;

    explicit RenderingResultCache(int capacity = kCapacity);

    /// The value, now the most recently used; empty when absent (then nothing changes).
    std::shared_ptr<google::protobuf::Message> Get(const QString& key);
    /// Stores or replaces; a new key in a full cache evicts the least recently used entry.
    void Put(const QString& key, std::shared_ptr<google::protobuf::Message> value);
    void Clear();

    int Size() const { return static_cast<int>(index_.size()); }
    int capacity() const { return capacity_; }

private:
    using Entry = std::pair<QString, std::shared_ptr<google::protobuf::Message>>;

    int capacity_;
    // Front = most recently used. List nodes never move, so the index's iterators stay valid.
    std::list<Entry> entries_;
    QHash<QString, std::list<Entry>::iterator> index_;
};

}   // namespace zerlin
