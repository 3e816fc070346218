// Wire behaviour of the singing service schema that the service and our cache rely on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include <google/protobuf/descriptor.h>

#include "zeriradizu_singing_v3.pb.h"
#include "support/wire_bytes.h"

namespace {

using zerlin::test::Bytes;

// Serializes small messages and compares them with bytes written out by hand, then parses bytes
// back to check what survives. A failure here means that the encoding or the field numbers have
// changed, so stored or exchanged messages may no longer be read the same way. The last test reads
// the generated descriptor instead and pins the service's method list.
TEST(SynthesisSchema, NoteStartFrameKeepsFractionAndTravelsAsFixed32) {
    ZW::Singing::Note note;
    note.set_startframeindex(12.5F);
    note.set_pitch(60);
    const std::string wire = note.SerializeAsString();
    // Field 1 as wire type 5 (fixed 32 bits), then field 2 as a varint.
    ASSERT_EQ(wire.size(), 7U);
    EXPECT_EQ(static_cast<unsigned char>(wire[0]), 0x0DU);
    // Offset 5 skips the one-byte tag and the four bytes of the float. 0x10 is field 2 as a varint
    // and 0x3C is 60.
    EXPECT_EQ(wire.substr(5), Bytes({0x10, 0x3C}));

    ZW::Singing::Note back;
    ASSERT_TRUE(back.ParseFromString(wire));
    EXPECT_EQ(back.startframeindex(), 12.5F);
    EXPECT_EQ(back.pitch(), 60);

    ZW::Singing::Phone phone;
    phone.set_startframeindex(194);
    // 194 needs two varint bytes: the low seven bits, 0x42, with the continuation bit set give
    // 0xC2, and the remaining 1 follows.
    EXPECT_EQ(phone.SerializeAsString(), Bytes({0x10, 0xC2, 0x01}));   // a varint: whole frames only
}

TEST(SynthesisSchema, ZeroScalarsAreNotWritten) {
    ZW::Singing::RapMetadataRequest rap;
    rap.set_isusingnotepitch(false);
    rap.set_headsilleninsec(0.0F);
    rap.set_tailsilleninsec(0.0F);
    auto* note = rap.add_rapnotes();
    note->set_tone(0);
    // 0x1A is field 3 with a length, and the length is 0. Adding an element to a repeated message
    // field writes a record even if its contents are all defaults.
    EXPECT_EQ(rap.SerializeAsString(), Bytes({0x1A, 0x00}));   // only the (empty) rap note itself

    ZW::Singing::SingingRequest singing;
    singing.set_isusingsingingparam(false);
    singing.mutable_singingparam()->set_framecount(0);
    EXPECT_EQ(singing.SerializeAsString(), Bytes({0x22, 0x00}));   // a set message field has presence

    // A float is compared by its bits: −0.0 is not the default and is written.
    ZW::Singing::RapMetadataRequest negative_zero;
    negative_zero.set_headsilleninsec(-0.0F);
    // 0x25 is field 4 as fixed 32 bits. The value is little-endian, so the sign bit arrives in the
    // last byte, 0x80.
    EXPECT_EQ(negative_zero.SerializeAsString(), Bytes({0x25, 0x00, 0x00, 0x00, 0x80}));
}

TEST(SynthesisSchema, ReplyWithoutListsParsesEmpty) {
    ZW::Singing::MetadataReply reply;
    // Zero bytes are a valid message, so a successful parse does not show that the service sent
    // anything.
    ASSERT_TRUE(reply.ParseFromString(std::string()));
    EXPECT_EQ(reply.predictedphones_size(), 0);
    EXPECT_EQ(reply.f0s_size(), 0);
    EXPECT_EQ(reply.energy_size(), 0);
}

TEST(SynthesisSchema, UnknownFieldsSurviveARoundTrip) {
    ZW::Singing::MetadataReply reply;
    reply.add_f0s(220.0F);
    // Field 99 (varint 7), which this schema lacks.
    const std::string extra = Bytes({0x98, 0x06, 0x07});
    const std::string wire = reply.SerializeAsString() + extra;

    ZW::Singing::MetadataReply parsed;
    ASSERT_TRUE(parsed.ParseFromString(wire));
    EXPECT_EQ(parsed.f0s_size(), 1);
    // The bytes match exactly because unknown fields are written after the known ones, which is
    // where the extra field was appended.
    EXPECT_EQ(parsed.SerializeAsString(), wire);
}

TEST(SynthesisSchema, InvalidUtf8PhoneNameFailsTheParse) {
    // predictedPhones { phoneName: "\xFF" }
    const std::string wire = Bytes({0x0A, 0x03, 0x0A, 0x01, 0xFF});
    ZW::Singing::MetadataReply reply;
    EXPECT_FALSE(reply.ParseFromString(wire));

    // The same framing with 0x33, the character 3, in place of 0xFF. That it parses shows that the
    // failure above comes from the text and not from the lengths.
    const std::string valid = Bytes({0x0A, 0x03, 0x0A, 0x01, 0x33});
    ASSERT_TRUE(reply.ParseFromString(valid));
    EXPECT_EQ(reply.predictedphones(0).phonename(), "3");
}

TEST(SynthesisSchema, RepeatedFloatsArePackedAndUnpackedFormIsRead) {
    ZW::Singing::MetadataReply reply;
    reply.add_f0s(1.0F);
    reply.add_f0s(2.0F);
    const std::string packed = reply.SerializeAsString();
    EXPECT_EQ(packed.substr(0, 2), Bytes({0x12, 0x08}));   // one length-delimited record of 8 bytes

    // The same values one record each (field 2, wire type 5).
    std::string unpacked;
    for (float v : {1.0F, 2.0F}) {
        char raw[4];
        // Copies the float in host byte order, which equals the wire order on a little-endian
        // machine.
        std::memcpy(raw, &v, 4);
        unpacked += Bytes({0x15}) + std::string(raw, 4);
    }
    ZW::Singing::MetadataReply parsed;
    ASSERT_TRUE(parsed.ParseFromString(unpacked));
    ASSERT_EQ(parsed.f0s_size(), 2);
    EXPECT_EQ(parsed.f0s(1), 2.0F);
    // Reading accepts either form but writing produces the packed one, so the bytes of a parsed
    // message can differ from those received.
    EXPECT_EQ(parsed.SerializeAsString(), packed);
}

TEST(SynthesisSchema, ServiceHasTheFourUnaryMethodsInOrder) {
    const auto* service =
        google::protobuf::DescriptorPool::generated_pool()->FindServiceByName("ZW.Singing.ZeriradizuSinging");
    // The lookup gives null for an unknown name, so the test has to stop here before using the
    // pointer.
    ASSERT_NE(service, nullptr);
    struct Row { const char* method; const char* request; const char* reply; };
    const Row rows[] = {
        {"FetchRapMetadata", "ZW.Singing.RapMetadataRequest", "ZW.Singing.RapMetadataReply"},
        {"FetchBaseMetadataInput", "ZW.Singing.SingingBaseMetadataRequest", "ZW.Singing.MetadataReply"},
        {"FetchAdditionMetadata", "ZW.Singing.SingingAdditionMetadataRequest", "ZW.Singing.MetadataReply"},
        {"FetchWave", "ZW.Singing.SingingRequest", "ZW.Singing.WaveReply"},
    };
    // Asserted before the loop, because asking for a method index beyond the count is not allowed.
    ASSERT_EQ(service->method_count(), 4);
    for (int i = 0; i < 4; ++i) {
        const auto* method = service->method(i);
        EXPECT_EQ(method->name(), rows[i].method);
        EXPECT_EQ(method->input_type()->full_name(), rows[i].request);
        EXPECT_EQ(method->output_type()->full_name(), rows[i].reply);
        EXPECT_FALSE(method->client_streaming() || method->server_streaming()) << rows[i].method;
    }
}

}  // namespace
