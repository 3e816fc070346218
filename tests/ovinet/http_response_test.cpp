// Responses: which handlers run, in which order, for successes, failures, retries, repeats,
// time-outs, headers, handler keys, blocking sends, authentication and TLS.
#include <algorithm>

#include <QAuthenticator>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>

#include "loopback_http/loopback_certificates.h"
#include "ovinet_fixture.h"
#include "support/stalling_http_server.h"

namespace ovinet_test {
namespace {

using HeaderMap = QMap<QString, QString>;

// A body and the map a QVariantMap handler should get from it. The map is empty when the body is
// not a JSON object.
struct BodyShapeCase {
    QByteArray body;
    QVariantMap expected_map;
};

class SuccessBodyTest : public OvinetFixture, public ::testing::WithParamInterface<BodyShapeCase> {};

// Registers two type 0 handlers with different argument types on one request. Both must get their
// data from the same response, so neither may use up the bytes before the other. Type 15 runs
// after them and serves as the end marker, so both lists are complete once "repeated" is seen.
TEST_P(SuccessBodyTest, BytesAndMapHandlersShareOneRead) {
    Script("/data", Answer(200, GetParam().body));
    QList<QByteArray> bodies;
    QList<QVariantMap> maps;
    client_.get(Url("/data"))
        .registerCallback(0, Callback<QByteArray>([&](QByteArray b) { bodies << b; }))
        .registerCallback(0, Callback<QVariantMap>([&](QVariantMap m) { maps << m; }))
        .registerCallback(15, Callback<>([this] { events_ << "repeated"; }))
        .exec();
    ASSERT_TRUE(WaitForEvent("repeated"));
    // The sizes are asserted before first() is called, because first() on an empty list is not
    // allowed. A handler that never ran then fails here instead of crashing the test.
    ASSERT_EQ(bodies.size(), 1);
    EXPECT_EQ(bodies.first(), GetParam().body);
    ASSERT_EQ(maps.size(), 1);
    EXPECT_EQ(maps.first(), GetParam().expected_map);
}

// "[1,2,3]" is valid JSON but an array, and "not json" does not parse. In both cases the map
// handler still runs once, with an empty map, and the request still counts as a success.
INSTANTIATE_TEST_SUITE_P(Shapes, SuccessBodyTest,
                         ::testing::Values(BodyShapeCase{"{\"code\":200,\"msg\":\"ok\"}", {{"code", 200}, {"msg", "ok"}}},
                                           BodyShapeCase{"[1,2,3]", {}}, BodyShapeCase{"not json", {}}));

// A handler that takes the QNetworkReply itself becomes its owner: the body must still be there to
// read, and the reply must outlive the handler.
TEST_F(OvinetFixture, ReplyHandlerTakesTheReplyUnreadAndUndeleted) {
    Script("/data", Answer(200, "payload"));
    // QPointer turns null when its object is destroyed, so it shows whether anything else deleted
    // the reply. A plain pointer would be left dangling.
    QPointer<QNetworkReply> taken;
    client_.get(Url("/data")).onSuccess([&](QNetworkReply* reply) { taken = reply; }).exec();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !taken.isNull(); }, 5000));
    // The pause gives a deletion that was merely scheduled time to happen before the second null
    // check.
    Settle();
    ASSERT_FALSE(taken.isNull());
    EXPECT_EQ(taken->readAll(), "payload");
    // Nobody else deletes a reply handed to a handler, so the test has to.
    delete taken;
}

