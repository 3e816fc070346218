// The binary configuration file as the works import reads it.
#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>

#include "zerlin_config.pb.h"
#include "support/wire_bytes.h"

namespace {

using zerlin::test::Bytes;

// Fields at their default value take no bytes, so a fresh config and an empty file are the same
// thing to the parser.
TEST(ConfigSchema, DefaultsWriteNothingAndAnEmptyFileIsAConfig) {
    zerlin::proto::AppConfig config;
    EXPECT_EQ(config.ByteSizeLong(), 0U);
    EXPECT_TRUE(config.SerializeAsString().empty());

    ASSERT_TRUE(config.ParseFromString(std::string()));
    EXPECT_EQ(config.recent_project_list_size(), 0);
}

TEST(ConfigSchema, NegativeZeroTempoIsWrittenPositiveZeroIsNot) {
    zerlin::proto::AppConfig config;
    config.set_default_tempo_value(0.0F);
    EXPECT_EQ(config.ByteSizeLong(), 0U);
    config.set_default_tempo_value(-0.0F);
    // 0x15 is field 2 with a four-byte value (2 << 3 | 5), followed by the float's bits in
    // little-endian order. The sign bit alone makes it differ from the default, although -0.0F ==
    // 0.0F.
    EXPECT_EQ(config.SerializeAsString(), Bytes({0x15, 0x00, 0x00, 0x00, 0x80}));
}

TEST(ConfigSchema, RecentProjectsAreFieldTenInOrder) {
    zerlin::proto::AppConfig config;
    config.set_default_quantize_value(8);
    config.add_recent_project_list()->set_file_path("a");
    // This entry has no path, so its five bytes hold just the duration: tag 0x22 (4 << 3 | 2),
    // length 3 and the digits.
    config.add_recent_project_list()->set_duration("125");
    // 08 08 | 52 03 (0A 01 'a') | 52 05 (22 03 '1' '2' '5')
    EXPECT_EQ(config.SerializeAsString(),
              Bytes({0x08, 0x08, 0x52, 0x03, 0x0A, 0x01, 'a', 0x52, 0x05, 0x22, 0x03, '1', '2', '5'}));
}

TEST(ConfigSchema, UndeclaredFieldsAreSkippedInvalidUtf8FailsTheWholeFile) {
    // Field 5 (varint 1), undeclared in the file, and field 9 inside an entry.
    const std::string good =
        Bytes({0x28, 0x01, 0x52, 0x05, 0x0A, 0x01, 'a', 0x48, 0x02, 0x52, 0x03, 0x0A, 0x01, 'b'});
    zerlin::proto::AppConfig config;
    ASSERT_TRUE(config.ParseFromString(good));
    ASSERT_EQ(config.recent_project_list_size(), 2);
    EXPECT_EQ(config.recent_project_list(0).file_path(), "a");
    EXPECT_EQ(config.recent_project_list(1).file_path(), "b");

    // The second entry's path is not UTF-8: nothing of the file is usable.
    const std::string bad = Bytes({0x52, 0x03, 0x0A, 0x01, 'a', 0x52, 0x03, 0x0A, 0x01, 0xC3});
    zerlin::proto::AppConfig broken;
    EXPECT_FALSE(broken.ParseFromString(bad));
}

// Looking a type up by name needs the exact package and message name; a rename of either makes the
// pool return null.
TEST(ConfigSchema, TypesAreRegisteredByFullName) {
    const auto* pool = google::protobuf::DescriptorPool::generated_pool();
    EXPECT_NE(pool->FindMessageTypeByName("zerlin.proto.AppConfig"), nullptr);
    EXPECT_NE(pool->FindMessageTypeByName("zerlin.proto.RecentProject"), nullptr);
}

}  // namespace
