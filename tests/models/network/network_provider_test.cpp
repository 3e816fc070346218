// The network provider driven through the real bus on its own thread, against the loopback fake
// of the own service, the feedback address and the open API.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUuid>

#include <algorithm>
#include <functional>
#include <tuple>

#include "app/account/user_account.h"
#include "app/services/home_module_service.h"
#include "center/log_center.h"
#include "fakes/fake_rest_service.h"
#include "models/bus_test_support.h"
#include "models/model_provider.h"
#include "models/models_test_env.h"
#include "models/network/bean_convert_utils.h"
#include "models/network/chat_info.h"
#include "models/network/material_data.h"
#include "models/network/network_provider.h"
#include "ovinet/http_client.h"
#include "ovinet/http_request.h"
#include "support/qt_log_capture.h"
#include "support/stalling_http_server.h"
#include "util/singleton.h"
#include "support/model_bus.h"

namespace {

using zerlin::BeanConvertUtils;
using zerlin::HttpScript;
using zerlin::RecordedHttpRequest;
using zerlin::ModelProvider;
using zerlin::NetworkProvider;
using zerlin::UserAccount;
using zerlin::testing::FakeRestService;
using zerlin::testing::TestRsaKey;

// How long a test waits for an answer it expects before it gives up. Only a fault takes this long:
// under ThreadSanitizer on a busy machine the loopback exchanges take seconds each.
constexpr int kAnswerCapMs = 120000;

// Written to the settings by SetUp() and expected back in the signed forms, as appId and as
// clientId inside bizContent.
constexpr char kAppId[] = "0123456789abcdef0123456789abcdef";
// A login answer the parser accepts: both tokens, a singer list and a user with its union id. The
// failure table further down sends an access token alone, which is refused. The values differ from
// those of GiveTokens(), so a test can tell new tokens from old ones.
constexpr char kLoginReply[] =
    R"({"access_token": "own-acc-2", "refresh_token": "own-ref-2", "singers": [], "user": {"unionId": "u2"}})";

// The account belongs to the process, not to the bus: it outlives each test, which is why SetUp()
// and TearDown() both clear it.
UserAccount* Account() { return UserAccount::GetInstance(); }

// Sets status and body and leaves the other fields at their defaults; tests that need chunks,
// pauses, silence or extra headers change the returned script before they install it.
HttpScript Script(int status, const QByteArray& body = {}) {
    HttpScript script;
    script.status = status;
    script.body = body;
    return script;
}

/// Every answer of the bus (and the home service's black-list event), in arrival order on the
/// test's thread.
class BusRecorder : public QObject {
public:
    // name is the short label given in the constructor, not the signal's own name. args keeps the
    // signal's arguments in their declared order, so value(1) is the second one.
    struct Entry {
        QString name;
        QVariantList args;
    };

    // Has to exist before the network provider starts, as SetUp() arranges, so that no answer goes
    // by unrecorded. The labels given here are the names the tests wait for and compare.
    BusRecorder() {
        using M = ModelProvider;
        Record("RefreshSuccess", &M::SnRepRefreshUserInfoWithMaroviaTokenSuccessByNet);
        Record("RefreshFail", &M::SnRepRefreshUserInfoWithMaroviaTokenFailByNet);
        Record("AnonymousSuccess", &M::SnRepMaroviaLoginAnonymousSuccessByNet);
        Record("QrCodeSuccess", &M::SnRepMaroviaGetQRCodeSuccessByNet);
        Record("QrResult", &M::SnRepMaroviaQueryQRResultSuccessByNet);
        Record("QrPollFail", &M::SnRepMaroviaQueryQRResultFailByNet);
        Record("QrFail", &M::SnRepRefreshMaroviaQRFail);
        Record("ChatSuccess", &M::SnRepChatGetReplySuccessByNet);
        Record("ChatFail", &M::SnRepChatGetReplyFailByNet);
        Record("LikeSuccess", &M::SnRepChatLikeReplySuccessByNet);
        Record("LikeFail", &M::SnRepChatLikeReplyFailByNet);
        Record("TagSuccess", &M::SnRepGetAiTagInfoSuccessByNet);
        Record("TagFail", &M::SnRepGetAiTagInfoFailByNet);
        Record("SubmitSuccess", &M::SnRepSubmitAiTagInfoSuccessByNet);
        Record("SubmitFail", &M::SnRepSubmitAiTagInfoFailByNet);
        Record("UpdateSuccess", &M::SnRepCheckUpdateVersionSuccessByNet);
        Record("UpdateFail", &M::SnRepCheckUpdateVersionFailByNet);
        Record("MaterialSuccess", &M::SnRepMaterialDataSuccessByNet);
        Record("MaterialFail", &M::SnRepMaterialDataFailByNet);
        Record("ServersSuccess", &M::SnRepInternalRenderingServerSuccessByNet);
        Record("ServersFail", &M::SnRepInternalRenderingServerFailByNet);
        Record("UploadProgress", &M::SnRepUploadProgressChangedByNet);
        Record("UploadSuccess", &M::SnRepUploadFileSuccessByNet);
        Record("UploadFail", &M::SnRepUploadFileFailByNet);
        Record("CountLimit", &M::SnRepTaskCountLimit);
        Record("StartUpload", &M::SnRepTaskStartUpload);
        Record("NeedCheck", &M::SnRepTaskNeedCheckStatus);
        // This signal is overloaded, so its argument list must be spelled out to select the
        // version with three arguments; the plain member pointer would be ambiguous.
        Record("TaskResult", qOverload<QString, QString, bool>(&M::SnRepTaskServerSuccess));
        Record("TaskFail", &M::SnRepCheckTaskStatusFailByNet);
        Record("DownloadStart", &M::SnRepDownloadStart);
        Record("DownloadProgress", &M::SnRepDownloadProgressChangedByNet);
        Record("DownloadSuccess", &M::SnRepDownloadSuccessByNet);
        Record("DownloadFail", &M::SnRepDownloadFailByNet);
        // The black-list event comes from the home service, not from the bus. It goes into the
        // same list under a label of its own, with no arguments, so its place among the bus
        // answers can be checked.
        connect(zerlin::HomeModuleService::GetInstance(),
                &zerlin::HomeModuleService::SnUserEventAtBlackListByHomeService, this,
                [this] { entries_.append({QStringLiteral("BlackList"), {}}); });
    }

    // Waits for a total, not for one more: the count covers what has arrived since the last
    // Clear(), so a second answer of the same name is awaited with 2. Queued answers are delivered
    // while it waits, and it returns at once if enough are there already.
    bool WaitFor(const QString& name, int count = 1, int timeout_ms = kAnswerCapMs) {
        return QTest::qWaitFor([&] { return Count(name) >= count; }, timeout_ms);
    }
    int Count(const QString& name) const {
        return int(std::count_if(entries_.cbegin(), entries_.cend(), [&](const Entry& e) { return e.name == name; }));
    }
    // Keeps repeats and arrival order, so comparing the whole list checks sequence and number, and
    // also that nothing else was answered.
    QStringList Names() const {
        QStringList names;
        for (const Entry& entry : entries_) {
            names.append(entry.name);
        }
        return names;
    }
    // Gives an empty list when no such answer has come. Reading value(i) of it yields an invalid
    // variant, which turns into an empty text or false, so tests wait for the answer before they
    // look at its arguments.
    QVariantList First(const QString& name) const {
        for (const Entry& entry : entries_) {
            if (entry.name == name) {
                return entry.args;
            }
        }
        return {};
    }
    QList<Entry> All(const QString& name) const {
        QList<Entry> found;
        for (const Entry& entry : entries_) {
            if (entry.name == name) {
                found.append(entry);
            }
        }
        return found;
    }
    const QList<Entry>& Entries() const { return entries_; }
    // Separates the rows of a table test. An answer still on its way would land in the next row,
    // which is why the rows wait a moment before they end.
    void Clear() { entries_.clear(); }

private:
    // The member pointer lets the compiler deduce the argument types, so each argument is stored
    // in a variant with its real type. std::decay_t removes const and references: the variant must
    // own a value that is still valid after the emit.
    template <typename... Args>
    void Record(const char* name, void (ModelProvider::*signal)(Args...)) {
        // With this as context, an answer emitted on the provider's thread is queued to the
        // recorder's thread. entries_ is therefore changed on that one thread and needs no lock.
        connect(Bus(), signal, this, [this, name](Args... args) {
            entries_.append({QString::fromLatin1(name), QVariantList{QVariant::fromValue(std::decay_t<Args>(args))...}});
        });
    }

    QList<Entry> entries_;
};

/// The path of a new file in `dir`; empty when it could not be written.
QString WriteFile(const QTemporaryDir& dir, const char* name, const QByteArray& bytes) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile file(path);
    // When the file cannot be opened the write is skipped, and a short write counts as a failure
    // too. The file object is destroyed on return, which flushes and closes it before the caller
    // uses the path.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() ? path : QString();
}

/// Lets late answers arrive, so that "nothing more" is checked.
void Settle(int ms = 200) { QTest::qWait(ms); }

// Builds a fresh bus with a local and a network provider for each test, on a temporary data root
// and against a fake service. A test scripts the fake, emits a request on the bus, waits for the
// recorder to receive the answer, and then looks at the requests the fake has seen.
class NetworkProviderTest : public ::testing::Test {
protected:
    // One key serves the whole suite. It is made before the first fixture object, whose fake takes
    // the pointer, and deleted after the last one. Suites derived from this class run the pair
    // again for themselves, which is why the pointer is reset to null.
    static void SetUpTestSuite() { key_ = new TestRsaKey; }
    static void TearDownTestSuite() {
        delete key_;
        key_ = nullptr;
    }