// "/missing" has no script, so the server answers it with 404. Three failure handlers with
// different arguments (code, reply, text) must all run, and neither success handler may.
TEST_F(OvinetFixture, NotFoundReachesOnlyTheFailureHandlers) {
    QString reply_error;
    QByteArray text;
    client_.get(Url("/missing"))
        .onSuccess([this](QByteArray) { events_ << "ok"; })
        .registerCallback(0, Callback<>([this] { events_ << "ok"; }))
        .registerCallback(1, Callback<QNetworkReply::NetworkError>(
                                 [this](QNetworkReply::NetworkError code) { events_ << "failed:" + Text(code); }))
        .onFailed([&](QNetworkReply* reply) {
            reply_error = reply->errorString();
            // deleteLater() waits for the event loop, so the reply stays valid for the rest of
            // this handler. The error string is copied out first for the comparison below.
            reply->deleteLater();
        })
        .onFailed([&](QByteArray error_text) { text = error_text; })
        .exec();
    ASSERT_TRUE(WaitForEvent("failed:" + Text(QNetworkReply::ContentNotFoundError)));
    // The wait ends at the first matching event. Settling afterwards gives a stray "ok" or a
    // second "failed" time to show up in the exact comparison.
    Settle();
    EXPECT_EQ(events_, QStringList{"failed:" + Text(QNetworkReply::ContentNotFoundError)});
    EXPECT_FALSE(reply_error.isEmpty());
    EXPECT_EQ(QString::fromLocal8Bit(text), reply_error);
}

struct OversizeCase {
    const char* name;
    bool chunked;   // no length declared: only what arrives shows the size
};

class OversizeReplyTest : public OvinetFixture, public ::testing::WithParamInterface<OversizeCase> {};

// Used to read any reply whole into memory, however large.
TEST_P(OversizeReplyTest, AReplyOverItsLimitFailsAndIsNotReadOn) {
    // The 2 MiB body goes out as 128 chunks of 16 KiB, 2 ms apart, so sending takes about a
    // quarter of a second. The fifth chunk passes the 64 KiB limit, which leaves 123 chunks that a
    // client reading on would still receive.
    constexpr qint64 kLimit = 64 * 1024;
    constexpr int kChunk = 16 * 1024;
    zerlin::HttpScript big = Answer(200, QByteArray(2 * 1024 * 1024, 'j'));
    big.chunked = GetParam().chunked;
    big.chunk_size = kChunk;
    big.chunk_interval_ms = 2;
    Script("/big", big);
    qint64 most_received = 0;
    QByteArray text;
    client_.get(Url("/big"))
        .maxReplyBytes(kLimit)
        .registerCallback(2, Callback<qint64, qint64>([&](qint64 received, qint64) {
                              most_received = std::max(most_received, received);
                          }))
        .onSuccess([this](QByteArray) { events_ << "ok"; })
        .onFailed([&](QByteArray error_text) {
            text = error_text;
            events_ << "failed";
        })
        .exec();
    ASSERT_TRUE(WaitForEvent("failed"));
    Settle();
    EXPECT_EQ(events_, QStringList{"failed"});
    // The limit appears in the message in bytes: 64 * 1024 = 65536.
    EXPECT_EQ(text, QByteArray("Reply larger than 65536 bytes"));
    // The bound is 65536 + 2 * 16384 = 98304 bytes. The two extra chunks allow for data that had
    // already arrived when the limit was passed, and the bound stays far below the full 2097152.
    EXPECT_LE(most_received, kLimit + 2 * kChunk) << "stopped as soon as it passed the limit";
}

INSTANTIATE_TEST_SUITE_P(Replies, OversizeReplyTest,
                         ::testing::Values(OversizeCase{"LengthDeclared", false}, OversizeCase{"Streamed", true}),
                         [](const ::testing::TestParamInfo<OversizeCase>& info) { return std::string(info.param.name); });

// A credential travels in a header, a form body or the URL's path. Qt carries headers to a
// redirect's target and re-posts the body on 307 and 308; before, only the header was guarded.
enum class CredentialPlace { kHeader, kBody, kUrl };
// The status decides what Qt repeats at the redirect's target, and the place decides which part of
// the request holds the secret.
struct RedirectCase {
    const char* name;
    int status;
    CredentialPlace place;
};

