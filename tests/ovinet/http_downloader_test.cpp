// Downloads into files: one request, the file writing, progress, and how file and network errors end.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>

#include "ovinet_fixture.h"
#include "support/loopback_socket_server.h"

namespace ovinet_test {
namespace {

// The marker text tells a file that cannot be opened from an empty one, which the test of the
// empty body depends on.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

class DownloadTest : public OvinetFixture {
protected:
    void SetUp() override {
        OvinetFixture::SetUp();
        ASSERT_TRUE(dir_.isValid());
    }
    /// A download request whose handlers write to events_ and collect progress and file errors.
    Ovinet::HttpRequest Download(const char* path, const QString& save_path) {
        // The tests compare events_ as a whole, so it holds only what comes in a fixed order. The
        // number of progress reports depends on timing, so they go to a list of their own, as do
        // the file error texts.
        return client_.get(Url(path))
            .downloadTo(save_path)
            .registerCallback(19, Callback<qint64, qint64>([this](qint64 received, qint64 expected) {
                                  progress_ << std::pair{received, expected};
                              }))
            .registerCallback(6, Callback<QString>([this](QString saved) { events_ << "file done:" + saved; }))
            .registerCallback(7, Callback<QString>([this](QString message) { file_errors_ << message; }))
            .onSuccess([this](QByteArray) { events_ << "ok"; })
            .onFailed([this](QByteArray) { events_ << "failed"; })
            .registerCallback(15, Callback<>([this] { events_ << "end"; }));
    }
    // Sends the body in pieces of `chunk` bytes with a pause between them, so that a test can act,
    // or see progress, while the answer is still arriving.
    static zerlin::HttpScript SlowBody(const QByteArray& body, int chunk, int interval_ms) {
        zerlin::HttpScript script = Answer(200, body);
        script.chunk_size = chunk;
        script.chunk_interval_ms = interval_ms;
        return script;
    }