    // The steps depend on each other. The fake listens before its address is stored; the local
    // provider exists before the first SetSetting(), which would otherwise store nothing; the
    // recorder is connected before anything can answer; and the network provider comes last,
    // because it reads its addresses when its thread starts.
    void SetUp() override {
        ASSERT_TRUE(fake_.Start());
        Bus()->InitLocalProvider();
        PointAtServices();
        Bus()->SetSetting(BeanConvertUtils::kOpenApiSettingsGroup, BeanConvertUtils::kOpenApiAppIdKey,
                          QString::fromLatin1(kAppId));
        const QString key_path = QDir(root_.path()).filePath(QStringLiteral("openapi.pem"));
        QFile key_file(key_path);
        ASSERT_TRUE(key_file.open(QIODevice::WriteOnly));
        key_file.write(key_->Pem());
        // Closed before the path goes into the settings, so whoever follows that path finds the
        // complete key and not a part of it still in a buffer.
        key_file.close();
        ASSERT_TRUE(key_file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        Bus()->SetSetting(BeanConvertUtils::kOpenApiSettingsGroup, BeanConvertUtils::kOpenApiKeyFileKey, key_path);
        Account()->ClearAccount();
        Account()->SetMaroviaRefreshToken(QString());
        recorder_ = std::make_unique<BusRecorder>();
        StartNetworkProvider();
    }

    // Providers stop first, so nothing is emitted any more when the recorder goes, and the bus it
    // was connected to is deleted last. The account and the task service address live in
    // singletons of their own and have to be emptied by hand, or the next test would start with
    // them.
    void TearDown() override {
        zerlin::testing::ReleaseProviders();
        recorder_.reset();
        Account()->ClearAccount();
        Account()->SetMaroviaRefreshToken(QString());
        zerlin::LogCenter::GetInstance()->SetTaskServiceAddress(QString());
        zerlin::Singleton<ModelProvider>::DestroyInstance();
    }

    /// Where the provider sends its requests; read when its thread starts.
    virtual void PointAtServices() {
        // The three addresses lead to the same fake, which tells the services apart by their
        // paths.
        Set(NetworkProvider::kRestBaseKey, fake_.BaseUrl());
        Set(NetworkProvider::kOpenApiBaseKey, fake_.BaseUrl());
        Set(NetworkProvider::kFeedbackUrlKey, fake_.FeedbackUrl());
    }
    static void StartNetworkProvider() {
        ASSERT_TRUE(zerlin::testing::StartProvider(ModelProvider::kNetworkProvider,
                                                   SIGNAL(SnReqSubmitAiTagInfo(QString, bool, QString, bool))));
    }
    static void Set(const char* key, const QString& value) {
        Bus()->SetSetting(NetworkProvider::kSettingsGroup, key, value);
    }
    // A valid platform pair, and with `logged_in` the own-service login as well.
    static void GiveTokens(bool logged_in) {
        // These values are distinctive texts, so the log checks can search for them without chance
        // hits. The platform pair alone is not a login to the own service: that needs the three
        // values below.
        Account()->SetMaroviaToken(QStringLiteral("macc-secret"), QStringLiteral("mref-secret"));
        if (logged_in) {
            Account()->SetAccessToken(QStringLiteral("own-acc"));
            Account()->SetRefreshToken(QStringLiteral("own-ref"));
            Account()->SetUnionId(QStringLiteral("u1"));
        }
    }
    // index counts the requests to this path from 0. The placeholder keeps a request that was
    // never made apart from one that was made without the header, which a plain empty result would
    // not.
    QByteArray Header(const QByteArray& path, const QByteArray& name, int index = 0) const {
        const auto requests = fake_.Server().RequestsOf(path);
        return index < requests.size() ? requests.at(index).Header(name) : QByteArray("<no request>");
    }
    // Counts at the server instead of at the bus, for tests that must know a request has gone out
    // whatever its answer is. The count runs on through the whole test; clearing the recorder does
    // not reset it.
    bool WaitForRequests(const QByteArray& path, int count = 1) {
        return QTest::qWaitFor([&] { return fake_.Server().RequestCount(path) >= count; }, kAnswerCapMs);
    }

    static TestRsaKey* key_;
    zerlin::testing::ScopedDataRoot root_;
    // Created anew for each test, so scripts and recorded requests do not carry over; the key is
    // shared.
    FakeRestService fake_{key_};
    std::unique_ptr<BusRecorder> recorder_;
};

TestRsaKey* NetworkProviderTest::key_ = nullptr;

// ---------------------------------------------------------------------------------------------
// One table: every operation against the outcomes that matter, each to its reply and text.

// kClientError: the client's own error text, whatever Qt words it.
enum class TextIs { kNone, kExact, kPrefix, kClientError };

// One row of the table: install script at path, call send, expect reply as the sole answer. reply
// is one of the recorder's labels. match decides how the text is compared, so text stays empty for
// kNone and kClientError.
struct OperationCase {
    const char* name;
    QByteArray path;
    HttpScript script;
    std::function<void(const FakeRestService&)> send;
    const char* reply;
    TextIs match;
    QString text;       // exact text or prefix
    int text_arg = 0;   // which argument of the reply holds the text
};

void SendChat(const FakeRestService&) {
    // The two ids differ: the body sent to the service takes its chatter from the request object,
    // as the header test further down shows with an empty first argument.
    emit Bus()->SnReqChatGetReplyByNet(QStringLiteral("ignored"), zerlin::ChatRequestInfo(QStringLiteral("c1"), QStringLiteral("hi")));
}
void SendLike(const FakeRestService&) { emit Bus()->SnReqChatLikeByNet(std::make_shared<zerlin::ChatInfo>(), true); }
void SendTag(const FakeRestService&) { emit Bus()->SnReqGetAiTagInfo(); }
void SendSubmit(const FakeRestService&) {
    emit Bus()->SnReqSubmitAiTagInfo(QStringLiteral("p1"), true, QStringLiteral("la"), true);
}
void SendUpdate(const FakeRestService&) { emit Bus()->SnReqCheckUpdateVersionByNet(); }
void SendMaterial(const FakeRestService&) { emit Bus()->SnReqMaterialData(QStringLiteral("bgm")); }
void SendServers(const FakeRestService&) { emit Bus()->SnReqInternalRenderingServerByNet(); }
void SendAnonymous(const FakeRestService&) { emit Bus()->SnReqMaroviaLoginAnonymousByNet(); }
void SendQrKey(const FakeRestService&) { emit Bus()->SnReqMaroviaGetQRCodeByNet(QStringLiteral("tmp-token")); }

// The transport succeeds with HTTP 200 while the code inside the envelope refuses, so this reaches
// the branch behind the parser, not the one for network errors.
const QByteArray kBadEnvelope = R"({"code": 500, "message": "no"})";
// Valid JSON with an empty list. The provider counts no records as a failure and hands back the
// body itself as the text.
const QByteArray kNoRecords = R"({"sounds": []})";

TEST_F(NetworkProviderTest, EveryOperationAnswersItsOutcomeWithItsReplyAndText) {
    // Rows are a good answer, a 200 with an unusable body, or an HTTP error. An HTTP error reaches
    // the requester as the client's own text or as a fixed one, depending on the operation: a 403
    // on the label gives the former, a 404 on the update check the latter. "OK" in the feedback
    // status is case-sensitive. An update answer that is not JSON still counts as a success, since
    // its converter yields an empty record.
    const QList<OperationCase> cases = {
        {"chat reply", "/chatter/chat", Script(200, R"({"message": "la la"})"), SendChat, "ChatSuccess", TextIs::kNone, {}},
        {"chat without message", "/chatter/chat", Script(200, "{}"), SendChat, "ChatFail", TextIs::kExact,
         QStringLiteral("解析对话失败，请稍后重试~")},
        {"chat 401", "/chatter/chat", Script(401), SendChat, "ChatFail", TextIs::kClientError, {}},
        {"feedback OK", FakeRestService::kFeedbackPath, Script(200, R"({"Status": "OK"})"), SendLike, "LikeSuccess",
         TextIs::kNone, {}},
        {"feedback ok", FakeRestService::kFeedbackPath, Script(200, R"({"Status": "ok"})"), SendLike, "LikeFail",
         TextIs::kExact, QStringLiteral("参数错误")},
        {"feedback without status", FakeRestService::kFeedbackPath, Script(200, "{}"), SendLike, "LikeFail",
         TextIs::kExact, QStringLiteral("参数错误")},
        {"feedback 404", FakeRestService::kFeedbackPath, Script(404), SendLike, "LikeFail", TextIs::kClientError, {}},
        {"label", "/tag/generate", Script(200, R"({"ProduceID": "pid-7", "Label": "AI"})"), SendTag, "TagSuccess",
         TextIs::kExact, QStringLiteral("pid-7")},
        {"label without id", "/tag/generate", Script(200, R"({"Label": "AI"})"), SendTag, "TagFail", TextIs::kExact,
         QStringLiteral("无法找到ProduceID")},
        {"label 403", "/tag/generate", Script(403), SendTag, "TagFail", TextIs::kClientError, {}},
        {"label submission", "/tag/submit", Script(200, "anything"), SendSubmit, "SubmitSuccess", TextIs::kExact,
         QStringLiteral("anything")},
        {"label submission 429", "/tag/submit", Script(429), SendSubmit, "SubmitFail", TextIs::kClientError, {}},
        {"update not JSON", "/version/update", Script(200, "<html>"), SendUpdate, "UpdateSuccess", TextIs::kNone, {}},
        {"update 404", "/version/update", Script(404), SendUpdate, "UpdateFail", TextIs::kExact,
         QStringLiteral("无法获取升级信息")},
        {"materials", "/union/sounds", Script(200, R"({"sounds": [{"title": "loop"}]})"), SendMaterial,
         "MaterialSuccess", TextIs::kNone, {}},
        {"materials none", "/union/sounds", Script(200, kNoRecords), SendMaterial, "MaterialFail", TextIs::kExact,
         QString::fromLatin1(kNoRecords)},
        {"materials 429", "/union/sounds", Script(429), SendMaterial, "MaterialFail", TextIs::kClientError, {}},
        {"servers", "/admin/user/singer", Script(200, R"({"servers": []})"), SendServers, "ServersSuccess",
         TextIs::kNone, {}},
        {"servers unparsable", "/admin/user/singer", Script(200, "{}"), SendServers, "ServersFail", TextIs::kExact,
         QStringLiteral("解析数据失败")},
        {"servers 401", "/admin/user/singer", Script(401), SendServers, "ServersFail", TextIs::kExact,
         QStringLiteral("获取内部服务列表失败")},
        {"anonymous login", "/openapi/music/basic/oauth2/login/anonymous",
         Script(200, R"({"code": 200, "data": {"accessToken": "tmp-1"}})"), SendAnonymous, "AnonymousSuccess",
         TextIs::kExact, QStringLiteral("tmp-1")},
        {"anonymous refused", "/openapi/music/basic/oauth2/login/anonymous", Script(200, kBadEnvelope), SendAnonymous,
         "QrFail", TextIs::kExact, QStringLiteral("获取失败，请稍后重试: ") + QString::fromLatin1(kBadEnvelope)},
        {"anonymous 404", "/openapi/music/basic/oauth2/login/anonymous", Script(404), SendAnonymous, "QrFail",
         TextIs::kPrefix, QStringLiteral("获取失败，请检查您的网络: ")},
        {"QR key", "/openapi/music/basic/user/oauth2/qrcodekey/get/v2",
         Script(200, R"({"code": 200, "data": {"qrCodeUrl": "https://qr/1", "uniKey": "k1"}})"), SendQrKey,
         "QrCodeSuccess", TextIs::kExact, QStringLiteral("https://qr/1")},
        {"QR key refused", "/openapi/music/basic/user/oauth2/qrcodekey/get/v2", Script(200, kBadEnvelope), SendQrKey,
         "QrFail", TextIs::kPrefix,
         QStringLiteral("获取失败，请稍后重试: ") + QString::fromLatin1(kBadEnvelope) + QStringLiteral(" params: ")},
        {"QR key 403", "/openapi/music/basic/user/oauth2/qrcodekey/get/v2", Script(403), SendQrKey, "QrFail",
         TextIs::kPrefix, QStringLiteral("获取失败，请检查您的网络: ")},
    };
    for (const OperationCase& c : cases) {
        SCOPED_TRACE(c.name);
        recorder_->Clear();
        // Replaces what an earlier row set for the same path, so rows that share a path do not see
        // each other's answer.
        fake_.Server().SetScript(c.path, c.script);
        c.send(fake_);
        ASSERT_TRUE(recorder_->WaitFor(QString::fromLatin1(c.reply)));
        // A short pause before the whole list is compared: an operation that answered twice, say
        // with a success and then a failure, would show the extra name here.
        Settle(50);
        EXPECT_EQ(recorder_->Names(), QStringList{QString::fromLatin1(c.reply)});
        const QString text = recorder_->First(QString::fromLatin1(c.reply)).value(c.text_arg).toString();
        switch (c.match) {
            case TextIs::kNone:
                break;
            case TextIs::kExact:
                EXPECT_EQ(text, c.text);
                break;
            case TextIs::kPrefix:
                EXPECT_TRUE(text.startsWith(c.text)) << text.toStdString();
                break;
            case TextIs::kClientError:
                EXPECT_FALSE(text.isEmpty());
                break;
        }
    }
    // The label answer carries the whole body, a submission repeats its export flag.
    EXPECT_EQ(fake_.Server().RequestsOf("/union/sounds").value(0).query, QByteArray("type=bgm"));
    // The fake verifies the signed forms as they come in. One check after the loop covers the
    // open-API rows together, and the message lists what was wrong.
    EXPECT_TRUE(fake_.SignatureFaults().isEmpty()) << fake_.SignatureFaults().join('\n').toStdString();
}

TEST_F(NetworkProviderTest, RepliesRepeatWhatTheRequesterNeedsToMatchThem) {
    const QByteArray label = R"({"ProduceID": "pid-7"})";
    fake_.Answer("/tag/generate", 200, label);
    fake_.Answer("/tag/submit", 500);
    // Both requests are sent before either answer is awaited, so the two answers may arrive in any
    // order; each is waited for by its own name.
    emit Bus()->SnReqGetAiTagInfo();
    emit Bus()->SnReqSubmitAiTagInfo(QStringLiteral("p1"), false, QStringLiteral("词"), false);
    ASSERT_TRUE(recorder_->WaitFor(QStringLiteral("TagSuccess")));
    ASSERT_TRUE(recorder_->WaitFor(QStringLiteral("SubmitFail")));
    // The first argument is the id alone, the second the untouched body.
    EXPECT_EQ(recorder_->First(QStringLiteral("TagSuccess")).value(1).toString(), QString::fromLatin1(label));
    EXPECT_FALSE(recorder_->First(QStringLiteral("SubmitFail")).value(1).toBool());
    const QJsonObject submitted = QJsonDocument::fromJson(fake_.Server().RequestsOf("/tag/submit").value(0).body).object();
    EXPECT_EQ(submitted.value(QStringLiteral("aigc_id")).toString(), QStringLiteral("p1"));
    // Compared as a JSON value on purpose of strictness: toBool() also gives false for a missing
    // field, whereas a missing field is undefined and does not equal false.
    EXPECT_EQ(submitted.value(QStringLiteral("explicit")), QJsonValue(false));
    EXPECT_EQ(submitted.value(QStringLiteral("lyrics")).toString(), QStringLiteral("词"));
}

// ---------------------------------------------------------------------------------------------
// Account and tokens

TEST_F(NetworkProviderTest, LoggedInOrExpiredAccountsAreAnsweredWithoutARequest) {
    GiveTokens(true);
    emit Bus()->SnReqRefreshUserInfoWithMaroviaTokenByNet(false, true);
    ASSERT_TRUE(recorder_->WaitFor(QStringLiteral("RefreshSuccess")));
    // The reply's first argument repeats the second one of the request: true here, false for the
    // request below. That lets the requester tell its own answer from that of another request.
    EXPECT_TRUE(recorder_->First(QStringLiteral("RefreshSuccess")).value(0).toBool());
    EXPECT_TRUE(Account()->IsLogin());

    // An expiry time one minute in the past is enough to make the platform token invalid. The
    // request then fails from the account's state alone, and the own-service login is dropped with
    // it.
    Account()->SetMaroviaTokenExpireTime(QDateTime::currentDateTime().addSecs(-60));
    emit Bus()->SnReqRefreshUserInfoWithMaroviaTokenByNet(true, false);
    ASSERT_TRUE(recorder_->WaitFor(QStringLiteral("RefreshFail")));
    const QVariantList fail = recorder_->First(QStringLiteral("RefreshFail"));
    EXPECT_FALSE(fail.value(0).toBool());
    EXPECT_EQ(fail.value(1).toString(), QStringLiteral("登录失败，请稍后重试～"));
    EXPECT_FALSE(Account()->IsLogin());
    // Gives a stray request time to reach the fake, since a count of zero taken straight after the
    // answers would prove little.
    Settle();
    EXPECT_TRUE(fake_.Server().Requests().isEmpty());
}

TEST_F(NetworkProviderTest, BackgroundLoginRefreshesThePlatformTokensAndLogsInWithTheNewOnes) {
    GiveTokens(true);
    // The token is part of the path, so each script matches one particular token. The login path
    // holds macc-new, which exists only in the refresh answer: the login can succeed only if the
    // refreshed token was used for it.
    fake_.Answer("/union/refresh/mref-secret", 200, R"({"data": {"accessToken": "macc-new", "refreshToken": "mref-new"}})");
    fake_.Answer("/union/login/macc-new", 200, kLoginReply);
    zerlin::testing::QtLogCapture log;
    emit Bus()->SnReqRefreshUserInfoWithMaroviaTokenByNet(true, false);
    ASSERT_TRUE(recorder_->WaitFor(QStringLiteral("RefreshSuccess")));
    EXPECT_FALSE(recorder_->First(QStringLiteral("RefreshSuccess")).value(0).toBool());
    const auto requests = fake_.Server().Requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests.at(0).path, QByteArray("/union/refresh/mref-secret"));
    EXPECT_EQ(requests.at(1).path, QByteArray("/union/login/macc-new"));
    // The bearer is the own-service refresh token held before the login; own-ref-2 arrives only
    // with the second answer.
    EXPECT_EQ(requests.at(0).Header("authorization"), QByteArray("Bearer own-ref"));
    EXPECT_EQ(Account()->GetRefreshToken(), QStringLiteral("own-ref-2"));
    EXPECT_EQ(Account()->GetMaroviaRefreshToken(), QStringLiteral("mref-new"));
    EXPECT_FALSE(Account()->IsRefreshing());
    // Old and new tokens are searched for. Some of them travel in request paths, so a log line
    // that quoted an address would be found here.
    for (const char* token : {"mref-secret", "macc-new", "mref-new", "own-ref-2", "own-acc-2"}) {
        EXPECT_TRUE(log.Matching(QLatin1String(token)).isEmpty()) << token;
    }
}

TEST_F(NetworkProviderTest, UserRequestSkipsTheRefreshAndAFailedRefreshStillLogsIn) {
    GiveTokens(false);
    fake_.Answer("/union/login/macc-secret", 200, kLoginReply);
    // A user's request, (false, true), goes straight to the login with the platform token the
    // account holds: one request in all, and none to the refresh path.
    emit Bus()->SnReqRefreshUserInfoWithMaroviaTokenByNet(false, true);
    ASSERT_TRUE(recorder_->WaitFor(QStringLiteral("RefreshSuccess")));
    EXPECT_EQ(fake_.Server().Requests().size(), 1);
    EXPECT_EQ(fake_.Server().RequestCount("/union/refresh/mref-secret"), 0);
    EXPECT_TRUE(Account()->IsLogin());

    // A background login whose refresh fails goes on to the login with the tokens it holds.
    recorder_->Clear();
    fake_.Answer("/union/refresh/mref-secret", 500);
    emit Bus()->SnReqRefreshUserInfoWithMaroviaTokenByNet(true, false);
    ASSERT_TRUE(recorder_->WaitFor(QStringLiteral("RefreshSuccess")));
    EXPECT_EQ(fake_.Server().RequestCount("/union/refresh/mref-secret"), 1);
    // One login from the first half of the test and one from the second: the fake's counts are not
    // cleared along with the recorder. The path still carries macc-secret because the failed
    // refresh brought no new token.
    EXPECT_EQ(fake_.Server().RequestCount("/union/login/macc-secret"), 2);
}

// black_list tells whether the home service's event has to follow the failure; text is what the
// failure reply must carry, and it is empty for the 403.
struct LoginFailureCase {
    const char* name;
    HttpScript script;
    QString text;
    bool black_list;
};

TEST_F(NetworkProviderTest, EveryLoginFailureLogsOutWithItsText) {
    // 403 stands apart: no text, but the black-list event. The 500 and the 401 share one text. In
    // the last row the transport succeeds and the parser refuses the body, because an access token
    // alone is no complete login.
    const QList<LoginFailureCase> cases = {
        {"403", Script(403), QString(), true},
        {"500", Script(500), QStringLiteral("登录失败，请重新登录～"), false},
        {"401", Script(401), QStringLiteral("登录失败，请重新登录～"), false},
        {"refused by the parser", Script(200, R"({"access_token": "a"})"), QStringLiteral("数据解析错误， 请稍后重试~"),
         false},
    };
    for (const LoginFailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        recorder_->Clear();
        // Given again for each row, since the failure of the row before has logged the account out
        // and emptied its platform token.
        GiveTokens(true);
        fake_.Server().SetScript("/union/login/macc-secret", c.script);
        zerlin::testing::QtLogCapture log;
        emit Bus()->SnReqRefreshUserInfoWithMaroviaTokenByNet(true, true);
        ASSERT_TRUE(recorder_->WaitFor(QStringLiteral("RefreshFail")));
        Settle(50);
        // The order is part of the check: the failure is answered first and the black-list event
        // follows.
        const QStringList expected = c.black_list ? QStringList{"RefreshFail", "BlackList"} : QStringList{"RefreshFail"};
        EXPECT_EQ(recorder_->Names(), expected);
        EXPECT_EQ(recorder_->First(QStringLiteral("RefreshFail")).value(1).toString(), c.text);
        EXPECT_FALSE(Account()->IsLogin());
        EXPECT_TRUE(Account()->GetMaroviaAccessToken().isEmpty());
        EXPECT_FALSE(Account()->IsRefreshing());
        // The token is in the address of the request that has just failed, so a message quoting
        // that address would contain it.
        EXPECT_TRUE(log.Matching(QStringLiteral("macc-secret")).isEmpty());
    }
}

TEST_F(NetworkProviderTest, DirectTokenRefreshSendsNoTokenInItsAddressAndWarnsOnFailure) {
    auto* provider = Bus()->GetProvider(ModelProvider::kNetworkProvider);
    GiveTokens(true);
    // A one-time answer: the second call to the same path below gets the 401 queued for it.
    fake_.AnswerNext("/account/refresh", 200, kLoginReply);
    // The slot is called by name and queued, so it runs on the thread the provider lives on; a
    // direct call would run it on this one. invokeMethod() returns false when name and argument
    // types match no slot, hence the assertion.
    ASSERT_TRUE(QMetaObject::invokeMethod(provider, "SlRefreshAFTokenByNet", Qt::QueuedConnection,
                                          Q_ARG(bool, false), Q_ARG(bool, true)));
    ASSERT_TRUE(recorder_->WaitFor(QStringLiteral("RefreshSuccess")));
    EXPECT_EQ(Header("/account/refresh", "authorization"), QByteArray("Bearer own-ref"));
    EXPECT_EQ(Account()->GetRefreshToken(), QStringLiteral("own-ref-2"));

    fake_.AnswerNext("/account/refresh", 401);
    zerlin::testing::QtLogCapture log;
    ASSERT_TRUE(QMetaObject::invokeMethod(provider, "SlRefreshAFTokenByNet", Qt::QueuedConnection,
                                          Q_ARG(bool, true), Q_ARG(bool, false)));
    ASSERT_TRUE(recorder_->WaitFor(QStringLiteral("RefreshFail")));
    EXPECT_EQ(recorder_->First(QStringLiteral("RefreshFail")).value(1).toString(), QStringLiteral("登录失败，请重新登录～"));
    // The status code is part of the text searched for, so this finds the line for the 401 in
    // particular and checks that it was written once.
    const QStringList warnings = log.Matching(QStringLiteral("==========获取AF结果失败：401"));
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings.first().contains(QStringLiteral("LOG_CAT_NETWORK")));
    EXPECT_FALSE(Account()->IsLogin());
}

