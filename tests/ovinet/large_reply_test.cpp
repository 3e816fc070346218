// Replies of gigabytes: Qt's network thread read ahead into the reply without bound, so a 2 GB
// download held 2 to 2.8 GB before it reached its file (and, with its read buffer set, still
// whenever that setting reached Qt's thread late), and a 2 GB streamed JSON reply filled
// 0.65 to 1.3 GB before its 16 MiB cap refused it. Each is streamed from a loopback server here
// and the test's own peak memory is measured.
#include <QThread>

#include "ovinet_fixture.h"
#include "stream_server.h"
#include "support/peak_memory.h"

namespace ovinet_test {
namespace {

using zerlin::test::PeakGrowthMb;

constexpr uint64_t kTwoGigabytes = uint64_t{2} << 30;
// Well over the limit below, so a reply that piles up shows; the transfer costs minutes under the
// sanitizer, so only one framing also crosses the 32-bit edge of a download's count.
constexpr uint64_t kThreeQuarterGigabyte = uint64_t{768} << 20;
constexpr long kPeakLimitMb = 300;

struct FramingCase {
    const char* name;
    StreamServer::Framing framing;
    uint64_t size;
};

class LargeDownloadTest : public ::testing::TestWithParam<FramingCase> {};

TEST_P(LargeDownloadTest, GoesToItsFileWithoutPilingUpInMemory) {
    StreamServer server(GetParam().framing, GetParam().size, "application/octet-stream");
    ASSERT_TRUE(server.listening());
    Ovinet::HttpClient client;
    QStringList events;
    qint64 written = 0;
    const long peak_mb = PeakGrowthMb([&] {
        // The null device stands for the installer's file: the bytes pass the same way, the disk
        // is spared two gigabytes.
        client.get(server.Url("/installer.bin"))
            .downloadTo(QStringLiteral("/dev/null"))
            .registerCallback(19, Callback<qint64, qint64>([&](qint64 received, qint64) { written = received; }))
            .onSuccess([&](QByteArray) { events << "ok"; })
            .onFailed([&](QByteArray error) { events << "failed " + QString::fromLocal8Bit(error); })
            .exec();
        // The sending thread held up right after sending, as on a loaded machine: Qt's own reply
        // had by then begun reading on its HTTP thread without the read buffer size, and a
        // chunked answer came into memory whole (one run in 28 peaked at 1.2 GB; with this pause
        // every run grew without bound).
        QThread::msleep(200);
        // Memory is what is measured here; the wait only guards against a hang (a loaded
        // machine under the sanitizer moves some 15 MB/s).
        ASSERT_TRUE(QTest::qWaitFor([&] { return !events.isEmpty(); }, 600000));
    });
    EXPECT_EQ(events, QStringList{"ok"});
    EXPECT_EQ(static_cast<uint64_t>(written), GetParam().size);
    EXPECT_LT(peak_mb, kPeakLimitMb);
}

INSTANTIATE_TEST_SUITE_P(Framings, LargeDownloadTest,
                         ::testing::Values(FramingCase{"DeclaredLength", StreamServer::Framing::kDeclaredLength, kTwoGigabytes},
                                           FramingCase{"Chunked", StreamServer::Framing::kChunked, kThreeQuarterGigabyte},
                                           FramingCase{"CloseDelimited", StreamServer::Framing::kCloseDelimited, kThreeQuarterGigabyte}),
                         [](const auto& info) { return std::string(info.param.name); });

struct JsonCase {
    const char* name;
    bool own_read_buffer;  // the caller sets the read buffer to the cap + 1 itself
};

class LargeJsonReplyTest : public ::testing::TestWithParam<JsonCase> {};

// With a bare readBufferSize(cap + 1) such a reply once waited 120 s for its time-out instead of
// failing: the cap's own message, and a server stopped soon after the cap, show it did not.
TEST_P(LargeJsonReplyTest, IsRefusedAtItsCapPromptly) {
    StreamServer server(StreamServer::Framing::kChunked, kTwoGigabytes, "application/json");
    ASSERT_TRUE(server.listening());
    Ovinet::HttpClient client;
    QStringList events;
    const long peak_mb = PeakGrowthMb([&] {
        Ovinet::HttpRequest request = client.get(server.Url("/singers"));
        if (GetParam().own_read_buffer) {
            request.readBufferSize(Ovinet::HttpRequest::kDefaultReplyLimit + 1);
        }
        request.onSuccess([&](QByteArray) { events << "ok"; })
            .onFailed([&](QByteArray error) { events << QString::fromLocal8Bit(error); })
            .exec();
        // Only a guard against a hang: the time-out would answer with its own message.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !events.isEmpty(); }, 60000)) << "no answer";
    });
    EXPECT_EQ(events, QStringList{QStringLiteral("Reply larger than %1 bytes").arg(Ovinet::HttpRequest::kDefaultReplyLimit)});
    EXPECT_LT(peak_mb, kPeakLimitMb);
    EXPECT_LT(server.sent(), uint64_t{256} << 20) << "the transfer stopped soon after the cap";
}

INSTANTIATE_TEST_SUITE_P(Buffers, LargeJsonReplyTest,
                         ::testing::Values(JsonCase{"DefaultReadBuffer", false}, JsonCase{"BareReadBufferOfTheCap", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ovinet_test