class CredentialRedirectTest : public OvinetFixture, public ::testing::WithParamInterface<RedirectCase> {
protected:
    // The credential is the path's last segment for kUrl; "/landing" and "/landing/secret"
    // answer on both servers.
    Ovinet::HttpRequest Credentialed(const QString& url) {
        // The header case does not call maskInLog(), so the authorization header alone has to mark
        // the request as carrying a credential. In the body and URL cases the value given to
        // maskInLog() is what points to the secret.
        switch (GetParam().place) {
            case CredentialPlace::kHeader:
                return client_.post(url).header("authorization", "Bearer secret").bodyForm({{"a", "b"}});
            case CredentialPlace::kBody:
                return client_.post(url).maskInLog("secret").bodyForm({{"accessToken", "secret"}});
            case CredentialPlace::kUrl:
                return client_.post(url + "/secret").maskInLog("secret").bodyForm({{"a", "b"}});
        }
        // Reached only by a value outside the enumerators; it gives the function a result on every
        // path.
        return client_.post(url);
    }
    // Gives the path that Credentialed() really requests, for example "/away/secret" instead of
    // "/away" for kUrl. The two must add the same suffix, or the redirect would be scripted at a
    // path nobody asks for.
    QString Redirected(const char* from) const {
        return QLatin1String(from) + (GetParam().place == CredentialPlace::kUrl ? "/secret" : "");
    }
};

// Sends the same credentialed request twice, once redirected to a second server and once back to
// its own. The first must fail without reaching the other server, and the second must arrive.
TEST_P(CredentialRedirectTest, CredentialsFollowOnlyRedirectsToTheirOwnOrigin) {
    zerlin::ScriptedHttpServer other;
    ASSERT_TRUE(other.Listen());
    // Both servers answer both landing paths with different bodies. A redirect that was wrongly
    // followed would therefore succeed with "elsewhere" and could not pass for a refusal.
    for (const char* landing : {"/landing", "/landing/secret"}) {
        other.SetScript(landing, Answer(200, "elsewhere"));
        Script(landing, Answer(200, "home"));
    }
    // Builds an answer with the case's status and a Location header; the target is always an
    // absolute URL on one of the two servers.
    const auto redirect = [](const QString& to) {
        zerlin::HttpScript script = Answer(GetParam().status);
        script.headers.append({"Location", to.toUtf8()});
        return script;
    };
    Script(Redirected("/away").toLatin1(), redirect(other.BaseUrl() + "/landing"));
    Script(Redirected("/home").toLatin1(), redirect(Url("/landing")));

    QStringList bodies;
    for (const char* path : {"/away", "/home"}) {
        // Each round waits for one more entry than before, so the requests run one after the other
        // and the order of the list is fixed: "/away" first, then "/home".
        const qsizetype before = bodies.size();
        Credentialed(Url(path))
            .onSuccess([&](QByteArray body) { bodies << QString::fromUtf8(body); })
            .onFailed([&](QByteArray) { bodies << "failed"; })
            .exec();
        ASSERT_TRUE(QTest::qWaitFor([&] { return bodies.size() > before; }, 5000));
    }
    Settle();
    EXPECT_EQ(bodies, (QStringList{"failed", "home"}));
    // A failed result alone would not prove that the secret stayed home, because the request could
    // have been sent and then dropped. The other server's request count settles it.
    EXPECT_EQ(other.Requests().size(), 0) << "another port is another origin";
    ASSERT_EQ(server_.RequestsOf("/landing").size(), 1) << "a redirect home is still followed";

    // Without credentials a redirect elsewhere is still followed.
    Script("/away", redirect(other.BaseUrl() + "/landing"));
    // This form has neither an authorization header nor a masked value, so the same redirect must
    // now go through. Its body is the third entry, after the two from the loop.
    client_.post(Url("/away")).bodyForm({{"a", "b"}}).onSuccess([&](QByteArray body) {
        bodies << QString::fromUtf8(body);
    }).exec();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bodies.size() == 3; }, 5000));
    EXPECT_EQ(bodies.last(), "elsewhere");
}

