// The result cache's recency order, eviction and keys, and the typed read of cached metadata.
#include <gtest/gtest.h>

#include <limits>

#include "models/rendering/steps/cache_get_reply.h"
#include "models/rendering/rendering_result_cache.h"
#include "zeriradizu_singing_v3.pb.h"

namespace {

using zerlin::CacheSlot;
using zerlin::RenderingResultCache;

QString Key(int i) { return zerlin::RenderingCacheKey(static_cast<quint64>(i), CacheSlot::kWave); }

std::shared_ptr<google::protobuf::Message> Wave(const std::string& bytes) {
    auto reply = std::make_shared<ZW::Singing::WaveReply>();
    reply->set_wavedata(bytes);
    return reply;
}

// Fills a cache of the real capacity with keys 0 .. 599, 0 being the least recently used.
class FullCache : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < RenderingResultCache::kCapacity; ++i) {
            cache.Put(Key(i), Wave(std::to_string(i)));
        }
        ASSERT_EQ(cache.Size(), 600);
    }
    bool Has(int i) { return cache.Get(Key(i)) != nullptr; }

    RenderingResultCache cache;
};

TEST(RenderingCacheKey, IsTheUnsignedDecimalIdFollowedByTheSlot) {
    EXPECT_EQ(zerlin::RenderingCacheKey(42, CacheSlot::kMetaData), QStringLiteral("42param_meta_data"));
    EXPECT_EQ(zerlin::RenderingCacheKey(42, CacheSlot::kAdditionMeta), QStringLiteral("42param_addition_meta"));
    EXPECT_EQ(zerlin::RenderingCacheKey(42, CacheSlot::kWave), QStringLiteral("42param_wave"));
    EXPECT_EQ(zerlin::RenderingCacheKey(std::numeric_limits<quint64>::max(), CacheSlot::kWave),
              QStringLiteral("18446744073709551615param_wave"));
}

TEST_F(FullCache, OneKeyMoreEvictsOnlyTheFirst) {
    cache.Put(Key(600), Wave("600"));
    EXPECT_EQ(cache.Size(), 600);
    EXPECT_FALSE(Has(0));
    for (int i = 1; i <= 600; ++i) {
        ASSERT_TRUE(Has(i)) << i;
    }
}

TEST_F(FullCache, AGetMakesAnEntryTheMostRecentlyUsed) {
    ASSERT_TRUE(Has(0));
    cache.Put(Key(600), Wave("600"));
    EXPECT_TRUE(Has(0));
    EXPECT_FALSE(Has(1));
}

TEST_F(FullCache, ReputtingAKeyReplacesItsValueAndEvictsNothing) {
    cache.Put(Key(0), Wave("new"));
    EXPECT_EQ(cache.Size(), 600);
    for (int i = 0; i < 600; ++i) {
        ASSERT_TRUE(Has(i)) << i;
    }
    auto value = std::dynamic_pointer_cast<ZW::Singing::WaveReply>(cache.Get(Key(0)));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->wavedata(), "new");
}

TEST_F(FullCache, AMissChangesNeitherOrderNorSize) {
    EXPECT_EQ(cache.Get(Key(5000)), nullptr);
    EXPECT_EQ(cache.Size(), 600);
    cache.Put(Key(600), Wave("600"));
    EXPECT_FALSE(Has(0));
    EXPECT_TRUE(Has(1));
}

TEST_F(FullCache, ClearEmptiesListAndIndex) {
    cache.Clear();
    EXPECT_EQ(cache.Size(), 0);
    EXPECT_FALSE(Has(599));
    // The index must not keep stale positions: refilling past capacity works as on a new cache.
    for (int i = 0; i <= 600; ++i) {
        cache.Put(Key(i), Wave(""));
    }
    EXPECT_EQ(cache.Size(), 600);
    EXPECT_FALSE(Has(0));
}

TEST(CacheGetReply, ReadsMetadataByKindAndTreatsOtherClassesAsAbsent) {
    RenderingResultCache cache(2);
    auto base = std::make_shared<ZW::Singing::MetadataReply>();
    base->add_f0s(220.0F);
    auto addition = std::make_shared<ZW::Singing::MetadataReply>();
    cache.Put(zerlin::RenderingCacheKey(7, CacheSlot::kMetaData), base);
    cache.Put(zerlin::RenderingCacheKey(7, CacheSlot::kAdditionMeta), addition);

    EXPECT_EQ(zerlin::CacheGetReply(cache, 7, 0), base);   // shared, not copied
    EXPECT_EQ(zerlin::CacheGetReply(cache, 7, 1), addition);
    EXPECT_EQ(zerlin::CacheGetReply(cache, 8, 0), nullptr);
    EXPECT_EQ(zerlin::CacheGetReply(cache, 7, 2), nullptr);

    // A rap fragment's metadata under the same id is no sung fragment's metadata.
    cache.Put(zerlin::RenderingCacheKey(9, CacheSlot::kMetaData), std::make_shared<ZW::Singing::RapMetadataReply>());
    ASSERT_NE(zerlin::CacheGetReply(cache, 7, 1), nullptr);   // the rap entry is now the older one
    EXPECT_EQ(zerlin::CacheGetReply(cache, 9, 0), nullptr);
    // ...yet the failed read still counted as a use: the next put evicts the other entry, not it.
    cache.Put(zerlin::RenderingCacheKey(10, CacheSlot::kWave), Wave(""));
    EXPECT_NE(cache.Get(zerlin::RenderingCacheKey(9, CacheSlot::kMetaData)), nullptr);
    EXPECT_EQ(cache.Get(zerlin::RenderingCacheKey(7, CacheSlot::kAdditionMeta)), nullptr);
}

}   // namespace
