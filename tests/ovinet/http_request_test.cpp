// Requests as the server receives them: bodies, content types, unsupported operations, the log line.
#include <QDir>
#include <QFile>
#include <QHttpMultiPart>
#include <QJsonObject>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "ovinet_fixture.h"

namespace ovinet_test {
namespace {

using zerlin::RecordedHttpRequest;

struct BodyCase {
    const char* name;
    // Returns the request without sending it; the test adds its success handler and calls exec().
    // The folder is temporary and meant for files that the request uploads.
    std::function<Ovinet::HttpRequest(Ovinet::HttpClient&, const QString& url, const QString& dir)> build;
    std::function<void(const RecordedHttpRequest&)> check;
};

class RequestBodyTest : public OvinetFixture, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(RequestBodyTest, ServerReceivesTheBodyAndContentType) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Script("/echo", Answer(200, "ok"));
    GetParam().build(client_, Url("/echo"), dir.path()).onSuccess([this](QByteArray) { events_ << "ok"; }).exec();
    // Success means that the server has answered, so the request is already recorded when it is
    // checked below.
    ASSERT_TRUE(WaitForEvent("ok"));
    // With exactly one request recorded, the last one in the list is sure to be the one under
    // test.
    ASSERT_EQ(server_.RequestCount("/echo"), 1);
    GetParam().check(server_.Requests().constLast());
}

// The value must have neither a space after the semicolon nor quotes around the boundary. Qt's own
// header for a multipart body has both, so the client has to write this one itself.
void ExpectMultipartType(const RecordedHttpRequest& request) {
    const QByteArray type = request.Header("Content-Type");
    EXPECT_TRUE(type.startsWith("multipart/form-data;boundary=")) << type.constData();
    EXPECT_FALSE(type.contains(' ') || type.contains('"')) << type.constData();
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, RequestBodyTest,
    ::testing::Values(
        BodyCase{"FormFieldsAccumulateInKeyOrderLastValueWins",
                 [](Ovinet::HttpClient& c, const QString& url, const QString&) {
                     // Field "a" is set twice and "b" arrives in between: the later value "second"
                     // wins, and the body is ordered by key and not by call. The space becomes %20
                     // and the ampersand %26, which keeps "y&z" from being read as the start of
                     // another field.
                     return c.post(url)
                         .bodyForm({{"a", "first"}})
                         .bodyForm({{"b", "x y&z"}, {"a", "second"}});
                 },
                 [](const RecordedHttpRequest& r) {
                     EXPECT_EQ(r.method, "POST");
                     EXPECT_EQ(r.body, "a=second&b=x%20y%26z");
                     EXPECT_EQ(r.Header("Content-Type"), "application/x-www-form-urlencoded");
                 }},
        BodyCase{"FilePartComesFirstUnderItsBareNameThenTaskText",
                 [](Ovinet::HttpClient& c, const QString& url, const QString& dir) {
                     // The file lies in a subfolder so that the check below can tell whether any
                     // of its path was sent along with the name.
                     QDir(dir).mkpath("takes");
                     const QString path = dir + "/takes/take1.wav";
                     QFile file(path);
                     EXPECT_TRUE(file.open(QIODevice::WriteOnly));
                     file.write("RIFF-FAKE-AUDIO");
                     file.close();
                     // The task is added before the file, yet the file part must come first in the
                     // body, so the order of the calls does not decide the order of the parts.
                     return c.post(url).bodyFiles({{"task", "{\"id\":7}"}}).bodyFiles({{"file", path}});
                 },
                 [](const RecordedHttpRequest& r) {
                     ExpectMultipartType(r);
                     const qsizetype file_part = r.body.indexOf("form-data; name=\"file\";filename=\"take1.wav\"");
                     // indexOf gives -1 when the text is absent, so the two ASSERT lines check
                     // presence and order together.
                     const qsizetype task_part = r.body.indexOf("form-data; name=\"task\"");
                     ASSERT_GE(file_part, 0) << r.body.constData();
                     ASSERT_GT(task_part, file_part);
                     EXPECT_GT(r.body.indexOf("RIFF-FAKE-AUDIO"), file_part);
                     EXPECT_GT(r.body.indexOf("{\"id\":7}"), task_part);
                     EXPECT_FALSE(r.body.contains("takes/"));
                 }},
        BodyCase{"FormDataSendsTextParts",
                 [](Ovinet::HttpClient& c, const QString& url, const QString&) {
                     return c.post(url).bodyFormData({{"count", 5}, {"name", "晴天"}});
                 },
                 [](const RecordedHttpRequest& r) {
                     ExpectMultipartType(r);
                     // The blank line follows the disposition directly, so a text part has no
                     // Content-Type line of its own. The number 5 is sent as its decimal text.
                     EXPECT_TRUE(r.body.contains("form-data; name=\"count\"\r\n\r\n5\r\n"));
                     EXPECT_TRUE(r.body.contains(QString("form-data; name=\"name\"\r\n\r\n晴天\r\n").toUtf8()));
                 }},
        BodyCase{"CallersMultipartIsSentWithItsBoundary",
                 [](Ovinet::HttpClient& c, const QString& url, const QString&) {
                     auto* multi_part = new QHttpMultiPart(QHttpMultiPart::FormDataType);
                     // A fixed boundary lets the test look for the same text in the header and in
                     // the body; a body that had been built anew would carry another one.
                     multi_part->setBoundary("zerlin-boundary-1");
                     QHttpPart part;
                     part.setHeader(QNetworkRequest::ContentDispositionHeader, "form-data; name=\"own\"");
                     part.setBody("own part");
                     multi_part->append(part);
                     return c.post(url).bodyMultiPart(multi_part);
                 },
                 [](const RecordedHttpRequest& r) {
                     EXPECT_EQ(r.Header("Content-Type"), "multipart/form-data;boundary=zerlin-boundary-1");
                     EXPECT_TRUE(r.body.contains("--zerlin-boundary-1\r\n"));
                     EXPECT_TRUE(r.body.contains("own part"));
                 }},
        BodyCase{"JsonIsIndented",
                 [](Ovinet::HttpClient& c, const QString& url, const QString&) {
                     return c.post(url).bodyJson(QJsonObject{{"k", 1}, {"s", "v"}});
                 },
                 [](const RecordedHttpRequest& r) {
                     // The whole text is compared, so indentation by four spaces and the final
                     // newline are part of what is expected. QJsonObject keeps its keys sorted,
                     // which makes the order of the fields predictable.
                     EXPECT_EQ(r.body, "{\n    \"k\": 1,\n    \"s\": \"v\"\n}\n");
                     EXPECT_EQ(r.Header("Content-Type"), "application/json");
                 }},
        BodyCase{"GetCarriesNoBodyAndNoContentType",
                 [](Ovinet::HttpClient& c, const QString& url, const QString&) {
                     return c.get(url).header("X-Trace", 42);
                 },
                 [](const RecordedHttpRequest& r) {
                     EXPECT_EQ(r.method, "GET");
                     EXPECT_TRUE(r.body.isEmpty());
                     EXPECT_FALSE(r.HasHeader("Content-Type"));
                     // The header was given as the integer 42 and arrives as text.
                     EXPECT_EQ(r.Header("X-Trace"), "42");
                 }}),
    [](const ::testing::TestParamInfo<BodyCase>& info) { return std::string(info.param.name); });

class UnsupportedOperationTest : public OvinetFixture, public ::testing::WithParamInterface<int> {};

TEST_P(UnsupportedOperationTest, SendsNothingAndReturnsNull) {
    LogCapture log;
    Script("/x", Answer(200));
    // Built directly and not through get() or post(), because the operation number is what the
    // test varies.
    Ovinet::HttpRequest request(&client_, GetParam(), QUrl(Url("/x")));
    request.onSuccess([this](QByteArray) { events_ << "ok"; }).onFailed([this](QByteArray) { events_ << "failed"; });
    // Null is the only sign the caller gets besides the log line: neither onSuccess nor onFailed
    // runs, as the empty events_ below shows. Code that waits for a callback must check the result
    // of exec() first.
    EXPECT_EQ(request.exec(), nullptr);
    EXPECT_TRUE(log.lines().contains(QString("Url: [%1]; Method: [] not support!").arg(Url("/x"))))
        << log.lines().join('\n').toStdString();
    // A request sent by mistake would reach the server only later, so the count is read after a
    // pause.
    Settle();
    EXPECT_EQ(server_.RequestCount("/x"), 0);
    EXPECT_TRUE(events_.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Operations, UnsupportedOperationTest, ::testing::Values(0, 5));

// A file part that could not be read went out as an empty body, and the upload succeeded.
TEST_F(OvinetFixture, AnUploadOfAFileThatCannotBeReadSendsNothing) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Script("/upload", Answer(200, "stored"));
    const QString fifo = dir.filePath("take.wav");
    // A plain open for reading would block on a named pipe until a writer came, and none does
    // here. The client must therefore turn it down without such an open, or the test would hang.
    // Mode 0600 lets the owner read it, so permissions are not the reason for the refusal.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Three paths that are not readable files: one that does not exist, the named pipe, and a
    // folder.
    for (const QString& path : {dir.filePath("missing.wav"), fifo, dir.path()}) {
        // The task part is in order, but one bad file part must stop the whole request; it may not
        // go out with the remaining parts.
        Ovinet::HttpRequest request = client_.post(Url("/upload")).bodyFiles({{"task", "wav2midi"}, {"file", path}});
        request.onSuccess([this](QByteArray) { events_ << "ok"; });
        EXPECT_EQ(request.exec(), nullptr) << path.toStdString();
    }
    Settle();
    EXPECT_EQ(server_.RequestCount("/upload"), 0);
    EXPECT_TRUE(events_.isEmpty());
}

TEST_F(OvinetFixture, RequestLogLineHidesTheMaskedPartOfTheUrl) {
    LogCapture log;
    // The server is scripted for the full path, so the "ok" below also shows that the mask changes
    // only the log and not the URL that is requested.
    Script("/user/SECRET-TOKEN-1/info", Answer(200));
    client_.get(Url("/user/SECRET-TOKEN-1/info"))
        .maskInLog("SECRET-TOKEN-1")
        .onSuccess([this](QByteArray) { events_ << "ok"; })
        .exec();
    ASSERT_TRUE(WaitForEvent("ok"));
    // The label ends in a full-width colon, which the filter has to match exactly.
    const QStringList reports = log.lines().filter("Request Url Report：");
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports.first().contains("/user/***/info")) << reports.first().toStdString();
    // Looks through all captured lines and not only the report, since the masked text may not
    // appear in any other message either.
    EXPECT_TRUE(log.lines().filter("SECRET-TOKEN-1").isEmpty());
}

}  // namespace
}  // namespace ovinet_test