// On 302 a POST is turned into a GET without its body, so the body cases use 307 and 308, which
// repeat the body. A header is carried along by all three.
INSTANTIATE_TEST_SUITE_P(
    Places, CredentialRedirectTest,
    ::testing::Values(RedirectCase{"HeaderOn302", 302, CredentialPlace::kHeader},
                      RedirectCase{"HeaderOn307", 307, CredentialPlace::kHeader},
                      RedirectCase{"HeaderOn308", 308, CredentialPlace::kHeader},
                      RedirectCase{"BodyOn307", 307, CredentialPlace::kBody},
                      RedirectCase{"BodyOn308", 308, CredentialPlace::kBody},
                      RedirectCase{"UrlOn307", 307, CredentialPlace::kUrl},
                      RedirectCase{"UrlOn308", 308, CredentialPlace::kUrl}),
    [](const ::testing::TestParamInfo<RedirectCase>& info) { return std::string(info.param.name); });

// retryCount(2) means two further attempts after the first, so the server sees 1 + 2 = 3 requests.
// Failures along the way are not reported: type 14 runs once when the retries are used up, and the
// failure handler follows.
TEST_F(OvinetFixture, RetriesReportOneFailureAfterRetried) {
    Script("/fail", Answer(500, "boom"));
    client_.get(Url("/fail"))
        .retryCount(2)
        .registerCallback(14, Callback<>([this] { events_ << "retried"; }))
        .onSuccess([this](QByteArray) { events_ << "ok"; })
        .onFailed([this](QByteArray) { events_ << "failed"; })
        .exec();
    ASSERT_TRUE(WaitForEvent("failed"));
    Settle();
    EXPECT_EQ(server_.RequestCount("/fail"), 3);
    EXPECT_EQ(events_, (QStringList{"retried", "failed"}));
}

// repeatCount counts all runs, unlike retryCount: 3 gives three requests, not four. The success
// handler runs for each one, and type 15 once after the last.
TEST_F(OvinetFixture, RepeatsRunInTurnAndEndWithOneRepeated) {
    Script("/ok", Answer(200, "x"));
    client_.get(Url("/ok"))
        .repeatCount(3)
        .onSuccess([this](QByteArray) { events_ << "ok"; })
        .registerCallback(15, Callback<>([this] { events_ << "repeated"; }))
        .exec();
    ASSERT_TRUE(WaitForEvent("repeated"));
    Settle();
    EXPECT_EQ(server_.RequestCount("/ok"), 3);
    EXPECT_EQ(events_, (QStringList{"ok", "ok", "ok", "repeated"}));
}

// The answer is due after 600 ms and the limit is 300 ms, so the request is cancelled first. The
// cancellation reaches the failure handlers as OperationCanceledError, and type 4 runs after them.
TEST_F(OvinetFixture, TimeOutCancelsThenSignalsTimeoutAndNeverSucceeds) {
    QStringList texts;
    zerlin::HttpScript late = Answer(200, "too late");
    late.delay_ms = 600;
    Script("/late", late);
    client_.get(Url("/late"))
        .timeoutMs(300)
        .onSuccess([this](QByteArray) { events_ << "ok"; })
        .registerCallback(1, Callback<QNetworkReply::NetworkError>(
                                 [this](QNetworkReply::NetworkError code) { events_ << "failed:" + Text(code); }))
        .onFailed([&texts](QByteArray text) { texts << QString::fromLocal8Bit(text); })
        .registerCallback(4, Callback<>([this] { events_ << "timeout"; }))
        .exec();
    ASSERT_TRUE(WaitForEvent("timeout"));
    // The time-out comes at about 300 ms, so 600 ms more goes beyond the moment the answer was
    // due. A late success would show up in the list.
    Settle(600);   // past the server's answer
    EXPECT_EQ(events_, (QStringList{"failed:" + Text(QNetworkReply::OperationCanceledError), "timeout"}));
    // Its text says why, not Qt's "Operation canceled".
    EXPECT_EQ(texts, QStringList{"No answer within 0.3 s"});
}

