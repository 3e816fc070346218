#include "models/rendering/rendering_result_cache.h"

#include <google/protobuf/message.h>

namespace zerlin {

QString RenderingCacheKey(quint64 cache_id, CacheSlot slot) {
    QString key = QString::number(cache_id);
    switch (slot) {
        case CacheSlot::kMetaData:
            return key + QStringLiteral("param_meta_data");
        case CacheSlot::kAdditionMeta:
            return key + QStringLiteral("param_addition_meta");
        case CacheSlot::kWave:
            return key + QStringLiteral("param_wave");
    }
    return key;
}

// A capacity below 1 would evict from an empty list; one entry is the least that works.
RenderingResultCache::RenderingResultCache(int capacity) : capacity_(capacity < 1 ? 1 : capacity) {}

std::shared_ptr<google::protobuf::Message> RenderingResultCache::Get(const QString& key) {
    const auto found = index_.constFind(key);
    if (found == index_.constEnd()) {
        return {};
    }
    // splice keeps the node (and so the index's iterator) while moving it to the front.
    entries_.splice(entries_.begin(), entries_, found.value());
    return entries_.front().second;
}

void RenderingResultCache::Put(const QString& key, std::shared_ptr<google::protobuf::Message> value) {
    const auto found = index_.find(key);
    if (found != index_.end()) {
        found.value()->second = std::move(value);
        entries_.splice(entries_.begin(), entries_, found.value());
        return;
    }
    if (static_cast<int>(entries_.size()) >= capacity_) {
        index_.remove(entries_.back().first);
        entries_.pop_back();
    }
    entries_.emplace_front(key, std::move(value));
    index_.insert(key, entries_.begin());
}

void RenderingResultCache::Clear() {
    index_.clear();
    entries_.clear();
}

}   // namespace zerlin
