#pragma once

#include <memory>

#include <QtGlobal>

#include "zeriradizu_singing_v3.pb.h"

namespace zerlin {

class RenderingResultCache;

/// A fragment's cached metadata (kind 0, "param_meta_data") or addition metadata (kind 1,
/// "param_addition_meta") reply; empty when absent, of another class (a rap reply) or the kind is
/// unknown. A hit is moved to the front even when its class does not match. Caller holds the
/// provider mutex.
std::shared_ptr<ZW::Singing::MetadataReply> CacheGetReply(RenderingResultCache& cache, quint64 cache_id, int kind);

}   // namespace zerlin