// A server that stops answering held a request without a time-out for good (seven kinds of the
// editor's requests were still waiting after 75 s). Every request now ends once nothing has moved
// for its stall time, before the answer's headers are complete or after them.
struct StallCase {
    const char* name;
    zerlin::testing::StallingHttpServer::Stall stall;
    bool download;
};

class StallTest : public OvinetFixture, public ::testing::WithParamInterface<StallCase> {};

// Every case must end the same way, wherever the server stops and whether or not a file is being
// written: a failure whose text names the stall, then type 4.
TEST_P(StallTest, AnExchangeWithNothingMovingEndsAsATimeOut) {
    zerlin::testing::StallingHttpServer stalling(GetParam().stall);
    ASSERT_TRUE(stalling.listening());
    QTemporaryDir dir;
    Ovinet::HttpRequest request = client_.get(stalling.BaseUrl() + QStringLiteral("/answer.bin"));
    if (GetParam().download) {
        // The returned value is dropped, here and in later tests, so the builder methods have to
        // change this request in place.
        request.downloadTo(dir.filePath(QStringLiteral("answer.bin")));
    }
    // The server must have answered as far as it goes within the stall time, or the time-out comes
    // before the stall this case is about: 300 ms did not always hold with a second test run
    // alongside, so only a thread held up for seconds now misses it.
    request.stallTimeoutMs(2000)
        .onSuccess([this](QByteArray) { events_ << "ok"; })
        .onFailed([this](QByteArray text) { events_ << "failed:" + QString::fromLocal8Bit(text); })
        .registerCallback(4, Callback<>([this] { events_ << "timeout"; }))
        .exec();
    // The wait is five times the stall time, so a loaded machine does not fail the test, while a
    // request that never ends still does.
    ASSERT_TRUE(WaitForEvent("timeout", 10000));
    EXPECT_EQ(events_, (QStringList{"failed:No data for 2 s", "timeout"}));
    // Shows that the server really reached its stall, and that the request was not sent a second
    // time.
    EXPECT_EQ(stalling.stalled(), 1);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty()) << "no partial file is left";
}

INSTANTIATE_TEST_SUITE_P(
    Servers, StallTest,
    ::testing::Values(StallCase{"AfterHeaders", zerlin::testing::StallingHttpServer::Stall::kAfterHeaders, false},
                      StallCase{"InHeaders", zerlin::testing::StallingHttpServer::Stall::kInHeaders, false},
                      StallCase{"DownloadAfterHeaders", zerlin::testing::StallingHttpServer::Stall::kAfterHeaders, true},
                      StallCase{"DownloadInHeaders", zerlin::testing::StallingHttpServer::Stall::kInHeaders, true}),
    [](const ::testing::TestParamInfo<StallCase>& info) { return std::string(info.param.name); });

// The stall time counts from the last byte that moved, not from the start.
TEST_F(OvinetFixture, ASlowAnswerThatKeepsMovingOutlastsItsStallTime) {
    // A byte every 150 ms, 3.45 s in all, against a stall time of 3 s. On a loaded machine the
    // sender (this thread) or the reader (Qt's HTTP thread) once stood still for half a second,
    // which a 100 ms pace against 500 ms did not survive; now only a thread held up for nearly
    // 3 s would end it.
    zerlin::HttpScript slow = Answer(200, QByteArray(24, 'x'));
    // One byte per step makes 23 gaps of 150 ms, or 3450 ms. A clock running from the start would
    // expire at 3000 ms with bytes still to come.
    slow.chunk_size = 1;
    slow.chunk_interval_ms = 150;
    Script("/slow", slow);
    client_.get(Url("/slow"))
        .stallTimeoutMs(3000)
        .onSuccess([this](QByteArray body) { events_ << "ok:" + QString::fromLatin1(body); })
        .onFailed([this](QByteArray text) { events_ << "failed:" + QString::fromLocal8Bit(text); })
        .exec();
    // Waits for whichever event comes first. A failure then ends the wait at once and its text
    // appears in the comparison, instead of the test sitting out 30 s.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !events_.isEmpty(); }, 30000));
    EXPECT_EQ(events_, QStringList{"ok:" + QString(24, 'x')});
}