    QTemporaryDir dir_;
    QList<std::pair<qint64, qint64>> progress_;
    QStringList file_errors_;
};

TEST_F(DownloadTest, ExistingFileIsRewrittenFromTheStartWithProgressAgainstZero) {
    const QString path = dir_.filePath("song.bin");
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // Longer than the new body of 16 bytes, so a file that was only overwritten and not cut would
    // show the old tail.
    old.write("AN OLDER AND MUCH LONGER CONTENT THAT MUST NOT SURVIVE");
    old.close();
    Script("/dl/song.bin", SlowBody("0123456789ABCDEF", 4, 20));

    Download("/dl/song.bin", path).exec();
    ASSERT_TRUE(WaitForEvent("end"));
    EXPECT_EQ(ReadFile(path), "0123456789ABCDEF");
    EXPECT_EQ(events_, (QStringList{"file done:" + path, "ok", "end"}));
    ASSERT_FALSE(progress_.isEmpty());
    // The count is a running total and not the size of the last piece: the final report gives all
    // 16 bytes.
    EXPECT_EQ(progress_.constLast().first, 16);
    for (const auto& [received, expected] : progress_) {
        // The second value of a progress report is 0 throughout, so a receiver cannot work out a
        // percentage from it.
        EXPECT_EQ(expected, 0);
    }
    EXPECT_TRUE(file_errors_.isEmpty());
    // Nothing goes ahead of the request: a probe GET once fetched the body first.
    EXPECT_EQ(server_.RequestCount("/dl/song.bin"), 1);
}

TEST_F(DownloadTest, TheOneRequestCarriesTheCallersHeaders) {
    zerlin::HttpScript guarded = Answer(200, "members only");
    // The script is tied to this user and password, and the request below carries the same pair in
    // Base64, the form HTTP Basic authentication uses.
    guarded.basic_auth = "singer:right";
    Script("/dl/private.bin", guarded);
    const QString path = dir_.filePath("private.bin");

    Download("/dl/private.bin", path).header("Authorization", "Basic " + QByteArray("singer:right").toBase64()).exec();
    ASSERT_TRUE(WaitForEvent("end"));
    EXPECT_EQ(events_, (QStringList{"file done:" + path, "ok", "end"}));
    EXPECT_EQ(ReadFile(path), "members only");
    const auto requests = server_.RequestsOf("/dl/private.bin");
    // The count also shows that no request went ahead without the caller's header and was then
    // repeated with it.
    ASSERT_EQ(requests.size(), 1);
    EXPECT_TRUE(requests.at(0).HasHeader("Authorization"));
}

TEST_F(DownloadTest, AnEmptyBodyMakesAnEmptyFile) {
    Script("/dl/empty.bin", Answer(200, ""));
    const QString path = dir_.filePath("empty.bin");

    Download("/dl/empty.bin", path).exec();
    ASSERT_TRUE(WaitForEvent("end"));
    // Gives late signals and requests time to arrive, so that the counts below would show a second
    // download or a repeated end.
    Settle();
    EXPECT_TRUE(QFileInfo(path).isFile());
    // ReadFile gives "<unreadable>" for a missing file, so this passes only if a file was made
    // although no byte of body arrived.
    EXPECT_EQ(ReadFile(path), "");
    EXPECT_EQ(server_.RequestCount("/dl/empty.bin"), 1);
    EXPECT_EQ(events_, (QStringList{"file done:" + path, "ok", "end"}));
}

TEST_F(DownloadTest, AbortedDownloadReportsCancellationAndLeavesTheTargetAsItWas) {
    // Eight pieces of 8 bytes with 150 ms between them take about a second, which leaves time to
    // abort in the middle of the body.
    Script("/dl/long.bin", SlowBody(QByteArray(64, 'x'), 8, 150));
    const QString path = dir_.filePath("long.bin");
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the earlier file");
    old.close();

    Ovinet::HttpResponse* response = Download("/dl/long.bin", path).exec();
    ASSERT_NE(response, nullptr);
    // The abort must come after some data has been received; otherwise the test would say nothing
    // about a partly received file.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !progress_.isEmpty(); }, 5000));
    ASSERT_NE(response->reply(), nullptr);
    response->reply()->abort();
    ASSERT_TRUE(WaitForEvent("end"));

    // Cancelling ends as a failure with the usual end event after it, and neither "file done" nor
    // "ok" is heard.
    EXPECT_EQ(events_, (QStringList{"failed", "end"}));
    EXPECT_EQ(file_errors_, QStringList{QString("Url: %1 file: %2 error: Operation canceled").arg(Url("/dl/long.bin"), path)});
    EXPECT_EQ(ReadFile(path), "the earlier file");
    // The folder listing would also show a temporary file under another name, which reading the
    // target alone would not.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files), QStringList{"long.bin"}) << "no partial file is left";
}

struct ErrorAnswerCase {
    const char* name;
    zerlin::HttpScript script;
};

// DownloadTest is already a GoogleTest fixture, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class DownloadErrorAnswerTest : public DownloadTest, public ::testing::WithParamInterface<ErrorAnswerCase> {};

// Used to empty the target on the first data of any answer and write the error page into it.
TEST_P(DownloadErrorAnswerTest, AnAnswerThatIsNotTheFileLeavesTheTargetByteIdentical) {
    Script("/dl/page.bin", GetParam().script);
    const QString path = dir_.filePath("page.bin");
    // Holds bytes that are not valid text, so a conversion to a string and back would show up as a
    // difference. There is no zero byte among them, since this constructor stops at the first one.
    const QByteArray earlier("\x01\x02 the user's own bytes \xff");
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(earlier);
    old.close();

    Download("/dl/page.bin", path).exec();
    ASSERT_TRUE(WaitForEvent("end"));
    EXPECT_EQ(events_, (QStringList{"failed", "end"}));
    // An error status is also reported once through the file error callback, not only through
    // onFailed.
    EXPECT_EQ(file_errors_.size(), 1);
    EXPECT_EQ(ReadFile(path), earlier);
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files), QStringList{"page.bin"});
}

// Fills in status and body and sets no headers. For 302 this makes a redirect that names no
// target, so the answer cannot be followed and must end as a failure.
zerlin::HttpScript Page(int status, const QByteArray& body) {
    zerlin::HttpScript script;
    script.status = status;
    script.body = body;
    return script;
}

INSTANTIATE_TEST_SUITE_P(Answers, DownloadErrorAnswerTest,
                         ::testing::Values(ErrorAnswerCase{"NotFound", Page(404, "<html>not here</html>")},
                                           ErrorAnswerCase{"ServerError", Page(500, "<html>boom</html>")},
                                           ErrorAnswerCase{"UnfollowedRedirect", Page(302, "moved")}),  // no Location
                         [](const ::testing::TestParamInfo<ErrorAnswerCase>& info) { return std::string(info.param.name); });

struct FileErrorCase {
    const char* name;
    // A function and not a fixed path, because the temporary folder exists only once the test is
    // running.
    std::function<QString(const QTemporaryDir&)> save_path;
    const char* suffix;
};

class DownloadFileErrorTest : public DownloadTest, public ::testing::WithParamInterface<FileErrorCase> {};

