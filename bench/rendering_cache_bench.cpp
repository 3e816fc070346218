// The result cache at its full 600 entries against a plain QHash doing the same lookup and insert.
#include <benchmark/benchmark.h>

#include <QHash>
#include <QString>
#include <QStringList>

#include "models/rendering/rendering_result_cache.h"
#include "support/bench_run.h"
#include "zeriradizu_singing_v3.pb.h"

namespace {

constexpr int kEntries = zerlin::RenderingResultCache::kCapacity;
constexpr int kKeys = 4 * kEntries;

QStringList Keys() {
    QStringList keys;
    for (int i = 0; i < kKeys; ++i) {
        // Cache ids are spread over the whole 64-bit range in practice.
        keys.append(zerlin::RenderingCacheKey(0x9e3779b97f4a7c15ULL * static_cast<quint64>(i + 1),
                                              zerlin::CacheSlot::kMetaData));
    }
    return keys;
}

// Each iteration: one hit on a recent key and one put of a new key, which evicts.
void BM_RenderingCacheGetPut(benchmark::State& state) {
    const QStringList keys = Keys();
    const auto value = std::make_shared<ZW::Singing::MetadataReply>();
    zerlin::RenderingResultCache cache;
    for (int i = 0; i < kEntries; ++i) {
        cache.Put(keys[i], value);
    }
    int next = kEntries;
    for (auto _ : state) {
        benchmark::DoNotOptimize(cache.Get(keys[(next - kEntries / 2) % kKeys]));
        cache.Put(keys[next % kKeys], value);
        next = next + 1 == kKeys ? kEntries : next + 1;
    }
}
BENCHMARK(BM_RenderingCacheGetPut);

// The reference: the same lookup and insert in a QHash that never evicts (size held at 600 by a remove).
void BM_QHashLookupInsert(benchmark::State& state) {
    const QStringList keys = Keys();
    const std::shared_ptr<google::protobuf::Message> value = std::make_shared<ZW::Singing::MetadataReply>();
    QHash<QString, std::shared_ptr<google::protobuf::Message>> hash;
    for (int i = 0; i < kEntries; ++i) {
        hash.insert(keys[i], value);
    }
    int next = kEntries;
    for (auto _ : state) {
        benchmark::DoNotOptimize(hash.value(keys[(next - kEntries / 2) % kKeys]));
        hash.insert(keys[next % kKeys], value);
        hash.remove(keys[(next + kKeys - kEntries) % kKeys]);
        next = next + 1 == kKeys ? kEntries : next + 1;
    }
}
BENCHMARK(BM_QHashLookupInsert);

// The pair, run in turns with the ratio printed last (support/bench_run.h).
[[maybe_unused]] const bool kPairs =
    bench::Pair("result cache against a plain QHash", "BM_RenderingCacheGetPut", "BM_QHashLookupInsert");

}  // namespace

ZERLIN_BENCHMARK_MAIN()
