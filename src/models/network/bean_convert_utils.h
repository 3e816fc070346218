#pragma once
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include <map>
#include <memory>
#include <string>

namespace zerlin {

class AppUpdateInfo;
class ChatInfo;
class DebugServerInfo;
class MaterialData;

/// Request headers, the signed open-API parameter set, JSON bodies, and the converters of the
/// service's JSON answers into records. Static and stateless; called on the network provider's
/// thread. Answers are read leniently: text that is not a JSON object reads as an empty object
/// and every absent or mistyped key as its field's default.
class BeanConvertUtils final {
public:
    BeanConvertUtils() = delete;

    // Settings that configure the open API: the application id and the path of the owner-only
    // PEM file with the signing key. Neither is built into the program.
    static constexpr char kOpenApiSettingsGroup[] = "app_setting";
    static constexpr char kOpenApiAppIdKey[] = "app_setting_open_api_app_id";
    static constexpr char kOpenApiKeyFileKey[] = "app_setting_open_api_key_file";
    static constexpr int kApplicationVersionCode = 42;

    // Requests ---------------------------------------------------------------------------
    /// The header set of every request to the own REST service; "authorization" is "Bearer "
    /// and the account's own refresh token.
    static QMap<QString, QVariant> GetAuthHeaders();
    /// The signed form body of an open-API request. Empty `biz_content` or `access_token`
    /// leave their keys out.
    static QMap<QString, QVariant> GetOpenApiParams(const QString& biz_content, const QString& access_token);
    /// The signed set as the fields of its form body: "sign" as its Base64 text, which the form
    /// encoding then escapes once, so the wire carries exactly the held percent-encoded sign.
    static QMap<QString, QVariant> OpenApiFormFields(QMap<QString, QVariant> params);
    /// GetOpenApiParams with the account's music-platform access token.
    static QMap<QString, QVariant> GetOpenApiParamsWithToken(const QString& biz_content);
    /// The device description: indented JSON, keys in ascending order.
    static QString GetDeviceInfoJStr();
    /// Indented JSON of the map; empty when no document can be made of it.
    static QString VariantMap2JStr(const QMap<QString, QVariant>& map);
    /// Base64 RSA-SHA256 signature of the canonical text of `params`. Empty, with one warning,
    /// when no usable key is configured or signing fails.
    static QString GetOpenApiSign(const QMap<QString, QVariant>& params);
    /// The configured application id; empty when none is set.
    static QString OpenApiAppId();

    // Answers ----------------------------------------------------------------------------
    static QJsonObject ChatInfo2FeedbackJson(const ChatInfo& info, bool liked);
    /// False, leaving `info` as it was, when the answer has no "message".
    static bool JStr2ChatInfo(std::shared_ptr<ChatInfo>& info, const QString& text);
    /// Never null; holds whatever the answer carried.
    static std::shared_ptr<AppUpdateInfo> JStr2AppUpdateInfo(const QString& text);
    static QList<std::shared_ptr<MaterialData>> JStr2MaterialDatas(const QString& text);
    /// Only the label keys the answer carries; keys and values in UTF-8.
    static std::map<std::string, std::string> JStr2AiTagLabel(const QString& text);
    static QString JStr2TaskFileUrl(const QString& text);
    static QString JStr2TaskAccompanyUrl(const QString& text);
    static QString JStr2TaskVocalsUrl(const QString& text);

    // The open API's answers succeed only with the number 200 in "code"; a failure writes one
    // "LOG_CAT_JSON" warning and leaves the outs as they were.
    static bool JStr2MaroviaAnonymous(const QString& text, QString& access_token);
    static bool JStr2MaroviaQRCode(const QString& text, QString& qr_code_url, QString& qr_key);
    /// True only for a confirmed login (status 803), whose token pair goes to the account.
    static bool JStr2MaroviaQRReuslt(const QString& text, QString& message, int& status);

    /// Appends the answer's server sets to `servers`; false when the answer has no "servers".
    static bool JStr2DebugServerInfos(QList<std::shared_ptr<DebugServerInfo>>& servers, const QString& text);
};

}  // namespace zerlin
