// The serialisable fragment schema: exact bytes of its scalar and packed fields.
#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>

#include "fragment_feature_v3.pb.h"
#include "support/wire_bytes.h"

namespace {

using zerlin::test::Bytes;

// Each field is a tag byte (field number times 8 plus wire type) and its varint: 0x08 is field 1
// with 5, 0x10 is field 2 with 60 (0x3C).
TEST(FragmentSchema, NoteSerialisesToFourBytes) {
    zerlin::aiv3::ProtoNote note;
    note.set_startframeindex(5);
    note.set_pitch(60);
    EXPECT_EQ(note.SerializeAsString(), Bytes({0x08, 0x05, 0x10, 0x3C}));

    // A negative int32 is a ten-byte varint.
    note.Clear();
    note.set_startframeindex(-1);
    EXPECT_EQ(note.SerializeAsString(),
              Bytes({0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}));
}

// Setting a scalar to its default leaves no bytes, so zeros set by hand serialise like a message
// never touched, and no bytes at all parse as a valid message.
TEST(FragmentSchema, EmptyFragmentIsZeroBytesBothWays) {
    zerlin::aiv3::ProtoFragmentFeature fragment;
    fragment.set_fade_start1(0.0);
    fragment.set_fragment_end_time(0.0);
    EXPECT_EQ(fragment.ByteSizeLong(), 0U);
    zerlin::aiv3::ProtoFragmentFeature parsed;
    ASSERT_TRUE(parsed.ParseFromString(std::string()));
    EXPECT_EQ(parsed.syllables_size(), 0);

    fragment.set_fade_start1(-0.0);   // a double is written whenever its bits are not all zero
    // Tag 0x11 is field 2 as a 64-bit value; the bytes are little-endian, so the sign bit of -0.0
    // lands in the last one.
    EXPECT_EQ(fragment.SerializeAsString(), Bytes({0x11, 0, 0, 0, 0, 0, 0, 0, 0x80}));
}

TEST(FragmentSchema, UnpackedPhoneIdsReadLikePackedAndAreWrittenPacked) {
    // Tag 0x10 repeats field 2 as a varint for 3, 10 and 20; packed, 0x12 gives one length (3) and
    // then the values.
    const std::string unpacked = Bytes({0x10, 0x03, 0x10, 0x0A, 0x10, 0x14});
    const std::string packed = Bytes({0x12, 0x03, 0x03, 0x0A, 0x14});
    zerlin::aiv3::ProtoSyllable a;
    zerlin::aiv3::ProtoSyllable b;
    ASSERT_TRUE(a.ParseFromString(unpacked));
    ASSERT_TRUE(b.ParseFromString(packed));
    ASSERT_EQ(a.phoneids_size(), 3);
    EXPECT_EQ(a.phoneids(2), 20);
    EXPECT_EQ(a.SerializeAsString(), packed);
    EXPECT_EQ(b.SerializeAsString(), packed);
}

TEST(FragmentSchema, TypesAreRegisteredByFullName) {
    // Lookup by name works on the types linked into the program, so renaming a message or its
    // package fails here.
    const auto* pool = google::protobuf::DescriptorPool::generated_pool();
    for (const char* name : {"zerlin.aiv3.ProtoFragmentFeature", "zerlin.aiv3.ProtoSyllable", "zerlin.aiv3.ProtoNote"}) {
        EXPECT_NE(pool->FindMessageTypeByName(name), nullptr) << name;
    }
}

}  // namespace