struct HeadCase {
    const char* name;
    QByteArray body;
    QStringList expected;
};

class HeadOnceTest : public OvinetFixture, public ::testing::WithParamInterface<HeadCase> {};

// Two handlers of type 18 take the headers in different forms, and each must run exactly once for
// a response. The raw form is counted apart from events_, so the expected order concerns only the
// map form and the success.
TEST_P(HeadOnceTest, HeadersAreDeliveredOncePerResponse) {
    zerlin::HttpScript script = Answer(200, GetParam().body);
    script.headers = {{"X-Trace", "7"}};
    Script("/h", script);
    int raw_heads = 0;
    client_.get(Url("/h"))
        .registerCallback(18, Callback<HeaderMap>([this](HeaderMap m) { events_ << "head:" + m.value("X-Trace"); }))
        .registerCallback(18, Callback<QList<QNetworkReply::RawHeaderPair>>(
                                  [&](QList<QNetworkReply::RawHeaderPair>) { ++raw_heads; }))
        .registerCallback(0, Callback<>([this] { events_ << "ok"; }))
        .exec();
    ASSERT_TRUE(WaitForEvent("ok"));
    // Needed for the empty body, where the headers are delivered after "ok": the wait above ends
    // before they are certain to have arrived.
    Settle();
    EXPECT_EQ(events_, GetParam().expected);
    EXPECT_EQ(raw_heads, 1);
}

// With a body the headers come before the success handler; with an empty one they come after it.
// Handlers must not count on having the headers when success runs.
INSTANTIATE_TEST_SUITE_P(Answers, HeadOnceTest,
                         ::testing::Values(HeadCase{"WithBodyBeforeSuccess", "abc", {"head:7", "ok"}},
                                           HeadCase{"WithoutBodyAfterSuccess", "", {"ok", "head:7"}}),
                         [](const ::testing::TestParamInfo<HeadCase>& info) { return std::string(info.param.name); });

}  // namespace

/// Slot targets for handlers registered by text.
class SlotReceiver : public QObject {
    Q_OBJECT
public:
    int any = 0;
    int head_map = 0;
    int progress = 0;
public slots:
    // Takes no arguments, so it can be connected to a signal with any argument list. That makes it
    // the slot that can bind to several overloads at once.
    void onAny() { ++any; }
    void onHead(QMap<QString, QString>) { ++head_map; }
    void onProgress(qint64, qint64) { ++progress; }
};