// No answer within the five-second time-out ends as a failure, for the login and the update
// check alike (run together: one wait).
TEST_F(NetworkProviderTest, UnansweredLoginAndUpdateCheckFailAfterTheirTimeOut) {
    GiveTokens(false);
    HttpScript silent;
    // The fake takes the request and stays silent, so nothing but the client's own time-out can
    // end it.
    silent.no_answer = true;
    fake_.Server().SetScript("/union/login/macc-secret", silent);
    fake_.Server().SetScript("/version/update", silent);
    emit Bus()->SnReqRefreshUserInfoWithMaroviaTokenByNet(false, true);
    emit Bus()->SnReqCheckUpdateVersionByNet();
    // The cap here is far longer than the time-out being tested; it limits how long the test
    // waits, not how long the request may take.
    ASSERT_TRUE(recorder_->WaitFor(QStringLiteral("RefreshFail"), 1, kAnswerCapMs));
    ASSERT_TRUE(recorder_->WaitFor(QStringLiteral("UpdateFail"), 1, kAnswerCapMs));
    EXPECT_EQ(recorder_->First(QStringLiteral("RefreshFail")).value(1).toString(), QStringLiteral("登录失败，请重新登录～"));
    EXPECT_EQ(recorder_->First(QStringLiteral("UpdateFail")).value(0).toString(), QStringLiteral("无法获取升级信息"));
}