// Used to report the file error and then go on to the success signals, so a receiver heard both.
TEST_P(DownloadFileErrorTest, FileErrorIsReportedOnceAndEndsAsAFailure) {
    const QString path = GetParam().save_path(dir_);
    const bool device = path.startsWith("/dev");
    // Skips where the device is absent, and also where a plain file lies at that path, since
    // writing to one would not give the error this case is about.
    if (device && (!QFile::exists(path) || QFileInfo(path).isFile())) {
        GTEST_SKIP() << "no /dev/full device here";
    }
    // The body comes in four pieces, so a write error reported for each piece would show as more
    // than one entry in file_errors_.
    Script("/dl/f.bin", SlowBody(QByteArray(32, 'y'), 8, 30));
    QByteArray failure_text;

    // This handler is added to the one set in Download() and does not replace it: "failed" is
    // still expected in events_ below.
    Download("/dl/f.bin", path).onFailed([&](QByteArray text) { failure_text = text; }).exec();
    ASSERT_TRUE(WaitForEvent("end"));
    // Waits a little past the end event, so that a success signal sent late would still reach
    // events_.
    Settle();
    // Both error reports, the file error callback and the failure text, must carry this same
    // message.
    const QString expected = QString("Url: %1 %2 %3").arg(Url("/dl/f.bin"), path, GetParam().suffix);
    EXPECT_EQ(file_errors_, QStringList{expected});
    EXPECT_EQ(events_, (QStringList{"failed", "end"}));
    EXPECT_EQ(QString::fromLocal8Bit(failure_text), expected);
    if (device) {
        EXPECT_FALSE(QFileInfo(path).isFile()) << "a device is written, never replaced by a file";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, DownloadFileErrorTest,
    ::testing::Values(
        FileErrorCase{"FolderMissing", [](const QTemporaryDir& d) { return d.filePath("no-such-folder/f.bin"); },
                      "Non-Writable"},
        FileErrorCase{"DeviceFull", [](const QTemporaryDir&) { return QString("/dev/full"); }, "Write failed!"}),
    [](const ::testing::TestParamInfo<FileErrorCase>& info) { return std::string(info.param.name); });

struct NameCase {
    const char* name;
    const char* url_path;
    const char* file_name;
};

class DownloadNameTest : public DownloadTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(DownloadNameTest, WithoutSavePathTheNameComesFromTheUrl) {
    // The working directory belongs to the whole process, so it has to be put back for the tests
    // that run after this one.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir_.path()));
    Script(GetParam().url_path, Answer(200, "named"));
    QStringList announced;

    Download(GetParam().url_path, QString())
        .registerCallback(20, Callback<QString>([&](QString name) { announced << name; }))
        .exec();
    // The result is kept and checked only after the directory is restored, because a failing
    // ASSERT returns from the test at once.
    const bool ended = WaitForEvent("end");
    QDir::setCurrent(previous);
    ASSERT_TRUE(ended);
    EXPECT_EQ(announced, QStringList{GetParam().file_name});
    EXPECT_EQ(ReadFile(dir_.filePath(GetParam().file_name)), "named");
}

// The name is the last path segment with its escapes decoded, so "take%201.wav" becomes "take
// 1.wav". A path ending in a slash has an empty last segment, and the host name is used instead.
INSTANTIATE_TEST_SUITE_P(Urls, DownloadNameTest,
                         ::testing::Values(NameCase{"LastPathSegmentDecoded", "/files/take%201.wav", "take 1.wav"},
                                           NameCase{"FolderUrlUsesTheHost", "/files/", "127.0.0.1"}),
                         [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

// Downloads are read on the client's thread (a reply of its own, so that its read buffer holds
// from the first byte): redirects and TLS behave as for any request.
TEST_F(DownloadTest, ARedirectIsFollowedToTheFile) {
    // The redirect has a body of its own. It must not end up in the file, which may hold only the
    // body of the final answer.
    zerlin::HttpScript moved = Answer(302, "see there");
    moved.headers = {{"Location", "/dl/there.bin"}};
    Script("/dl/here.bin", moved);
    zerlin::HttpScript there = Answer(200, "the file");
    there.chunked = true;
    Script("/dl/there.bin", there);
    const QString path = dir_.filePath("here.bin");
    Download("/dl/here.bin", path).exec();
    ASSERT_TRUE(WaitForEvent("end"));
    // The two answers count as one download: the file and success events come once, and the
    // redirect is not reported as a failure.
    EXPECT_EQ(events_, (QStringList{"file done:" + path, "ok", "end"}));
    EXPECT_EQ(ReadFile(path), "the file");
}

// Answers framed as servers frame them, sent byte for byte and then the connection closed: a
// whole one gives the file; one cut short or malformed fails and leaves the target as it was.
struct RawAnswerCase {
    const char* name;
    const char* answer;
    const char* file;  // null: the download fails
};

// Does without the fixture's scripted server, because these cases need control over every byte of
// the answer, broken framing included.
class RawAnswerTest : public ::testing::TestWithParam<RawAnswerCase> {};

TEST_P(RawAnswerTest, OnlyAWholeAnswerBecomesTheFile) {
    // Declared before the server, whose handler reads it by reference: locals are destroyed in
    // reverse order, so the text outlives the server.
    const std::string answer = GetParam().answer;
    zerlin::testing::LoopbackSocketServer server([&answer](int fd) {
        std::string received;
        char buffer[4096];
        // Reads up to the blank line that ends a request head; a GET has no body after it. The
        // search runs over everything received so far, so an end mark split between two reads is
        // still found.
        while (received.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            // Zero means the client closed the connection and a negative value means an error;
            // either way there is nobody to answer.
            if (n <= 0) {
                return;
            }
            received.append(buffer, static_cast<size_t>(n));
        }
        zerlin::testing::LoopbackSocketServer::Send(fd, answer.data(), answer.size());
    });
    ASSERT_TRUE(server.listening());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("take.bin");
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the earlier file");
    old.close();

    Ovinet::HttpClient client;
    QStringList events;
    client.get(QStringLiteral("http://127.0.0.1:%1/take.bin").arg(server.port()))
        .downloadTo(path)
        .onSuccess([&](QByteArray) { events << "ok"; })
        .onFailed([&](QByteArray) { events << "failed"; })
        .exec();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !events.isEmpty(); }, 10000));
    if (GetParam().file) {
        EXPECT_EQ(events, QStringList{"ok"});
        EXPECT_EQ(ReadFile(path), GetParam().file);
    } else {
        EXPECT_EQ(events, QStringList{"failed"});
        EXPECT_EQ(ReadFile(path), "the earlier file");
    }
    // Holds for both outcomes: no partial or temporary file may remain beside the target.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"take.bin"});
}

