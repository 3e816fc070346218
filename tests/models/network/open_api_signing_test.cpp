// Request headers and the signed open-API parameter set, with an RSA key made for the test.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include "app/account/user_account.h"
#include "center/sensor_center.h"
#include "fakes/fake_rest_service.h"
#include "models/model_provider.h"
#include "models/models_test_env.h"
#include "models/network/bean_convert_utils.h"
#include "models/network/internal/open_api_signing.h"
#include "support/qt_log_capture.h"
#include "util/singleton.h"

namespace {

using zerlin::BeanConvertUtils;
using zerlin::ModelProvider;
using Params = QMap<QString, QVariant>;

// A 2048-bit RSA key, written in the PKCS #1 form the open API's key comes in.
using TestKey = zerlin::testing::TestRsaKey;

// GoogleTest builds a new fixture object for each test, so root_ starts afresh every time, while
// the static key_ is shared by the whole suite.
class OpenApiSigningTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { key_ = new TestKey; }
    static void TearDownTestSuite() {
        delete key_;
        key_ = nullptr;
    }

    // Repeated for each test because TearDown destroys the provider. No key file is named here,
    // and the missing-key case relies on that in its first block.
    void SetUp() override {
        bus()->InitLocalProvider();
        bus()->SetSetting(BeanConvertUtils::kOpenApiSettingsGroup, BeanConvertUtils::kOpenApiAppIdKey,
                          QStringLiteral("0123456789abcdef0123456789abcdef"));
    }
    void TearDown() override {
        // The order matters: announce the release, wait for the provider's threads, then destroy
        // the instance. Destroying it earlier could pull the object from under a thread still
        // running.
        emit bus()->SnRelease();
        bus()->WaitForProviderThreads();
        zerlin::Singleton<ModelProvider>::DestroyInstance();
    }
    static ModelProvider* bus() { return ModelProvider::GetInstance(); }

    // Writes the key file with `permissions` and names it in the settings.
    void UseKeyFile(QFileDevice::Permissions permissions) {
        const QString path = QDir(root_.path()).filePath(QStringLiteral("openapi.pem"));
        QFile file(path);
        // A failed ASSERT returns from this helper only. The test is marked as failed, but its
        // body carries on after the call.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(key_->Pem());
        file.close();
        // setPermissions replaces the whole set, so a second call with kOwnerOnly takes away a
        // ReadOther left on the same path by an earlier one.
        ASSERT_TRUE(file.setPermissions(permissions));
        bus()->SetSetting(BeanConvertUtils::kOpenApiSettingsGroup, BeanConvertUtils::kOpenApiKeyFileKey, path);
    }

    static TestKey* key_;
    // Constructed before SetUp and destroyed after TearDown, so it outlasts the provider that each
    // test sets up.
    zerlin::testing::ScopedDataRoot root_;
};

TestKey* OpenApiSigningTest::key_ = nullptr;

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