// ---------------------------------------------------------------------------------------------
// Deadlines: against a server that stops answering, seven kinds of request were still waiting after
// 75 s (the QR-login poll, chat, the label an export waits for, uploads, task checks, downloads),
// and nobody heard of it. Every kind now ends at its deadline with the failure its screen shows.

using zerlin::testing::StallingHttpServer;

// name becomes part of the test's name, where GoogleTest accepts letters, digits and underscores
// only. stall says at which point the server stops sending.
struct StallServerCase {
    const char* name;
    StallingHttpServer::Stall stall;
};

// Deadlines at a twentieth of their length, so the table runs in seconds; what is checked is that
// each request ends, and how.
constexpr int kDeadlinePercent = 5;

// Runs the inherited fixture with the services moved to a server that stops answering. The base's
// fake is still started, but no setting points at it.
class NetworkDeadlineTest : public NetworkProviderTest, public ::testing::WithParamInterface<StallServerCase> {
protected:
    // The base SetUp() calls this after the local provider exists and before the network
    // provider's thread reads the addresses and the percentage. The server must be listening
    // first, as its address contains the port it was given.
    void PointAtServices() override {
        stalling_ = std::make_unique<StallingHttpServer>(GetParam().stall);
        ASSERT_TRUE(stalling_->listening());
        Set(NetworkProvider::kRestBaseKey, stalling_->BaseUrl());
        Set(NetworkProvider::kOpenApiBaseKey, stalling_->BaseUrl());
        Set(NetworkProvider::kFeedbackUrlKey, stalling_->BaseUrl() + QStringLiteral("/feedback"));
        Bus()->SetSetting(NetworkProvider::kSettingsGroup, NetworkProvider::kDeadlinePercentKey, kDeadlinePercent);
    }
    // The base stops the provider first, whose requests may still be connected to the stalling
    // server, and only then is the server removed.
    void TearDown() override {
        NetworkProviderTest::TearDown();
        stalling_.reset();
    }

    std::unique_ptr<StallingHttpServer> stalling_;
};

TEST_P(NetworkDeadlineTest, EveryKindOfRequestEndsWithItsFailure) {
    using Kind = NetworkProvider::RequestKind;
    // Builds the expected text from the same function that scales the deadlines, so it follows the
    // percentage. Dividing by 1000.0 keeps fractions: 1500 ms gives "No answer within 1.5 s".
    const auto deadline_text = [](Kind kind) {
        return QStringLiteral("No answer within %1 s").arg(NetworkProvider::RequestDeadlineMs(kind, kDeadlinePercent) / 1000.0);
    };
    // The account's requests one after another (each changes the account), waiting for each answer.
    GiveTokens(false);
    // A background login passes two deadlines here: the refresh stalls, the login is tried all the
    // same, and it stalls too before the failure is answered.
    emit Bus()->SnReqRefreshUserInfoWithMaroviaTokenByNet(true, false);
    ASSERT_TRUE(recorder_->WaitFor(QStringLiteral("RefreshFail"), 1, 30000));
    EXPECT_EQ(recorder_->First(QStringLiteral("RefreshFail")).value(1).toString(), QStringLiteral("登录失败，请重新登录～"));
    // The failed login has emptied the account, so the direct refresh needs its tokens back.
    GiveTokens(true);
    ASSERT_TRUE(QMetaObject::invokeMethod(Bus()->GetProvider(ModelProvider::kNetworkProvider), "SlRefreshAFTokenByNet",
                                          Qt::QueuedConnection, Q_ARG(bool, false), Q_ARG(bool, true)));
    // Two in total: the recorder has not been cleared since the first failure.
    ASSERT_TRUE(recorder_->WaitFor(QStringLiteral("RefreshFail"), 2, 30000));

    // The others all at once.
    QTemporaryDir dir;
    const QString upload = WriteFile(dir, "take.wav", QByteArray(64 * 1024, 'w'));
    ASSERT_FALSE(upload.isEmpty());
    const QString base = stalling_->BaseUrl();
    emit Bus()->SnReqMaroviaLoginAnonymousByNet();
    emit Bus()->SnReqMaroviaGetQRCodeByNet(QStringLiteral("tmp-token"));
    emit Bus()->SnReqMaroviaQueryQRResultByNet(QStringLiteral("tmp-token"), QStringLiteral("uni-1"));
    SendChat(fake_);
    SendLike(fake_);
    SendTag(fake_);
    SendSubmit(fake_);
    SendUpdate(fake_);
    SendMaterial(fake_);
    SendServers(fake_);
    emit Bus()->SnReqCheckTaskStatus(QStringLiteral("hash-1"), true, QStringLiteral("wav2midi"), QStringLiteral("wav"));
    emit Bus()->SnReqUploadFileByNet(base + QStringLiteral("/upload"), upload, NetworkProvider::UPLOAD_WAV2MIDI,
                                     QStringLiteral("u1"));
    emit Bus()->SnReqDownloadFileByNet(base + QStringLiteral("/dl/result.mid"), dir.filePath(QStringLiteral("result.mid")),
                                       NetworkProvider::DOWNLOAD_TASK_WAV2MIDI, QStringLiteral("d1"));

    // Each answer, and the text it carries where it carries the client's.
    const struct {
        const char* answer;
        int text_arg;  // -1: a fixed text of its own
        QString text;
        bool prefix;
    } expected[] = {
        {"QrFail", 0, QStringLiteral("获取失败，请检查您的网络: ") + deadline_text(Kind::kOpenApiLogin), true},
        {"QrPollFail", 0, deadline_text(Kind::kQrPoll), false},
        {"ChatFail", 0, deadline_text(Kind::kChat), false},
        {"LikeFail", 0, deadline_text(Kind::kFeedback), false},
        {"TagFail", 0, deadline_text(Kind::kLabel), false},
        {"SubmitFail", 0, deadline_text(Kind::kLabel), false},
        {"UpdateFail", 0, QStringLiteral("无法获取升级信息"), false},
        {"MaterialFail", 0, deadline_text(Kind::kMaterials), false},
        {"ServersFail", 0, QStringLiteral("获取内部服务列表失败"), false},
        {"TaskFail", 1, deadline_text(Kind::kTaskCheck), false},
        {"UploadFail", 0,
         QStringLiteral("上传中断：%1 秒没有任何数据传输").arg(NetworkProvider::RequestDeadlineMs(Kind::kTransfer, kDeadlinePercent) / 1000.0),
         false},
        {"DownloadFail", 1, QStringLiteral("下载失败，请稍后重试"), false},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.answer);
        const QString name = QString::fromLatin1(e.answer);
        // Both QR requests answer QrFail.
        ASSERT_TRUE(recorder_->WaitFor(name, name == QStringLiteral("QrFail") ? 2 : 1, 30000)) << recorder_->Names().join(' ').toStdString();
        // Both QrFail answers are checked against the same text. It is compared as a prefix
        // because the answer for the QR key goes on with its list of parameters.
        for (const auto& entry : recorder_->All(name)) {
            const QString text = entry.args.value(e.text_arg).toString();
            EXPECT_TRUE(e.prefix ? text.startsWith(e.text) : text == e.text) << text.toStdString();
        }
    }
    // Nothing succeeded, and the upload and the download are over: their files are not left behind.
    for (const char* success : {"ChatSuccess", "LikeSuccess", "TagSuccess", "SubmitSuccess", "MaterialSuccess",
                                "ServersSuccess", "UploadSuccess", "DownloadSuccess", "QrResult", "QrCodeSuccess",
                                "AnonymousSuccess", "RefreshSuccess"}) {
        // Looked at after the failures have arrived, so a request that reported both a failure and
        // a success would be caught.
        EXPECT_EQ(recorder_->Count(QString::fromLatin1(success)), 0) << success;
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("result.mid"))));
}