// Five bytes for a promised 50 are a failure, but with HTTP/1.0 and no length the close itself
// ends the body. A chunked body needs its zero chunk: "ChunksCutShort" delivers all of "hello" and
// still fails. In "ChunksWithExtensionAndTrailer" the part after the semicolon and the trailer
// line are not content, so "hel" and "lo" give "hello". In "ChunkLongerThanItsSize" three bytes
// are taken, and then "lo" stands where a line end must be. The interim 100 answer is passed over
// and the 200 after it counts.
INSTANTIATE_TEST_SUITE_P(
    Framings, RawAnswerTest,
    ::testing::Values(
        RawAnswerCase{"LengthWhole", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", "hello"},
        RawAnswerCase{"LengthCutShort", "HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\nhello", nullptr},
        RawAnswerCase{"UntilClose", "HTTP/1.0 200 OK\r\n\r\nhello", "hello"},
        RawAnswerCase{"ChunksWithExtensionAndTrailer",
                      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3;x=1\r\nhel\r\n2\r\nlo\r\n0\r\nT: 1\r\n\r\n",
                      "hello"},
        RawAnswerCase{"ChunksCutShort", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n", nullptr},
        RawAnswerCase{"ChunkSizeNotANumber", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n0\r\n\r\n",
                      nullptr},
        RawAnswerCase{"ChunkLongerThanItsSize",
                      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nhello\r\n0\r\n\r\n", nullptr},
        RawAnswerCase{"InterimAnswerFirst", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello",
                      "hello"},
        RawAnswerCase{"NoStatusLine", "hello\r\n\r\n", nullptr},
        RawAnswerCase{"HeadCutShort", "HTTP/1.1 200 OK\r\nContent-Le", nullptr},
        RawAnswerCase{"ChunkSizeLineCutShort", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n1", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DownloadTest, BlockingDownloadHasWrittenTheFileWhenExecReturns) {
    Script("/dl/now.bin", Answer(200, "at once"));
    const QString path = dir_.filePath("now.bin");
    // There is no wait after exec(): in blocking mode the callbacks, the end event included, have
    // already run when it returns.
    Download("/dl/now.bin", path).blocking(true).exec();
    EXPECT_EQ(events_, (QStringList{"file done:" + path, "ok", "end"}));
    EXPECT_EQ(ReadFile(path), "at once");
}

}  // namespace
}  // namespace ovinet_test