TEST_F(OpenApiSigningTest, FullParameterSetIsSignedOverItsCanonicalText) {
    UseKeyFile(kOwnerOnly);
    // The value holds "&" and "=", the separators of the canonical text, so any escaping would
    // show up in the checks below.
    const QString biz = BeanConvertUtils::VariantMap2JStr({{QStringLiteral("clientId"), QStringLiteral("c&d=e")}});
    const Params params = BeanConvertUtils::GetOpenApiParams(biz, QStringLiteral("tok"));

    EXPECT_EQ(params.keys(), (QStringList{"accessToken", "appId", "bizContent", "device", "sign", "signType",
                                          "timestamp"}));
    // A signature cannot cover itself, so "sign" is dropped to rebuild the text that was signed.
    Params unsigned_params = params;
    unsigned_params.remove(QStringLiteral("sign"));
    const QString canonical = zerlin::JoinSignParams(unsigned_params);
    // Keys in order, values as they stand: the JSON's line breaks and its "&" and "=" unescaped.
    const QStringList order{"accessToken=", "&appId=", "&bizContent=", "&device=", "&signType=", "&timestamp="};
    // Starting at -1 lets the first key match at index 0. A missing key makes indexOf return -1,
    // which is never greater than at, so absent and misplaced keys both fail.
    qsizetype at = -1;
    for (const QString& key : order) {
        const qsizetype next = canonical.indexOf(key, at + 1);
        ASSERT_GT(next, at) << key.toStdString();
        at = next;
    }
    EXPECT_TRUE(canonical.contains(QStringLiteral("\"clientId\": \"c&d=e\"\n")));
    EXPECT_TRUE(canonical.endsWith(QString::number(params.value(QStringLiteral("timestamp")).toLongLong())));
    // "signType=" does not trip this check, since "sign" is followed there by "T" and not by "=".
    EXPECT_FALSE(canonical.contains(QStringLiteral("sign=")));

    const QString sign = params.value(QStringLiteral("sign")).toString();
    // These three Base64 characters have a special meaning in URLs, so they must appear
    // percent-encoded, "+" as %2B for example.
    for (const char* raw : {"+", "/", "="}) {
        EXPECT_FALSE(sign.contains(QLatin1String(raw))) << raw;
    }
    // The encodings are undone in reverse order, percent first and then Base64. The abort option
    // turns malformed Base64 into an empty array, which the size check then catches.
    const QByteArray signature = QByteArray::fromBase64(QByteArray::fromPercentEncoding(sign.toLatin1()),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    // An RSA signature is as long as the modulus: 2048 bits / 8 = 256 bytes.
    EXPECT_EQ(signature.size(), 256);
    EXPECT_TRUE(key_->Verifies(canonical.toUtf8(), signature));
    // One added byte must break verification, which shows that the check above does not accept
    // just any text.
    EXPECT_FALSE(key_->Verifies(canonical.toUtf8() + "x", signature));
}

TEST_F(OpenApiSigningTest, EmptyContentAndTokenLeaveTheirKeysOut) {
    UseKeyFile(kOwnerOnly);
    const Params params = BeanConvertUtils::GetOpenApiParams(QString(), QString());
    EXPECT_EQ(params.keys(), (QStringList{"appId", "device", "sign", "signType", "timestamp"}));
    Params unsigned_params = params;
    unsigned_params.remove(QStringLiteral("sign"));
    const QString canonical = zerlin::JoinSignParams(unsigned_params);
    // With accessToken gone, appId sorts first, and the text must not begin with a stray "&".
    EXPECT_TRUE(canonical.startsWith(QStringLiteral("appId=0123456789abcdef0123456789abcdef&")));
    EXPECT_TRUE(canonical.endsWith(params.value(QStringLiteral("timestamp")).toString()));
}

// The key is configuration, never built in: without a usable owner-only key file the signature
// is empty and one warning says why.
TEST_F(OpenApiSigningTest, MissingOrExposedKeyGivesAnEmptySignatureAndOneWarning) {
    const Params params{{QStringLiteral("appId"), QStringLiteral("x")}};
    {
        // Each block has its own capture, so the count covers a single signing call.
        zerlin::testing::QtLogCapture log;
        EXPECT_TRUE(BeanConvertUtils::GetOpenApiSign(params).isEmpty());
        EXPECT_EQ(log.Matching(QStringLiteral("LOG_CAT_NETWORK")).size(), 1);
    }
    // The key itself is valid, so the extra read bit for others is the only reason for refusal.
    UseKeyFile(kOwnerOnly | QFileDevice::ReadOther);
    {
        zerlin::testing::QtLogCapture log;
        EXPECT_TRUE(BeanConvertUtils::GetOpenApiSign(params).isEmpty());
        EXPECT_EQ(log.Matching(QStringLiteral("LOG_CAT_NETWORK")).size(), 1);
    }
    EXPECT_TRUE(zerlin::RsaSha256Sign("not a key", "data").isEmpty());
    // The same provider must sign once the file is acceptable, so an earlier refusal must not
    // stick.
    UseKeyFile(kOwnerOnly);
    EXPECT_FALSE(BeanConvertUtils::GetOpenApiSign(params).isEmpty());
}

TEST_F(OpenApiSigningTest, HeadersCarryTheOwnRefreshTokenAsBearer) {
    // TearDown does not reset this account, so the test sets both tokens first and clears them at
    // the end.
    auto* account = zerlin::UserAccount::GetInstance();
    account->SetRefreshToken(QString());
    account->SetAccessToken(QStringLiteral("access-is-not-sent"));
    Params headers = BeanConvertUtils::GetAuthHeaders();
    // With no refresh token the header is still sent, with the space after "Bearer" kept.
    EXPECT_EQ(headers.value(QStringLiteral("authorization")).toString(), QStringLiteral("Bearer "));
    EXPECT_EQ(headers.value(QStringLiteral("application-version-code")).toString(), QStringLiteral("42"));
    EXPECT_EQ(headers.value(QStringLiteral("PartnerId")).toString(), QStringLiteral("766"));
    EXPECT_EQ(headers.size(), 7);

    account->SetRefreshToken(QStringLiteral("r1"));
    headers = BeanConvertUtils::GetAuthHeaders();
    EXPECT_EQ(headers.value(QStringLiteral("authorization")).toString(), QStringLiteral("Bearer r1"));
    account->SetRefreshToken(QString());
    account->SetAccessToken(QString());
}

TEST_F(OpenApiSigningTest, DeviceDescriptionIsIndentedJsonInKeyOrder) {
    zerlin::SensorCenter::GetInstance()->Init();
    const QString device = BeanConvertUtils::GetDeviceInfoJStr();
    const QJsonObject object = QJsonDocument::fromJson(device.toUtf8()).object();
    // QJsonObject sorts its keys, so this proves only which keys exist. The raw text checks below
    // cover layout.
    EXPECT_EQ(object.keys(), (QStringList{"appVer", "brand", "channel", "clientIp", "deviceId", "deviceType", "model",
                                          "os", "osVer"}));
    EXPECT_TRUE(device.startsWith(QStringLiteral("{\n    \"appVer\": \"1.2.4\",\n")));
    EXPECT_TRUE(device.endsWith(QStringLiteral("}\n")));
    EXPECT_EQ(object.value(QStringLiteral("model")).toString(), QStringLiteral("Windows"));
    EXPECT_EQ(object.value(QStringLiteral("os")).toString(), QStringLiteral("openapi"));
    EXPECT_EQ(object.value(QStringLiteral("deviceType")).toString(), QStringLiteral("openapi"));
    EXPECT_EQ(object.value(QStringLiteral("deviceId")).toString(), zerlin::SensorCenter::GetInstance()->GetUniqueCode());
}

struct ClientIpCase {
    const char* name;
    QList<QHostAddress> addresses;
    const char* expected;
};

TEST(ClientIp, FirstUsableIpv4AddressElseLoopback) {
    const ClientIpCase cases[] = {
        {"loopback only", {QHostAddress(QStringLiteral("127.0.0.1")), QHostAddress(QStringLiteral("::1"))}, "127.0.0.1"},
        {"nothing", {}, "127.0.0.1"},
        {"ipv6 skipped", {QHostAddress(QStringLiteral("fe80::1")), QHostAddress(QStringLiteral("10.0.0.7"))}, "10.0.0.7"},
        {"first wins",
         {QHostAddress(QStringLiteral("127.0.0.1")), QHostAddress(QStringLiteral("192.168.1.4")),
          QHostAddress(QStringLiteral("10.0.0.7"))},
         "192.168.1.4"},
        {"zero skipped", {QHostAddress(QStringLiteral("0.0.0.0")), QHostAddress(QStringLiteral("172.16.0.2"))}, "172.16.0.2"},
    };
    for (const ClientIpCase& c : cases) {
        EXPECT_EQ(zerlin::ClientIpOf(c.addresses), QLatin1String(c.expected)) << c.name;
    }
}

}  // namespace