// The body runs once per server. A limit that stopped counting when the headers were in would end
// the requests to one server and leave those to the other waiting, so the two together show that
// the deadline covers the whole reply.
INSTANTIATE_TEST_SUITE_P(
    Servers, NetworkDeadlineTest,
    ::testing::Values(StallServerCase{"StallsAfterItsHeaders", StallingHttpServer::Stall::kAfterHeaders},
                      StallServerCase{"NeverFinishesItsHeaders", StallingHttpServer::Stall::kInHeaders}),
    [](const ::testing::TestParamInfo<StallServerCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Open-API login

TEST_F(NetworkProviderTest, QrLoginPollsUntilConfirmedAndStoresThePairBeforeTheAnswer) {
    // Notes which token the account holds at the moment each answer is delivered. Looking after
    // the loop would not show whether the token was stored before or after the answer was sent.
    QStringList tokens_on_arrival;
    QObject context;
    QObject::connect(Bus(), &ModelProvider::SnRepMaroviaQueryQRResultSuccessByNet, &context,
                     [&](QString, int) { tokens_on_arrival.append(Account()->GetMaroviaAccessToken()); });
    const QByteArray path = "/openapi/music/basic/oauth2/device/login/qrcode/get";
    // Queued answers are used up in order, one per poll: waiting, scanned, confirmed, and last an
    // envelope that refuses.
    fake_.AnswerNext(path, 200, R"({"code": 200, "data": {"status": 801, "msg": "waiting"}})");
    fake_.AnswerNext(path, 200, R"({"code": 200, "data": {"status": 802, "msg": "scanned"}})");
    fake_.AnswerNext(path, 200,
                     R"({"code": 200, "data": {"status": 803, "msg": "ok", "accessToken": {"accessToken": "qa", "refreshToken": "qr"}}})");
    fake_.AnswerNext(path, 200, kBadEnvelope);
    for (int poll = 0; poll < 4; ++poll) {
        emit Bus()->SnReqMaroviaQueryQRResultByNet(QStringLiteral("tmp-token"), QStringLiteral("uni-1"));
        // Each poll is sent after the previous one has been answered, so polls and queued answers
        // stay paired.
        ASSERT_TRUE(recorder_->WaitFor(QStringLiteral("QrResult"), poll + 1));
    }
    QList<std::pair<int, QString>> results;
    for (const auto& entry : recorder_->All(QStringLiteral("QrResult"))) {
        results.append({entry.args.value(1).toInt(), entry.args.value(0).toString()});
    }
    // The refused envelope in the fourth poll is still reported through the success signal, as
    // status 800 with an empty message.
    EXPECT_EQ(results, (QList<std::pair<int, QString>>{{801, "waiting"}, {802, "scanned"}, {803, "ok"}, {800, ""}}));
    // Empty for 801 and 802, present when 803 arrives, and left alone by the refused poll that
    // follows.
    EXPECT_EQ(tokens_on_arrival, (QStringList{"", "", "qa", "qa"}));
    EXPECT_EQ(Account()->GetMaroviaRefreshToken(), QStringLiteral("qr"));

    const auto form = FakeRestService::FormOf(fake_.Server().RequestsOf(path).value(0));
    EXPECT_EQ(form.value(QStringLiteral("accessToken")), QStringLiteral("tmp-token"));
    EXPECT_EQ(form.value(QStringLiteral("appId")), QString::fromLatin1(kAppId));
    EXPECT_EQ(form.value(QStringLiteral("signType")), QStringLiteral("RSA_SHA256"));
    // bizContent is a JSON document inside one form field, so it is decoded twice: first as part
    // of the form, then as JSON.
    const QJsonObject biz = QJsonDocument::fromJson(form.value(QStringLiteral("bizContent")).toUtf8()).object();
    EXPECT_EQ(biz.value(QStringLiteral("key")).toString(), QStringLiteral("uni-1"));
    EXPECT_EQ(biz.value(QStringLiteral("clientId")).toString(), QString::fromLatin1(kAppId));
    EXPECT_TRUE(fake_.SignatureFaults().isEmpty()) << fake_.SignatureFaults().join('\n').toStdString();
    // Four polls, four valid signatures: each request is signed for itself.
    EXPECT_EQ(fake_.VerifiedSignatures(), 4);
}

// A failed poll was only written to the log: the dialog showed nothing while the scan's state
// could not be read. It is answered now, and the dialog says so.
TEST_F(NetworkProviderTest, AFailedQrPollWarnsAndIsAnswered) {
    fake_.Answer("/openapi/music/basic/oauth2/device/login/qrcode/get", 502);
    zerlin::testing::QtLogCapture log;
    emit Bus()->SnReqMaroviaQueryQRResultByNet(QStringLiteral("tmp-token"), QStringLiteral("uni-1"));
    ASSERT_TRUE(recorder_->WaitFor(QStringLiteral("QrPollFail")));
    // The log line is written on the provider's thread and may come later than the answer on the
    // bus, so it is waited for separately.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !log.Matching(QStringLiteral("获取二维码结果失败：")).isEmpty(); },
                                kAnswerCapMs));
    const QString warning = log.Matching(QStringLiteral("获取二维码结果失败：")).first();
    EXPECT_TRUE(warning.contains(QStringLiteral("LOG_CAT_NETWORK")));
    Settle();
    EXPECT_EQ(recorder_->Names(), QStringList{QStringLiteral("QrPollFail")});
    EXPECT_FALSE(recorder_->First(QStringLiteral("QrPollFail")).value(0).toString().isEmpty());
}

TEST_F(NetworkProviderTest, OpenApiPostsCarryTheirSignedFieldsAndFailureTextsHideTokenAndSign) {
    Account()->SetMaroviaToken(QStringLiteral("macc-secret"), QStringLiteral("mref-secret"));
    fake_.Answer("/openapi/music/basic/oauth2/login/anonymous", 200, R"({"code": 200, "data": {"accessToken": "tmp-1"}})");
    fake_.Answer("/openapi/music/basic/user/oauth2/qrcodekey/get/v2", 404);
    emit Bus()->SnReqMaroviaLoginAnonymousByNet();
    emit Bus()->SnReqMaroviaGetQRCodeByNet(QStringLiteral("tmp-secret"));
    ASSERT_TRUE(recorder_->WaitFor(QStringLiteral("AnonymousSuccess")));
    ASSERT_TRUE(recorder_->WaitFor(QStringLiteral("QrFail")));

    const auto anonymous = FakeRestService::FormOf(
        fake_.Server().RequestsOf("/openapi/music/basic/oauth2/login/anonymous").value(0));
    // The anonymous login sends the platform token the account holds, while the QR-key request
    // below sends the token passed to it by its caller.
    EXPECT_EQ(anonymous.value(QStringLiteral("accessToken")), QStringLiteral("macc-secret"));
    EXPECT_EQ(QJsonDocument::fromJson(anonymous.value(QStringLiteral("bizContent")).toUtf8()).object().keys(),
              QStringList{"clientId"});
    const auto qr = FakeRestService::FormOf(
        fake_.Server().RequestsOf("/openapi/music/basic/user/oauth2/qrcodekey/get/v2").value(0));
    EXPECT_EQ(qr.value(QStringLiteral("accessToken")), QStringLiteral("tmp-secret"));
    const QJsonObject biz = QJsonDocument::fromJson(qr.value(QStringLiteral("bizContent")).toUtf8()).object();
    // Comparing JSON values checks the type as well: "type" has to be a number and "expiredKey" a
    // text.
    EXPECT_EQ(biz.value(QStringLiteral("type")), QJsonValue(2));
    EXPECT_EQ(biz.value(QStringLiteral("expiredKey")), QJsonValue(QStringLiteral("300")));
    for (const RecordedHttpRequest& request : fake_.Server().Requests()) {
        // The open API gets its token in the form body, so no bearer header may go along.
        EXPECT_FALSE(request.HasHeader("authorization")) << request.path.toStdString();
    }
    EXPECT_TRUE(fake_.SignatureFaults().isEmpty()) << fake_.SignatureFaults().join('\n').toStdString();
    EXPECT_EQ(fake_.VerifiedSignatures(), 2);

    const QString text = recorder_->First(QStringLiteral("QrFail")).value(0).toString();
    // Cut at the parameter list, so the checks below do not trip over the client's error text in
    // front of it.
    const QString listing = text.mid(text.indexOf(QStringLiteral(" params: ")));
    EXPECT_TRUE(listing.contains(QStringLiteral("appId: ") + QString::fromLatin1(kAppId))) << text.toStdString();
    EXPECT_TRUE(listing.contains(QStringLiteral("signType: RSA_SHA256")));
    // Neither the names nor the values may be listed. The sign is looked for by its label and by
    // the first 16 characters of the value that was really sent, so a shortened or relabelled copy
    // would be found as well.
    EXPECT_FALSE(listing.contains(QStringLiteral("accessToken")));
    EXPECT_FALSE(listing.contains(QStringLiteral("tmp-secret")));
    EXPECT_FALSE(listing.contains(QStringLiteral("sign: ")));
    EXPECT_FALSE(listing.contains(qr.value(QStringLiteral("sign")).left(16)));
}

// ---------------------------------------------------------------------------------------------
// Chat headers and the feedback address

TEST_F(NetworkProviderTest, ChatCarriesTheCommonHeadersAndFeedbackNone) {
    GiveTokens(true);
    fake_.Answer("/chatter/chat", 200, R"({"message": "hello", "metadata": {"VtId": "v1"}})");
    fake_.Answer(FakeRestService::kFeedbackPath, 200, R"({"Status": "OK"})");
    emit Bus()->SnReqChatGetReplyByNet(QString(), zerlin::ChatRequestInfo(QStringLiteral("c1"), QStringLiteral("唱")));
    ASSERT_TRUE(recorder_->WaitFor(QStringLiteral("ChatSuccess")));
    // The reply travels as a shared pointer. The same object is handed to the like request below,
    // and its answer must return that very object, not an equal one.
    const auto reply = recorder_->First(QStringLiteral("ChatSuccess")).value(0).value<std::shared_ptr<zerlin::ChatInfo>>();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->content(), QStringLiteral("hello"));

    const RecordedHttpRequest chat = fake_.Server().RequestsOf("/chatter/chat").value(0);
    EXPECT_EQ(chat.Header("SubPartnerId"), QByteArray("Chat"));
    // The bearer is the own-service refresh token, not the access token.
    EXPECT_EQ(chat.Header("authorization"), QByteArray("Bearer own-ref"));
    EXPECT_EQ(chat.Header("PartnerId"), QByteArray("766"));
    EXPECT_EQ(chat.Header("TraceId"), NetworkProvider::TraceId().toUtf8());
    EXPECT_TRUE(chat.Header("Content-Type").startsWith("application/json"));
    const QJsonObject body = QJsonDocument::fromJson(chat.body).object();
    EXPECT_EQ(body.value(QStringLiteral("chatter")).toString(), QStringLiteral("c1"));
    EXPECT_EQ(body.value(QStringLiteral("text")).toString(), QStringLiteral("唱"));

    emit Bus()->SnReqChatLikeByNet(reply, false);
    ASSERT_TRUE(recorder_->WaitFor(QStringLiteral("LikeSuccess")));
    EXPECT_EQ(recorder_->First(QStringLiteral("LikeSuccess")).value(0).value<std::shared_ptr<zerlin::ChatInfo>>(), reply);
    // The false in the request means a dislike: one flag is set and the other is not.
    EXPECT_FALSE(reply->is_liked());
    EXPECT_TRUE(reply->is_disliked());
    const RecordedHttpRequest feedback = fake_.Server().RequestsOf(FakeRestService::kFeedbackPath).value(0);
    // The common headers are for the own service; the feedback address must get none of the four,
    // even with a logged-in account.
    for (const char* header : {"authorization", "TraceId", "PartnerId", "SubPartnerId"}) {
        EXPECT_FALSE(feedback.HasHeader(header)) << header;
    }
    const QJsonObject sent = QJsonDocument::fromJson(feedback.body).object();
    EXPECT_EQ(sent.value(QStringLiteral("Messages")).toArray().at(0).toObject().value(QStringLiteral("Feedback")).toString(),
              QStringLiteral("不喜欢"));
}

// ---------------------------------------------------------------------------------------------
// Audio tasks and uploads

struct TaskStatusCase {
    const char* name;
    // Decides what a missing status leads to: StartUpload on the first check, NeedCheck on a later
    // one.
    bool first_check;
    HttpScript script;
    // The labels expected, in order. In the rows with several replies it is the same label
    // repeated, and the wait in the loop relies on that.
    QStringList replies;
};