namespace {

// One registration and the calls it should lead to. In the text keys the leading "1" is the mark
// that Qt's SLOT() macro puts before a slot's signature.
struct BindingCase {
    const char* name;
    int handle_type;
    const char* key;            // null: register an std::function<void()> instead
    int any, head_map, progress_at_least;
    // True when a bound handler receives the reply itself, so the client must leave it undeleted.
    bool reply_left_to_handler;
};

class BindingTest : public OvinetFixture, public ::testing::WithParamInterface<BindingCase> {};

// Registers one handler, as slot text or as a callable, and counts its calls for one response. Too
// many calls mean it was bound to overloads it should not have, too few that it missed one.
TEST_P(BindingTest, HandlerBindsExactlyTheOverloadsItFits) {
    const BindingCase& c = GetParam();
    Script("/b", Answer(200, "body"));
    SlotReceiver receiver;
    int callable_calls = 0;
    Ovinet::HttpRequest request = client_.get(Url("/b"));
    if (c.key) {
        // QVariant stores the static type it is given, so the cast makes it hold a QObject* and
        // not a SlotReceiver*.
        request.registerHandler(c.handle_type, c.key, QVariant::fromValue(static_cast<QObject*>(&receiver)));
    } else {
        request.registerCallback(c.handle_type, Callback<>([&] { ++callable_calls; }));
    }
    request.registerCallback(15, Callback<>([this] { events_ << "repeated"; }));
    Ovinet::HttpResponse* response = request.exec();
    ASSERT_NE(response, nullptr);
    // Taken before the event loop runs again, while the reply still exists. It turns null if the
    // client deletes the reply later.
    QPointer<QNetworkReply> reply = response->reply();
    ASSERT_TRUE(WaitForEvent("repeated"));
    Settle();
    // Each case uses either the slot or the callable, so one of the two counts is zero and the sum
    // is the number of calls.
    EXPECT_EQ(receiver.any + callable_calls, c.any);
    EXPECT_EQ(receiver.head_map, c.head_map);
    // How often progress is reported depends on how the data arrives, so only a lower bound can be
    // checked.
    EXPECT_GE(receiver.progress, c.progress_at_least);
    EXPECT_EQ(!reply.isNull(), c.reply_left_to_handler);
    // Frees the reply in the case that leaves it to the handler. In the others the pointer is null
    // and delete does nothing.
    delete reply;
}

// The same empty argument list behaves differently by kind: the slot text "1onAny()" binds to four
// overloads of type 0 and runs four times, one of them taking the reply, while a callable runs
// once and leaves the reply to the client. Type 21 binds nothing, yet the request still runs to
// its end.
INSTANTIATE_TEST_SUITE_P(
    Keys, BindingTest,
    ::testing::Values(
        BindingCase{"HeadMapSlotBindsOnlyTheMapOverload", 18, "1onHead(QMap<QString, QString>)", 0, 1, 0, false},
        BindingCase{"SlotWithoutArgumentsBindsAllFourFinished", 0, "1onAny()", 4, 0, 0, true},
        BindingCase{"Int64SlotTextBindsDownloadProgress", 2, "1onProgress(qint64,qint64)", 0, 0, 1, false},
        BindingCase{"CallableWithoutArgumentsBindsOnlyFinished", 0, nullptr, 1, 0, 0, false},
        BindingCase{"SlotUnderUnknownTypeBindsNothing", 21, "1onAny()", 0, 0, 0, false}),
    [](const ::testing::TestParamInfo<BindingCase>& info) { return std::string(info.param.name); });

// Calling an empty std::function throws std::bad_function_call, so it must be passed over without
// stopping the handlers registered after it.
TEST_F(OvinetFixture, EmptyCallableIsSkippedAndOthersStillRun) {
    Script("/b", Answer(200, "body"));
    client_.get(Url("/b"))
        .registerCallback(0, QVariant::fromValue(std::function<void(QByteArray)>()))
        .onSuccess([this](QByteArray) { events_ << "ok"; })
        .exec();
    ASSERT_TRUE(WaitForEvent("ok"));
}

// There is no wait between exec() and the check, so the handler must have run by the time exec()
// returns. The 100 ms delay makes sure the answer is not there already.
TEST_F(OvinetFixture, BlockingExecReturnsAfterTheHandlersRan) {
    zerlin::HttpScript slow = Answer(200, "done");
    slow.delay_ms = 100;
    Script("/slow", slow);
    client_.get(Url("/slow")).blocking(true).onSuccess([this](QByteArray b) { events_ << QString::fromUtf8(b); }).exec();
    EXPECT_EQ(events_, QStringList{"done"});
}

struct AuthCase {
    const char* name;
    const char* password;
    QStringList expected;
};

class AuthenticationTest : public OvinetFixture, public ::testing::WithParamInterface<AuthCase> {};

// The server guards the page with basic authentication, and the credentials are set on the request
// beforehand. The right password yields just the page. The wrong one must not be offered without
// end: type 17 reports the refusal, then the failure handler runs, then type 15.
TEST_P(AuthenticationTest, StoredCredentialsAnswerTheChallengeUpToTheLimit) {
    zerlin::HttpScript guarded = Answer(200, "secret page");
    guarded.basic_auth = "singer:right";
    Script("/private", guarded);
    QAuthenticator credentials;
    credentials.setUser("singer");
    credentials.setPassword(GetParam().password);
    client_.get(Url("/private"))
        .credentials(credentials)
        .onSuccess([this](QByteArray b) { events_ << QString::fromUtf8(b); })
        .registerCallback(1, Callback<QNetworkReply::NetworkError>(
                                 [this](QNetworkReply::NetworkError code) { events_ << "failed:" + Text(code); }))
        .registerCallback(17, Callback<>([this] { events_ << "refused"; }))
        .registerCallback(15, Callback<>([this] { events_ << "end"; }))
        .exec();
    ASSERT_TRUE(WaitForEvent("end"));
    EXPECT_EQ(events_, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Credentials, AuthenticationTest,
    ::testing::Values(AuthCase{"Accepted", "right", {"secret page", "end"}},
                      AuthCase{"Refused", "wrong",
                               {"refused", "failed:" + Text(QNetworkReply::AuthenticationRequiredError), "end"}}),
    [](const ::testing::TestParamInfo<AuthCase>& info) { return std::string(info.param.name); });

// A download goes over a connection of its own: it is checked the same way.
TEST(OvinetTls, OnlyAServerSignedByATrustedAuthorityIsAnswered) {
    // Two separately made authorities, each with its own server certificate. Both servers run on
    // the loopback address, so the signer is what tells them apart.
    const auto trusted = zerlin::LoopbackCertificates::Make();
    const auto stranger = zerlin::LoopbackCertificates::Make();
    ASSERT_TRUE(trusted && stranger);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ca_file = dir.filePath("extra_ca.pem");
    ASSERT_TRUE(trusted->WriteCaPem(ca_file));
    // Only the first authority is added. The call is static and made before the clients below are
    // created, so it is not tied to one of them.
    ASSERT_TRUE(Ovinet::HttpClient::addExtraCaFile(ca_file));

    struct Case {
        const zerlin::LoopbackCertificates* identity;
        QString expected;
    };
    const QString file = dir.filePath("secure.bin");
    // The trusted identity comes first. Each identity gets its own server, which is asked once by
    // a plain get and once by a download.
    for (const Case& c : {Case{&*trusted, "secure"}, Case{&*stranger, "failed:" + Text(QNetworkReply::SslHandshakeFailedError)}}) {
        zerlin::ScriptedHttpServer server;
        ASSERT_TRUE(server.ListenTls(c.identity->server_certificate, c.identity->server_key));
        server.SetScript("/s", [] {
            zerlin::HttpScript s;
            s.body = "secure";
            return s;
        }());
        for (const bool download : {false, true}) {
            SCOPED_TRACE(download ? "download" : "get");
            Ovinet::HttpClient client;
            QStringList events;
            Ovinet::HttpRequest request = client.get(server.BaseUrl() + "/s");
            if (download) {
                request.downloadTo(file);
            }
            // For a download the content is checked in the file, so the handler just records that
            // it succeeded.
            request.onSuccess([&](QByteArray b) { events << (download ? "ok" : QString::fromUtf8(b)); })
                .registerCallback(1, Callback<QNetworkReply::NetworkError>(
                                         [&](QNetworkReply::NetworkError code) { events << "failed:" + Text(code); }))
                .exec();
            ASSERT_TRUE(QTest::qWaitFor([&] { return !events.isEmpty(); }, 10000)) << c.expected.toStdString();
            if (!download) {
                EXPECT_EQ(events, QStringList{c.expected});
                continue;
            }
            QFile written(file);
            if (c.identity == &*trusted) {
                EXPECT_EQ(events, QStringList{"ok"});
                ASSERT_TRUE(written.open(QIODevice::ReadOnly));
                EXPECT_EQ(written.readAll(), "secure");
                written.close();
                // Both identities use the same path. Without this removal the trusted download's
                // file would still be there when the stranger's round checks that none was
                // written.
                QFile::remove(file);
            } else {
                EXPECT_EQ(events, QStringList{c.expected});
                // A failed handshake must leave no file at all, not even an empty one.
                EXPECT_FALSE(written.exists());
            }
        }
    }
}

}  // namespace
}  // namespace ovinet_test

#include "http_response_test.moc"