TEST_F(NetworkProviderTest, TaskStatusAnswersFollowTheStatusValue) {
    const QByteArray done =
        R"({"status": 200, "message": {"file_url": "https://r/f.mid", "accompany_url": "https://r/a.wav", "vocals_url": "https://r/v.wav"}})";
    // The JSON type of the status counts: the text "200" is treated like no status. 202 means
    // still running. 200 needs usable addresses: a lone accompaniment or lone vocals fail, while
    // file_url together with accompany_url gives two results. Another status, or an HTTP error, is
    // a failure even on the first check.
    const QList<TaskStatusCase> cases = {
        {"no status, first check", true, Script(200, "{}"), {"StartUpload"}},
        {"no status, later check", false, Script(200, "{}"), {"NeedCheck"}},
        {"not JSON, first check", true, Script(200, "busy"), {"StartUpload"}},
        {"status as text", true, Script(200, R"({"status": "200"})"), {"StartUpload"}},
        {"running", true, Script(200, R"({"status": 202})"), {"NeedCheck"}},
        {"done", false, Script(200, done), {"TaskResult", "TaskResult", "TaskResult"}},
        {"done without addresses", false, Script(200, R"({"status": 200, "message": {}})"), {"TaskFail"}},
        {"separation without vocals", false, Script(200, R"({"status": 200, "message": {"accompany_url": "https://r/a.wav"}})"), {"TaskFail"}},
        {"separation without accompaniment", false, Script(200, R"({"status": 200, "message": {"vocals_url": "https://r/v.wav"}})"), {"TaskFail"}},
        {"separation, vocals as file_url", false, Script(200, R"({"status": 200, "message": {"file_url": "https://r/v.wav", "accompany_url": "https://r/a.wav"}})"), {"TaskResult", "TaskResult"}},
        {"unknown status", false, Script(200, R"({"status": 500})"), {"TaskFail"}},
        {"HTTP 404", true, Script(404), {"TaskFail"}},
    };
    // The server's count runs on over the rows, so the expected number grows with it. Waiting for
    // it makes sure that this row's request has arrived.
    int sent = 0;
    for (const TaskStatusCase& c : cases) {
        SCOPED_TRACE(c.name);
        recorder_->Clear();
        fake_.Server().SetScript("/utils/", c.script);
        emit Bus()->SnReqCheckTaskStatus(QStringLiteral("md5-1"), c.first_check, QStringLiteral("wavsplit"),
                                         QStringLiteral("wav"));
        ASSERT_TRUE(WaitForRequests("/utils/", ++sent));
        if (!c.replies.isEmpty()) {
            ASSERT_TRUE(recorder_->WaitFor(c.replies.first(), int(c.replies.size())));
        }
        Settle(100);
        EXPECT_EQ(recorder_->Names(), c.replies);
        for (const auto& entry : recorder_->Entries()) {
            // The file hash is the first argument of each of these replies, so a requester with
            // several tasks can match them.
            EXPECT_EQ(entry.args.value(0).toString(), QStringLiteral("md5-1"));
        }
    }
    // Only the last case is left in the recorder: an HTTP error carries the client's text.
    const auto results = recorder_->All(QStringLiteral("TaskFail"));
    ASSERT_EQ(results.size(), 1);
    // "server replied" is part of Qt's own message for an HTTP error, so this shows that the
    // client's text is passed on.
    EXPECT_TRUE(results.first().args.value(1).toString().contains(QStringLiteral("server replied")));

    const RecordedHttpRequest request = fake_.Server().RequestsOf("/utils/").value(0);
    EXPECT_EQ(request.query, QByteArray("task=wavsplit&file_hash=md5-1&file_format=wav"));
    EXPECT_TRUE(request.HasHeader("authorization"));
}

TEST_F(NetworkProviderTest, FinishedTaskAnnouncesItsResultsInOrder) {
    // The addresses are listed in another order than the one expected below, so an order taken
    // from the JSON would fail.
    fake_.Answer("/utils/", 200,
                 R"({"status": 200, "message": {"vocals_url": "https://r/v.wav", "accompany_url": "https://r/a.wav", "file_url": "https://r/f.mid"}})");
    emit Bus()->SnReqCheckTaskStatus(QStringLiteral("h"), false, QStringLiteral("wavsplit"), QStringLiteral("mp3"));
    ASSERT_TRUE(recorder_->WaitFor(QStringLiteral("TaskResult"), 3));
    QList<std::pair<QString, bool>> results;
    for (const auto& entry : recorder_->All(QStringLiteral("TaskResult"))) {
        results.append({entry.args.value(1).toString(), entry.args.value(2).toBool()});
    }
    // Announced as file, accompaniment, vocals. The flag is true for the accompaniment alone,
    // which is how a receiver tells it from the other two.
    EXPECT_EQ(results, (QList<std::pair<QString, bool>>{
                           {"https://r/f.mid", false}, {"https://r/a.wav", true}, {"https://r/v.wav", false}}));
}

TEST_F(NetworkProviderTest, UploadsSendTheirFormAndProgress) {
    GiveTokens(true);
    QTemporaryDir dir;
    const QString dump = WriteFile(dir, "crash.dmp", QByteArray(64 * 1024, 'd'));
    ASSERT_FALSE(dump.isEmpty());
    fake_.Answer("/diag/upload", 200, "stored");
    fake_.Answer("/utils/", 200, "queued");
    // The same file is uploaded as a dump, with its path as the id, and then as an audio task with
    // a hash as the id, so the two forms can be compared.
    emit Bus()->SnReqUploadFileByNet(fake_.BaseUrl() + QStringLiteral("/diag/upload"), dump,
                                     NetworkProvider::UPLOAD_DUMP, dump);
    emit Bus()->SnReqUploadFileByNet(fake_.BaseUrl() + QStringLiteral("/utils/"), dump, NetworkProvider::UPLOAD_WAV2MIDI,
                                     QStringLiteral("md5-2"));
    ASSERT_TRUE(recorder_->WaitFor(QStringLiteral("UploadSuccess"), 2));
    // Keyed by id, because the two uploads may finish in either order.
    QMap<QString, QString> replies;
    for (const auto& entry : recorder_->All(QStringLiteral("UploadSuccess"))) {
        replies.insert(entry.args.value(1).toString(), entry.args.value(0).toString());
    }
    EXPECT_EQ(replies, (QMap<QString, QString>{{dump, "stored"}, {"md5-2", "queued"}}));
    const auto progress = recorder_->All(QStringLiteral("UploadProgress"));
    ASSERT_FALSE(progress.isEmpty());
    // The first argument is the number of bytes sent and the third the id. One report above zero
    // for the dump is enough; how many come depends on timing.
    EXPECT_TRUE(std::any_of(progress.cbegin(), progress.cend(), [&](const auto& e) {
        return e.args.value(2).toString() == dump && e.args.value(0).toLongLong() > 0;
    }));

    const RecordedHttpRequest crash = fake_.Server().RequestsOf("/diag/upload").value(0);
    // The kind decides the form. A dump adds debug=true to the address and sends its file as
    // "dump"; an audio task leaves the address alone, sends the file as "file" and adds a "task"
    // field naming the job.
    EXPECT_EQ(crash.query, QByteArray("debug=true"));
    EXPECT_TRUE(crash.body.contains("name=\"dump\";filename=\"crash.dmp\""));
    EXPECT_FALSE(crash.body.contains("name=\"task\""));
    EXPECT_EQ(crash.Header("authorization"), QByteArray("Bearer own-ref"));
    const RecordedHttpRequest task = fake_.Server().RequestsOf("/utils/").value(0);
    EXPECT_TRUE(task.query.isEmpty());
    EXPECT_TRUE(task.body.contains("name=\"file\";filename=\"crash.dmp\""));
    EXPECT_TRUE(task.body.contains("name=\"task\""));
    EXPECT_TRUE(task.body.contains("wav2midi"));
}

TEST_F(NetworkProviderTest, TooManyTasksIsACountLimitOnlyForAudioTasks) {
    QTemporaryDir dir;
    const QString path = WriteFile(dir, "a.wav", "RIFF");
    ASSERT_FALSE(path.isEmpty());
    fake_.Answer("/up", 429);
    // The same 429 has two meanings: for the two audio kinds the task limit is reached, for a dump
    // it is an ordinary failure.
    const std::pair<NetworkProvider::UPLOAD_TYPE, const char*> cases[] = {
        {NetworkProvider::UPLOAD_DUMP, "UploadFail"},
        {NetworkProvider::UPLOAD_WAV2MIDI, "CountLimit"},
        {NetworkProvider::UPLOAD_WAVSPLIT, "CountLimit"},
    };
    for (const auto& [type, reply] : cases) {
        SCOPED_TRACE(int(type));
        recorder_->Clear();
        emit Bus()->SnReqUploadFileByNet(fake_.BaseUrl() + QStringLiteral("/up"), path, type, QStringLiteral("id"));
        ASSERT_TRUE(recorder_->WaitFor(QString::fromLatin1(reply)));
        Settle(50);
        QStringList names = recorder_->Names();
        // Progress may or may not be reported before the refusal comes, so it is taken out before
        // the comparison.
        names.removeAll(QStringLiteral("UploadProgress"));
        EXPECT_EQ(names, QStringList{QString::fromLatin1(reply)});
        // The id is the last argument of both signals, so this holds whatever comes before it.
        EXPECT_EQ(recorder_->First(QString::fromLatin1(reply)).last().toString(), QStringLiteral("id"));
    }
}

TEST_F(NetworkProviderTest, BearerGoesOnlyToTheOwnService) {
    GiveTokens(true);
    // A second server on the same host but another port, with scripts for a task check and an
    // upload.
    zerlin::ScriptedHttpServer foreign;
    ASSERT_TRUE(foreign.Listen());
    foreign.SetScript("/utils/", Script(200, R"({"status": 202})"));
    foreign.SetScript("/drop", Script(200, "ok"));
    QTemporaryDir dir;
    const QString path = WriteFile(dir, "a.wav", "RIFF");
    ASSERT_FALSE(path.isEmpty());

    // The two requests reach the other server by different ways: the task check through this
    // override, the upload through the address given in the request itself.
    zerlin::LogCenter::GetInstance()->SetTaskServiceAddress(foreign.BaseUrl() + QStringLiteral("/utils/"));
    emit Bus()->SnReqCheckTaskStatus(QStringLiteral("h"), true, QStringLiteral("wav2midi"), QStringLiteral("wav"));
    emit Bus()->SnReqUploadFileByNet(foreign.BaseUrl() + QStringLiteral("/drop"), path, NetworkProvider::UPLOAD_WAV2MIDI,
                                     QStringLiteral("h"));
    ASSERT_TRUE(recorder_->WaitFor(QStringLiteral("NeedCheck")));
    ASSERT_TRUE(recorder_->WaitFor(QStringLiteral("UploadSuccess")));
    ASSERT_EQ(foreign.Requests().size(), 2);
    for (const auto& request : foreign.Requests()) {
        EXPECT_FALSE(request.HasHeader("authorization")) << request.path.toStdString();
        EXPECT_FALSE(request.HasHeader("TraceId")) << request.path.toStdString();
    }
    // The same host on another port is another service.
    EXPECT_EQ(foreign.BaseUrl().section(':', 0, 1), fake_.BaseUrl().section(':', 0, 1));
}

TEST_F(NetworkProviderTest, AnEmptyTaskServiceOverrideBringsBackTheDefaultAddress) {
    zerlin::ScriptedHttpServer foreign;
    ASSERT_TRUE(foreign.Listen());
    foreign.SetScript("/utils/", Script(200, R"({"status": 202})"));
    fake_.Server().SetScript("/utils/", Script(200, R"({"status": 202})"));

    zerlin::LogCenter::GetInstance()->SetTaskServiceUrl(foreign.BaseUrl() + QStringLiteral("/utils/"));
    emit Bus()->SnReqCheckTaskStatus(QStringLiteral("h"), false, QStringLiteral("wav2midi"), QStringLiteral("wav"));
    // Waits for the request to arrive, not for its answer, because the question is which server
    // was asked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return foreign.Requests().size() == 1; }, kAnswerCapMs));
    EXPECT_EQ(fake_.Server().RequestCount("/utils/"), 0);

    // An empty address removes the override, so the next check must go to the own service's
    // address again.
    zerlin::LogCenter::GetInstance()->SetTaskServiceUrl(QString());
    emit Bus()->SnReqCheckTaskStatus(QStringLiteral("h"), false, QStringLiteral("wav2midi"), QStringLiteral("wav"));
    ASSERT_TRUE(WaitForRequests("/utils/", 1));
    // Back at the own service the header is sent again, although this test logs nobody in.
    EXPECT_TRUE(fake_.Server().RequestsOf("/utils/").value(0).HasHeader("authorization"));
    // Still the one request from before the override was removed.
    EXPECT_EQ(foreign.Requests().size(), 1);
}

// ---------------------------------------------------------------------------------------------
// Downloads

TEST_F(NetworkProviderTest, DownloadStartsBeforeItsProgressAndWritesTheFile) {
    QByteArray image(256 * 1024, '\0');
    // 31 is odd, so the pattern runs through all 256 byte values before it repeats, zero bytes
    // included. Lost or doubled data changes the content or the length.
    for (int i = 0; i < image.size(); ++i) {
        image[i] = char(i * 31);
    }
    // A chunked reply does not announce its total length, so the download has to work without
    // knowing it.
    HttpScript chunked = Script(200, image);
    chunked.chunked = true;
    HttpScript slow = Script(200, image.left(40 * 1024));
    // 40 KB in pieces of 8 KB makes five pieces with pauses of 30 ms between them, long enough for
    // the other download to run alongside.
    slow.chunk_size = 8 * 1024;
    slow.chunk_interval_ms = 30;
    fake_.Server().SetScript("/img/chunked.png", chunked);
    fake_.Server().SetScript("/img/slow.png", slow);
    QTemporaryDir dir;
    const QString url_a = fake_.BaseUrl() + QStringLiteral("/img/chunked.png");
    const QString url_b = fake_.BaseUrl() + QStringLiteral("/img/slow.png");
    // The slow one is started first, so the two overlap and their reports can mix.
    emit Bus()->SnReqDownloadFileByNet(url_b, dir.filePath(QStringLiteral("b.png")),
                                       NetworkProvider::DOWNLOAD_SINGER_TRACK_BG, QStringLiteral("s2"));
    emit Bus()->SnReqDownloadFileByNet(url_a, dir.filePath(QStringLiteral("a.png")),
                                       NetworkProvider::DOWNLOAD_SINGER_AVATAR, QStringLiteral("s1"));
    ASSERT_TRUE(recorder_->WaitFor(QStringLiteral("DownloadSuccess"), 2));
    Settle(50);

    for (const auto& [url, id, bytes] : {std::tuple{url_a, QStringLiteral("s1"), image},
                                         std::tuple{url_b, QStringLiteral("s2"), image.left(40 * 1024)}}) {
        SCOPED_TRACE(id.toStdString());
        // Reports of both downloads are interleaved in the recorder; the address, first argument
        // of these signals, picks out those of one download.
        QStringList order;
        for (const auto& entry : recorder_->Entries()) {
            if (entry.args.value(0).toString() == url) {
                order.append(entry.name);
            }
        }
        ASSERT_GE(order.size(), 3);
        EXPECT_EQ(order.first(), QStringLiteral("DownloadStart"));
        // Success must come last: a progress report after it would reach a receiver that has
        // already finished.
        EXPECT_EQ(order.last(), QStringLiteral("DownloadSuccess"));
        EXPECT_EQ(order.count(QStringLiteral("DownloadStart")), 1);
        EXPECT_GE(order.count(QStringLiteral("DownloadProgress")), 1);
        EXPECT_EQ(order.count(QStringLiteral("DownloadSuccess")), 1);
    }
    const auto success = recorder_->All(QStringLiteral("DownloadSuccess"));
    for (const auto& entry : success) {
        QFile written(entry.args.value(1).toString());
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        const QByteArray expected = entry.args.value(3).toString() == QStringLiteral("s1") ? image : image.left(40 * 1024);
        EXPECT_EQ(written.readAll(), expected);
    }
    const auto start = recorder_->All(QStringLiteral("DownloadStart"));
    ASSERT_EQ(start.size(), 2);
    // Checked for null only and not followed: the response belongs to the provider's side and may
    // be gone by the time the test looks.
    EXPECT_NE(start.at(0).args.value(3).value<Ovinet::HttpResponse*>(), nullptr);
    for (const auto& request : fake_.Server().Requests()) {
        // A download gets no bearer, even when its address is on the own service.
        EXPECT_FALSE(request.HasHeader("authorization"));
    }
}

TEST_F(NetworkProviderTest, EveryDownloadFailureIsOneFailWithTheFixedText) {
    QTemporaryDir dir;
    fake_.Answer("/img/ok.png", 200, "png");
    fake_.Answer("/img/gone.png", 404);
    fake_.Answer("/img/denied.png", 403);
    // Four failures from different places: two HTTP errors, a target folder that does not exist,
    // so the reply is good but cannot be written, and a port on which nobody listens.
    const struct {
        const char* name;
        QString url;
        QString save_path;
    } cases[] = {
        {"404", fake_.BaseUrl() + "/img/gone.png", dir.filePath("gone.png")},
        {"403", fake_.BaseUrl() + "/img/denied.png", dir.filePath("denied.png")},
        {"unwritable file", fake_.BaseUrl() + "/img/ok.png", dir.filePath("missing-folder/ok.png")},
        {"nobody listening", QStringLiteral("http://127.0.0.1:1/img.png"), dir.filePath("none.png")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder_->Clear();
        emit Bus()->SnReqDownloadFileByNet(c.url, c.save_path, NetworkProvider::DOWNLOAD_MATERIAL_AUDIO,
                                           QStringLiteral("m1"));
        ASSERT_TRUE(recorder_->WaitFor(QStringLiteral("DownloadFail")));
        // A failure noticed in two places, for instance by the file and by the connection, could
        // be answered twice; the pause lets a second answer show.
        Settle(300);
        EXPECT_EQ(recorder_->Count(QStringLiteral("DownloadFail")), 1);
        EXPECT_EQ(recorder_->Count(QStringLiteral("DownloadSuccess")), 0);
        const QVariantList fail = recorder_->First(QStringLiteral("DownloadFail"));
        EXPECT_EQ(fail.value(0).toString(), c.url);
        EXPECT_EQ(fail.value(1).toString(), QStringLiteral("下载失败，请稍后重试"));
        // The download type comes back as its own enum, and with the id after it a receiver can
        // match the failure to what it asked for.
        EXPECT_EQ(fail.value(2).value<NetworkProvider::DOWNLOAD_TYPE>(), NetworkProvider::DOWNLOAD_MATERIAL_AUDIO);
        EXPECT_EQ(fail.value(3).toString(), QStringLiteral("m1"));
    }
}

TEST_F(NetworkProviderTest, ADownloadReplacesItsTargetOnlyAfterACompleteSuccess) {
    QTemporaryDir dir;
    const QString target = WriteFile(dir, "avatar.png", "the user's earlier file");
    ASSERT_FALSE(target.isEmpty());
    // The 404 has a body, so a download that wrote what it received straight to the target would
    // overwrite the file.
    fake_.Answer("/img/gone.png", 404, "<html>not found</html>");
    fake_.Answer("/img/new.png", 200, "new picture");

    emit Bus()->SnReqDownloadFileByNet(fake_.BaseUrl() + "/img/gone.png", target, NetworkProvider::DOWNLOAD_USER_AVATAR,
                                       QStringLiteral("u"));
    ASSERT_TRUE(recorder_->WaitFor(QStringLiteral("DownloadFail")));
    QFile kept(target);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("the user's earlier file"));
    // Closed so that the same object can open the path again after the second download; a file
    // object that is already open refuses to.
    kept.close();

    emit Bus()->SnReqDownloadFileByNet(fake_.BaseUrl() + "/img/new.png", target, NetworkProvider::DOWNLOAD_USER_AVATAR,
                                       QStringLiteral("u"));
    ASSERT_TRUE(recorder_->WaitFor(QStringLiteral("DownloadSuccess")));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("new picture"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"avatar.png"}) << "no temporary file is left";
}

// A missing file is noticed before anything goes out: one failure with the caller's id, no
// progress report, and no request at the server.
TEST_F(NetworkProviderTest, UploadingAMissingFileFailsWithNothingSent) {
    QTemporaryDir dir;
    fake_.Answer("/up", 200, "stored");
    emit Bus()->SnReqUploadFileByNet(fake_.BaseUrl() + QStringLiteral("/up"), dir.filePath(QStringLiteral("gone.wav")),
                                     NetworkProvider::UPLOAD_WAVSPLIT, QStringLiteral("h1"));
    ASSERT_TRUE(recorder_->WaitFor(QStringLiteral("UploadFail")));
    Settle();
    EXPECT_EQ(recorder_->Names(), QStringList{"UploadFail"});
    EXPECT_EQ(recorder_->First(QStringLiteral("UploadFail")).value(1).toString(), QStringLiteral("h1"));
    EXPECT_EQ(fake_.Server().Requests().size(), 0);
}

// Used to write the flags on the network thread while the chat rows read them.
TEST_F(NetworkProviderTest, ALikeIsRecordedOnTheGuiThreadBeforeItsAnswer) {
    fake_.Answer(FakeRestService::kFeedbackPath, 200, R"({"Status": "OK"})");
    const auto message = std::make_shared<zerlin::ChatInfo>();
    QObject context;
    QList<std::pair<bool, bool>> seen;
    bool on_gui_thread = false;
    // Connected directly, so the lambda runs on whichever thread emits the answer. A queued
    // connection would report the GUI thread in any case and prove nothing.
    QObject::connect(
        Bus(), &ModelProvider::SnRepChatLikeReplySuccessByNet, &context,
        [&](std::shared_ptr<zerlin::ChatInfo> answered) {
            on_gui_thread = QThread::currentThread() == QCoreApplication::instance()->thread();
            seen.append({answered->is_liked(), answered->is_disliked()});
        },
        Qt::DirectConnection);
    emit Bus()->SnReqChatLikeByNet(message, true);
    // The rows keep reading the flags meanwhile.
    int reads = 0;
    // The predicate runs again between rounds of event handling and counts the rounds that see the
    // flag set. If flag and answer belong to the same event, the first round that sees the flag
    // also sees the answer and ends the wait, so the count is at most 1.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        reads += message->is_liked() ? 1 : 0;
        return !seen.isEmpty();
    }, kAnswerCapMs));
    EXPECT_TRUE(on_gui_thread);
    EXPECT_EQ(seen, (QList<std::pair<bool, bool>>{{true, false}}));
    EXPECT_LE(reads, 1) << "set only right before the answer";
}

// ---------------------------------------------------------------------------------------------
// What comes back from outside

// The open-API posts carry their token in the form body, which Qt re-posted to the target of a
// 307 or 308; the platform's tokens also travel in URL paths.
struct RedirectCase {
    const char* name;
    int status;
    // Serves both servers: the first redirects it, and the second would answer the same path with
    // 200.
    const char* path;
    std::function<void()> request;
    const char* failure;  // the answer that ends the request
};

// Adds nothing but the parameter; settings, fake and recorder are those of the base.
class NetworkProviderRedirectTest : public NetworkProviderTest, public ::testing::WithParamInterface<RedirectCase> {};

TEST_P(NetworkProviderRedirectTest, OurServiceRedirectingElsewhereHandsOverNothing) {
    GiveTokens(true);
    zerlin::ScriptedHttpServer other;
    ASSERT_TRUE(other.Listen());
    HttpScript away = Script(GetParam().status);
    // The target keeps the path and changes the port, which is enough to make it another origin.
    away.headers.append({"Location", (other.BaseUrl() + QLatin1String(GetParam().path)).toUtf8()});
    fake_.Server().SetScript(GetParam().path, away);
    // The other server is ready to answer, so a redirect that was followed would leave a request
    // in its list instead of failing unseen.
    other.SetScript(GetParam().path, Script(200, "{}"));

    GetParam().request();
    ASSERT_TRUE(recorder_->WaitFor(QLatin1String(GetParam().failure)));
    Settle();
    EXPECT_EQ(fake_.Server().RequestCount(GetParam().path), 1);
    EXPECT_EQ(other.Requests().size(), 0) << "another port is another origin";
}

// The names say where the token travels: in a header, in the form body or in the path. 307 and 308
// matter for the body because they ask for the same method and body to be sent again. The login
// rows use (true, true), which goes to the login without a refresh first.
INSTANTIATE_TEST_SUITE_P(
    Credentials, NetworkProviderRedirectTest,
    ::testing::ValuesIn(std::vector<RedirectCase>{
        {"HeaderTokenOn302", 302, "/version/update", [] { emit Bus()->SnReqCheckUpdateVersionByNet(); }, "UpdateFail"},
        {"HeaderTokenOn307", 307, "/version/update", [] { emit Bus()->SnReqCheckUpdateVersionByNet(); }, "UpdateFail"},
        {"BodyTokenOn307", 307, "/openapi/music/basic/user/oauth2/qrcodekey/get/v2",
         [] { emit Bus()->SnReqMaroviaGetQRCodeByNet(QStringLiteral("macc-secret")); }, "QrFail"},
        {"BodyTokenOn308", 308, "/openapi/music/basic/oauth2/login/anonymous",
         [] { emit Bus()->SnReqMaroviaLoginAnonymousByNet(); }, "QrFail"},
        {"UrlTokenOn307", 307, "/union/login/macc-secret",
         [] { emit Bus()->SnReqRefreshUserInfoWithMaroviaTokenByNet(true, true); }, "RefreshFail"},
        {"UrlTokenOn308", 308, "/union/login/macc-secret",
         [] { emit Bus()->SnReqRefreshUserInfoWithMaroviaTokenByNet(true, true); }, "RefreshFail"},
    }),
    [](const ::testing::TestParamInfo<RedirectCase>& info) { return std::string(info.param.name); });

TEST_F(NetworkProviderTest, APlatformTokenIsOneEscapedSegmentOfItsPath) {
    Account()->SetMaroviaToken(QStringLiteral("acc"), QStringLiteral("r/s"));
    // The slash of "r/s" has to arrive as %2F. Left as it is, it would split the token into two
    // path segments and this script would not match.
    fake_.Answer("/union/refresh/r%2Fs", 200, R"({"data": {"accessToken": "x/y", "refreshToken": "r2"}})");
    fake_.Answer("/union/login/x%2Fy", 200, kLoginReply);
    emit Bus()->SnReqRefreshUserInfoWithMaroviaTokenByNet(true, false);
    ASSERT_TRUE(recorder_->WaitFor(QStringLiteral("RefreshSuccess")));
    QList<QByteArray> paths;
    for (const RecordedHttpRequest& request : fake_.Server().Requests()) {
        paths.append(request.path);
    }
    EXPECT_EQ(paths, (QList<QByteArray>{"/union/refresh/r%2Fs", "/union/login/x%2Fy"}));

    // A token with a query or fragment mark still names one path, not a query.
    Account()->SetMaroviaToken(QStringLiteral("a/b?c#d %"), QStringLiteral("r2"));
    // Traced through "a/b?c#d %": "/" becomes %2F, "?" %3F, "#" %23, the blank %20 and "%" %25. A
    // bare "?" or "#" would end the path and cut the token short.
    fake_.Answer("/union/login/a%2Fb%3Fc%23d%20%25", 200, kLoginReply);
    emit Bus()->SnReqRefreshUserInfoWithMaroviaTokenByNet(true, true);
    ASSERT_TRUE(recorder_->WaitFor(QStringLiteral("RefreshSuccess"), 2));
    // Two requests from the first login and one from the second, which skips the refresh.
    ASSERT_EQ(fake_.Server().Requests().size(), 3);
    EXPECT_EQ(fake_.Server().Requests().last().path, QByteArray("/union/login/a%2Fb%3Fc%23d%20%25"));
}

// The held sign is percent-encoded already; the form encoder escaped it a second time
// ("ab%252B…"), which no platform decoding the form once could verify.
TEST_F(NetworkProviderTest, ASignedBodyCarriesItsSignEscapedOnce) {
    // Two fields contain percent signs with different meanings. In accessToken "%2B" is plain data
    // and its "%" must be escaped; the sign is already encoded and must go out as it stands.
    const QMap<QString, QVariant> signed_set{
        {QStringLiteral("accessToken"), QStringLiteral("t+k/=%2B")},
        {QStringLiteral("appId"), QStringLiteral("app")},
        {QStringLiteral("bizContent"), QStringLiteral("{\n    \"k\": \"a b\"\n}\n")},
        {QStringLiteral("sign"), QStringLiteral("ab%2Bcd%2Fef%3D%3D")},
        {QStringLiteral("signType"), QStringLiteral("RSA_SHA256")},
        {QStringLiteral("timestamp"), qint64(1700000000000)},
    };
    fake_.Answer("/pinned", 200, "{}");
    Ovinet::HttpClient client;
    bool done = false;
    // Uses a client of its own, without the provider, so the test covers just the form fields and
    // their encoding.
    client.post(fake_.BaseUrl() + QStringLiteral("/pinned"))
        .bodyForm(BeanConvertUtils::OpenApiFormFields(signed_set))
        .onSuccess([&](QByteArray) { done = true; })
        .exec();
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, kAnswerCapMs));
    // The fields follow the sorted order of the map's keys. The token's "%2B" appears as %252B,
    // the sign's stays %2B, and a blank is written as %20, not as "+".
    EXPECT_EQ(fake_.Server().RequestsOf("/pinned").value(0).body,
              QByteArray("accessToken=t%2Bk%2F%3D%252B&appId=app"
                         "&bizContent=%7B%0A%20%20%20%20%22k%22%3A%20%22a%20b%22%0A%7D%0A"
                         "&sign=ab%2Bcd%2Fef%3D%3D&signType=RSA_SHA256&timestamp=1700000000000"));
    // Decoding the form once must give back plain Base64, with nothing left to unescape.
    EXPECT_EQ(FakeRestService::FormOf(fake_.Server().RequestsOf("/pinned").value(0)).value(QStringLiteral("sign")),
              QStringLiteral("ab+cd/ef=="));
}

TEST_F(NetworkProviderTest, FormValuesArriveExactlyAsSentAndTheirSignatureVerifies) {
    // Contains the characters that have a meaning in a form ("+", "&", "=", "%"), a blank and one
    // character outside ASCII.
    const QString key = QStringLiteral("a+b&c=d%e 中");
    const QString token = QStringLiteral("t+k/=%2B");
    const QByteArray path = "/openapi/music/basic/oauth2/device/login/qrcode/get";
    fake_.Answer(path, 200, R"({"code": 200, "data": {"status": 801, "msg": "waiting"}})");
    emit Bus()->SnReqMaroviaQueryQRResultByNet(token, key);
    ASSERT_TRUE(recorder_->WaitFor(QStringLiteral("QrResult")));

    const auto form = FakeRestService::FormOf(fake_.Server().RequestsOf(path).value(0));
    // The token contains "%2B" as plain text, so a decoding too many would turn it into "+" and
    // fail here.
    EXPECT_EQ(form.value(QStringLiteral("accessToken")), token);
    const QJsonObject biz = QJsonDocument::fromJson(form.value(QStringLiteral("bizContent")).toUtf8()).object();
    EXPECT_EQ(biz.value(QStringLiteral("key")).toString(), key);
    EXPECT_TRUE(fake_.SignatureFaults().isEmpty()) << fake_.SignatureFaults().join('\n').toStdString();
    EXPECT_EQ(fake_.VerifiedSignatures(), 1);
    // The Base64 escaped once on the wire: "+", "/" and "=" as %2B, %2F and %3D.
    const QByteArray sign = form.value(QStringLiteral("sign")).toLatin1();
    // Strict decoding gives an empty result on any character outside Base64, such as a leftover
    // percent sign. An RSA signature is as long as the key's modulus, so 256 bytes fit a 2048-bit
    // key.
    EXPECT_EQ(QByteArray::fromBase64(sign, QByteArray::AbortOnBase64DecodingErrors).size(), 256);
    EXPECT_TRUE(fake_.Server().RequestsOf(path).value(0).body.contains("sign=" + sign.toPercentEncoding() + "&"));
}

TEST_F(NetworkProviderTest, AJsonReplyOverTheCapFailsCleanly) {
    // One MiB more than the client accepts. The reply is chunked, so its size is not announced and
    // the limit can be noticed only while the data comes in.
    HttpScript flood = Script(200, QByteArray(Ovinet::HttpRequest::kDefaultReplyLimit + 1024 * 1024, ' '));
    flood.chunked = true;
    flood.chunk_size = 256 * 1024;
    fake_.Server().SetScript("/union/sounds", flood);
    emit Bus()->SnReqMaterialData(QStringLiteral("bgm"));
    ASSERT_TRUE(recorder_->WaitFor(QStringLiteral("MaterialFail"), 1, 30000));
    // Just the start is compared, which keeps the check independent of how the limit itself is
    // written. The failure comes from the client, not from the JSON parser.
    EXPECT_TRUE(recorder_->First(QStringLiteral("MaterialFail")).value(0).toString().startsWith("Reply larger than"));
    EXPECT_EQ(recorder_->Count(QStringLiteral("MaterialSuccess")), 0);
}

// ---------------------------------------------------------------------------------------------
// The run's trace id

TEST_F(NetworkProviderTest, TraceIdIsOneValuePerRun) {
    fake_.Answer("/tag/generate", 200, "{}");
    fake_.Answer("/version/update", 200, "{}");
    emit Bus()->SnReqGetAiTagInfo();
    emit Bus()->SnReqCheckUpdateVersionByNet();
    emit Bus()->SnReqMaterialData(QStringLiteral("beat"));
    // The three requests may arrive in any order; all that counts is that each carries the same
    // id.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake_.Server().Requests().size() >= 3; }, kAnswerCapMs));
    const QString first = NetworkProvider::TraceId();
    // Lower-case hexadecimal in groups of 8, 4, 4, 4 and 12 digits: the text form of a UUID
    // without braces.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"))
                    .match(first)
                    .hasMatch())
        << first.toStdString();
    for (const auto& request : fake_.Server().Requests()) {
        EXPECT_EQ(request.Header("TraceId"), first.toUtf8()) << request.path.toStdString();
    }

    // Releasing the providers and starting them again counts as a new run. The bus itself stays,
    // and so does the recorder connected to it.
    zerlin::testing::ReleaseProviders();
    // The addresses stored by SetUp() are still in the settings file on the same data root, so
    // they need not be set again; the local provider just has to be there before the network
    // provider reads them.
    Bus()->InitLocalProvider();
    StartNetworkProvider();
    emit Bus()->SnReqGetAiTagInfo();
    ASSERT_TRUE(WaitForRequests("/tag/generate", 2));
    // Index 1 is the second request to this path, the one sent after the restart.
    const QByteArray second = Header("/tag/generate", "TraceId", 1);
    EXPECT_FALSE(second.isEmpty());
    // first was copied before the release, so this compares two runs and not the current id with
    // itself.
    EXPECT_NE(second, first.toUtf8());
}

}  // namespace
