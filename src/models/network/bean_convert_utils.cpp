/*
 * Builds request headers and parameters from the app's state, and turns JSON answers into model
 * objects. Open API parameters are signed as the last step of their assembly and then pass through
 * OpenApiFormFields before a form encoder escapes them. Answers are parsed by way of RootOf, where
 * malformed text becomes an empty object, so a parse error shows up as missing keys: false, an
 * empty result or default fields. The login parsers also require a success code first, and a
 * confirmed QR login stores its tokens in the current credentials.
 */
#include "models/network/bean_convert_utils.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkInterface>
#include <QSysInfo>

#include "common/log_line.h"
#include "models/credentials.h"
#include "models/model_provider.h"
#include "models/network/app_update_info.h"
#include "models/network/network_environment.h"
#include "models/network/chat_info.h"
#include "models/network/debug_server_info.h"
#include "models/network/internal/open_api_signing.h"
#include "models/network/material_data.h"
#include "models/network/network_provider.h"

namespace zerlin {

namespace {

// Lenient on purpose: the service's answers are read without a parse-error check.
QJsonObject RootOf(const QString& text) { return QJsonDocument::fromJson(text.toUtf8()).object(); }

// Only a JSON string is returned as text. A missing key, null or a number gives an empty string:
// {"os": 11} yields "" and not "11".
QString TextOf(const QJsonObject& object, const char* key) { return object.value(QLatin1String(key)).toString(); }

QStringList TextsOf(const QJsonArray& array) {
    QStringList texts;
    // Elements that are not strings are kept as empty ones, so positions match the array: ["a", 5]
    // becomes "a" and "".
    for (const QJsonValue& value : array) {
        texts.append(value.toString());
    }
    return texts;
}

// QMap keeps its keys sorted, so the same entries always give the same text.
QString IndentedJson(const QMap<QString, QVariant>& map) {
    const QJsonDocument document = QJsonDocument::fromVariant(QVariant(map));
    return document.isNull() ? QString() : QString::fromUtf8(document.toJson(QJsonDocument::Indented));
}

// Here "message" has to be an object: {"message": {"file_url": "u"}} gives "u" for the key
// "file_url". When it is a plain string, toObject() gives an empty object and the result is empty
// too.
QString TaskUrl(const QString& text, const char* key) {
    const QJsonObject root = RootOf(text);
    if (!root.contains(QLatin1String("message"))) {
        return {};
    }
    return TextOf(root.value(QLatin1String("message")).toObject(), key);
}

// The open API's success test; logs the failure message with the whole answer.
bool OpenApiCodeIsOk(const QJsonObject& root, const char* failure, const QString& text) {
    const QJsonValue code = root.value(QLatin1String("code"));
    // The code must be a JSON number; the string "200" or a missing code counts as failure.
    if (code.isDouble() && code.toDouble() == 200.0) {
        return true;
    }
    ZL_LOG_WARNING("LOG_CAT_JSON") << QString::fromUtf8(failure) << text;
    return false;
}

// Shared by the three stage classes, which only need to offer these five setters. Missing keys
// become empty texts and lists.
template <typename Stage>
std::shared_ptr<Stage> StageOf(const QJsonObject& object) {
    auto stage = std::make_shared<Stage>();
    stage->set_endpoint(TextOf(object, "endpoint"));
    stage->set_types(TextsOf(object.value(QLatin1String("types")).toArray()));
    stage->set_version(TextOf(object, "version"));
    stage->set_description(TextOf(object, "description"));
    stage->set_owners(TextsOf(object.value(QLatin1String("owners")).toArray()));
    return stage;
}

// Each part is created only when its key is present, which keeps an absent part distinct from one
// that is present with empty fields.
std::shared_ptr<DebugSingerConf> SingerConfOf(const QJsonObject& object) {
    auto conf = std::make_shared<DebugSingerConf>();
    if (object.contains(QLatin1String("meta0"))) {
        const QJsonObject meta0_object = object.value(QLatin1String("meta0")).toObject();
        auto meta0 = std::make_shared<DebugSingerConfMeta0>();
        meta0->set_phone(TextOf(meta0_object, "phone"));
        meta0->set_pitch(TextOf(meta0_object, "pitch"));
        conf->set_meta0(meta0);
    }
    if (object.contains(QLatin1String("meta1"))) {
        const QJsonObject meta1_object = object.value(QLatin1String("meta1")).toObject();
        auto meta1 = std::make_shared<DebugSingerConfMeta1>();
        meta1->set_power(TextOf(meta1_object, "power"));
        meta1->set_breath(TextOf(meta1_object, "breath"));
        meta1->set_falsetto(TextOf(meta1_object, "falsetto"));
        meta1->set_energy(TextOf(meta1_object, "energy"));
        conf->set_meta1(meta1);
    }
    // In a singer's configuration "wave" is a plain string, whereas in ServerOf the key of the
    // same name holds an object with an endpoint and versions.
    if (object.contains(QLatin1String("wave"))) {
        auto wave = std::make_shared<DebugSingerConfWave>();
        wave->set_wave(TextOf(object, "wave"));
        conf->set_wave(wave);
    }
    return conf;
}

std::shared_ptr<DebugServerInfo> ServerOf(const QJsonObject& object) {
    auto server = std::make_shared<DebugServerInfo>();
    server->set_description(TextOf(object, "description"));
    server->set_source(TextOf(object, "source"));
    if (object.contains(QLatin1String("meta0"))) {
        server->set_meta0(StageOf<DebugMeta0Info>(object.value(QLatin1String("meta0")).toObject()));
    }
    if (object.contains(QLatin1String("meta1"))) {
        server->set_meta1(StageOf<DebugMeta1Info>(object.value(QLatin1String("meta1")).toObject()));
    }
    if (object.contains(QLatin1String("wave"))) {
        server->set_wave(StageOf<DebugWaveInfo>(object.value(QLatin1String("wave")).toObject()));
    }
    // A missing "singers" key, or one that is not an array, reads as an empty array, so the server
    // simply gets no singers.
    for (const QJsonValue& value : object.value(QLatin1String("singers")).toArray()) {
        const QJsonObject singer_object = value.toObject();
        auto singer = std::make_shared<DebugSingerInfo>();
        singer->set_name(TextOf(singer_object, "name"));
        singer->set_description(TextOf(singer_object, "description"));
        singer->set_example(TextOf(singer_object, "example"));
        if (singer_object.contains(QLatin1String("conf"))) {
            singer->set_conf(SingerConfOf(singer_object.value(QLatin1String("conf")).toObject()));
        }
        server->AddSinger(singer);
    }
    return server;
}

std::shared_ptr<MaterialData> MaterialOf(const QJsonObject& object) {
    auto material = std::make_shared<MaterialData>();
    material->set_type(TextOf(object, "type"));
    material->set_title(TextOf(object, "title"));
    material->set_style(TextOf(object, "style"));
    // The default applies to a missing value and also to one of the wrong type: {"bpm": "90"}
    // gives 120, just as an absent bpm does. The beat falls back to 4/4 in the same way.
    material->set_bpm(static_cast<float>(object.value(QLatin1String("bpm")).toDouble(120.0)));
    material->set_beat_x(object.value(QLatin1String("beat_x")).toInt(4));
    material->set_beat_y(object.value(QLatin1String("beat_y")).toInt(4));
    material->set_tone(object.value(QLatin1String("tone")).toString(QStringLiteral("C大调")));
    material->set_author(TextOf(object, "author"));
    material->set_sample_url(TextOf(object, "sample_url"));
    material->set_url(TextOf(object, "url"));
    const QJsonObject metadata = object.value(QLatin1String("metadata")).toObject();
    // Without metadata the remaining fields keep the defaults of MaterialData. The contains()
    // tests below do the same for each single key.
    if (metadata.isEmpty()) {
        return material;
    }
    if (metadata.contains(QLatin1String("duration"))) {
        const QJsonObject duration = metadata.value(QLatin1String("duration")).toObject();
        // The length sits one level deeper, as in {"duration": {"second": 12.5}}; a duration
        // without "second" gives 0.
        material->set_duration(static_cast<float>(duration.value(QLatin1String("second")).toDouble()));
    }
    if (metadata.contains(QLatin1String("bars"))) {
        // A key that is present but not a whole number gives 0 and does not keep the default: both
        // "8" as a string and 8.5 end up as 0.
        material->set_bars(metadata.value(QLatin1String("bars")).toInt());
    }
    if (metadata.contains(QLatin1String("segments"))) {
        QList<int> segments;
        for (const QJsonValue& segment : metadata.value(QLatin1String("segments")).toArray()) {
            // An entry that is not a whole number becomes 0 and is not skipped, so later segments
            // keep their positions.
            segments.append(segment.toInt(0));
        }
        material->set_segments(segments);
    }
    if (metadata.contains(QLatin1String("md5"))) {
        material->set_md5(TextOf(metadata, "md5"));
    }
    if (metadata.contains(QLatin1String("sample_md5"))) {
        material->set_sample_md5(TextOf(metadata, "sample_md5"));
    }
    if (metadata.contains(QLatin1String("file_size"))) {
        material->set_file_size(metadata.value(QLatin1String("file_size")).toInt());
    }
    return material;
}

// Gathers one release from three levels of the answer: "forced" from the root, the descriptive
// fields from "release" inside `latest`, and the build details from `latest` itself.
AppReleaseInfo ReleaseOf(const QJsonObject& root, const QJsonObject& latest) {
    const QJsonObject release_object = latest.value(QLatin1String("release")).toObject();
    AppReleaseInfo release;
    release.set_forced(root.value(QLatin1String("forced")).toBool(false));
    release.set_title(TextOf(release_object, "title"));
    release.set_content(TextOf(release_object, "content"));
    release.set_url(TextOf(release_object, "url"));
    // Text in another format gives an invalid date and no error, so readers have to test
    // isValid().
    release.set_date(QDateTime::fromString(TextOf(release_object, "date"), QStringLiteral("yyyy-MM-dd")));
    // Read as a double and cut, so 1024.7 becomes 1024; toInt() would fall back to its default for
    // a number with a fraction.
    release.set_size(static_cast<int>(release_object.value(QLatin1String("size")).toDouble(0.0)));
    release.set_name(TextOf(latest, "name"));
    release.set_os(TextOf(latest, "os"));
    release.set_architecture(TextOf(latest, "architecture"));
    release.set_package(TextOf(latest, "package"));
    release.set_build_id(latest.value(QLatin1String("build_id")).toInt(0));
    release.set_channel(TextOf(latest, "channel"));
    release.set_md5(TextOf(latest, "md5"));
    release.set_sha256(TextOf(latest, "sha256"));
    // Reads back the address and the package, so both have to be set first. With "dir/setup.exe"
    // and the package "msi" the last dot is at index 9, left(10) keeps "dir/setup." and the result
    // is "dir/setup.msi".
    if (!release.package().isEmpty()) {
        // Up to and including the last "."; an address without one becomes the package alone.
        const qsizetype dot = release.url().lastIndexOf(QLatin1Char('.'));
        release.set_url(release.url().left(dot + 1) + release.package());
    }
    return release;
}

}  // namespace

// Requests -------------------------------------------------------------------------------

QMap<QString, QVariant> BeanConvertUtils::GetAuthHeaders() {
    // The bearer value is the refresh token. An empty token does not drop the header, which then
    // carries just the prefix.
    const QString token = CurrentCredentials().GetRefreshToken();
    QMap<QString, QVariant> headers;
    // The chat feedback JSON carries the same value as a number under "Partner".
    headers.insert(QStringLiteral("PartnerId"), QStringLiteral("766"));
    headers.insert(QStringLiteral("TraceId"), NetworkProvider::TraceId());
    headers.insert(QStringLiteral("authorization"), QStringLiteral("Bearer ") + token);
    headers.insert(QStringLiteral("platform-with-version"), QSysInfo::prettyProductName());
    headers.insert(QStringLiteral("architecture-abi"), QSysInfo::currentCpuArchitecture());
    headers.insert(QStringLiteral("application-version-code"), kApplicationVersionCode);
    headers.insert(QStringLiteral("application-version-name"), QCoreApplication::applicationVersion());
    return headers;
}

// The signature is computed from the map as it stands at that moment, so "sign" goes in last and a
// parameter added or changed afterwards is not covered by it. Empty content and an empty token are
// left out altogether and not sent as empty fields.
QMap<QString, QVariant> BeanConvertUtils::GetOpenApiParams(const QString& biz_content, const QString& access_token) {
    QMap<QString, QVariant> params;
    params.insert(QStringLiteral("appId"), OpenApiAppId());
    params.insert(QStringLiteral("signType"), QStringLiteral("RSA_SHA256"));
    // Milliseconds since the epoch. As the time is among the signed parameters, a set of
    // parameters belongs to one moment and is built anew for each request.
    params.insert(QStringLiteral("timestamp"), QDateTime::currentMSecsSinceEpoch());
    if (!biz_content.isEmpty()) {
        params.insert(QStringLiteral("bizContent"), biz_content);
    }
    if (!access_token.isEmpty()) {
        params.insert(QStringLiteral("accessToken"), access_token);
    }
    // Signed as a string, so its line breaks and indentation count; reformatting the JSON between
    // signing and sending would break the signature.
    params.insert(QStringLiteral("device"), GetDeviceInfoJStr());
    // Held percent-encoded, as it appears on the wire: one standard form decode gives the Base64.
    const QByteArray sign = GetOpenApiSign(params).toUtf8().toPercentEncoding();
    // Percent-encoding leaves only ASCII, so Latin-1 loses nothing: the Base64 text "a+b/c=" is
    // held as "a%2Bb%2Fc%3D". Without a signing key the sign is empty but still inserted.
    params.insert(QStringLiteral("sign"), QString::fromLatin1(sign));
    return params;
}

QMap<QString, QVariant> BeanConvertUtils::OpenApiFormFields(QMap<QString, QVariant> params) {
    // The form encoding escapes every value once; the held sign is escaped already.
    const auto sign = params.find(QStringLiteral("sign"));
    // A held "a%2Bb" goes back to "a+b", which the form encoding turns into "a%2Bb" again;
    // skipping this step would send "a%252Bb". The map was passed by value, so the caller's copy
    // keeps the escaped form, and a map without a sign comes back unchanged.
    if (sign != params.end()) {
        *sign = QString::fromUtf8(QByteArray::fromPercentEncoding(sign->toString().toLatin1()));
    }
    return params;
}

QMap<QString, QVariant> BeanConvertUtils::GetOpenApiParamsWithToken(const QString& biz_content) {
    // With no stored token the request goes out without an accessToken field, because
    // GetOpenApiParams leaves out empty ones.
    return GetOpenApiParams(biz_content, CurrentCredentials().GetMaroviaAccessToken());
}

QString BeanConvertUtils::GetDeviceInfoJStr() {
    // Only the client address, the device id and the system version are looked up. The other
    // entries are fixed text, including appVer, which does not follow the application version sent
    // by GetAuthHeaders.
    QMap<QString, QVariant> device;
    device.insert(QStringLiteral("appVer"), QStringLiteral("1.2.4"));
    device.insert(QStringLiteral("brand"), QStringLiteral("pellora"));
    device.insert(QStringLiteral("channel"), QStringLiteral("pellora"));
    device.insert(QStringLiteral("clientIp"), ClientIpOf(QNetworkInterface::allAddresses()));
    device.insert(QStringLiteral("deviceId"), CurrentNetworkEnvironment().DeviceId());
    device.insert(QStringLiteral("deviceType"), QStringLiteral("openapi"));
    device.insert(QStringLiteral("model"), QStringLiteral("Windows"));
    device.insert(QStringLiteral("os"), QStringLiteral("openapi"));
    device.insert(QStringLiteral("osVer"), QSysInfo::productVersion());
    return IndentedJson(device);
}

QString BeanConvertUtils::VariantMap2JStr(const QMap<QString, QVariant>& map) { return IndentedJson(map); }

QString BeanConvertUtils::GetOpenApiSign(const QMap<QString, QVariant>& params) {
    const QByteArray pem = ReadOpenApiSigningKey();
    // Without a key there is nothing to sign with, so the caller gets an empty signature and has
    // to expect it.
    if (pem.isEmpty()) {
        return {};
    }
    // The signature covers the UTF-8 bytes of the joined parameters; another encoding would change
    // it as soon as a value contains non-ASCII text.
    return RsaSha256Sign(pem, JoinSignParams(params).toUtf8());
}

QString BeanConvertUtils::OpenApiAppId() {
    // Empty when the setting is absent or the bus has no local-settings provider; the parameters
    // are then built with an empty appId.
    return ModelProvider::GetInstance()->GetSettingString(kOpenApiSettingsGroup, kOpenApiAppIdKey, QString());
}

// Answers --------------------------------------------------------------------------------

QJsonObject BeanConvertUtils::ChatInfo2FeedbackJson(const ChatInfo& info, bool liked) {
    // Taken once so that the message and the envelope carry the same time. It is UTC with
    // milliseconds, but the text itself names no time zone.
    const QString now = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    QJsonObject message;
    message.insert(QStringLiteral("Content"), info.content());
    message.insert(QStringLiteral("ContentType"), 1);
    message.insert(QStringLiteral("BeingId"), info.being_id());
    message.insert(QStringLiteral("Timestamp"), now);
    message.insert(QStringLiteral("MessageId"), info.message_id());
    message.insert(QStringLiteral("Feedback"), liked ? QStringLiteral("喜欢") : QStringLiteral("不喜欢"));
    QJsonObject root;
    root.insert(QStringLiteral("Scenario"), QStringLiteral("Zerlinite"));
    root.insert(QStringLiteral("Partner"), 766);
    root.insert(QStringLiteral("TraceId"), info.trace_id());
    root.insert(QStringLiteral("Timestamp"), now);
    root.insert(QStringLiteral("Messages"), QJsonArray{message});
    return root;
}

// The caller's pointer is replaced only on success, by a newly made object, so other holders of
// the earlier reply see no change.
bool BeanConvertUtils::JStr2ChatInfo(std::shared_ptr<ChatInfo>& info, const QString& text) {
    const QJsonObject root = RootOf(text);
    if (!root.contains(QLatin1String("message"))) {
        return false;
    }
    auto reply = std::make_shared<ChatInfo>();
    // Here "message" is the reply text itself, not an object as in the task answers. Only its
    // presence is tested: a value that is not a string still returns true, with empty content.
    reply->set_content(TextOf(root, "message"));
    // These three ids are what ChatInfo2FeedbackJson later sends back; the being id arrives as
    // "VtId" and leaves as "BeingId".
    if (root.contains(QLatin1String("metadata"))) {
        const QJsonObject metadata = root.value(QLatin1String("metadata")).toObject();
        reply->set_trace_id(TextOf(metadata, "TraceId"));
        reply->set_message_id(TextOf(metadata, "MessageId"));
        reply->set_being_id(TextOf(metadata, "VtId"));
    }
    info = std::move(reply);
    return true;
}

// The result is never null. Unreadable text gives an object without events and with a default
// release, which looks the same as an answer that has nothing to report.
std::shared_ptr<AppUpdateInfo> BeanConvertUtils::JStr2AppUpdateInfo(const QString& text) {
    const QJsonObject root = RootOf(text);
    auto update = std::make_shared<AppUpdateInfo>();
    for (const QJsonValue& value : root.value(QLatin1String("events")).toArray()) {
        const QJsonObject object = value.toObject();
        AppEventInfo event;
        event.set_image(TextOf(object, "image"));
        event.set_uri(TextOf(object, "uri"));
        event.set_zrlp_uri(TextOf(object, "zrlp_uri"));
        event.set_zrlp_name(TextOf(object, "zrlp_name"));
        event.set_zrlp_md5(TextOf(object, "zrlp_md5"));
        update->AddEvent(event);
    }
    // The address decides for both fields, so a checksum without an address is dropped.
    if (root.contains(QLatin1String("ai_tag_url"))) {
        update->set_ai_tag_url(TextOf(root, "ai_tag_url"));
        update->set_ai_tag_md5(TextOf(root, "ai_tag_md5"));
    }
    const QJsonObject latest = root.value(QLatin1String("latest")).toObject();
    if (latest.contains(QLatin1String("release"))) {
        update->set_release(ReleaseOf(root, latest));
    }
    return update;
}

QList<std::shared_ptr<MaterialData>> BeanConvertUtils::JStr2MaterialDatas(const QString& text) {
    QList<std::shared_ptr<MaterialData>> materials;
    // Each element yields one material in the order of the answer, and an element that is not an
    // object yields one made of defaults. Unreadable text gives an empty list.
    for (const QJsonValue& value : RootOf(text).value(QLatin1String("sounds")).toArray()) {
        materials.append(MaterialOf(value.toObject()));
    }
    return materials;
}

std::map<std::string, std::string> BeanConvertUtils::JStr2AiTagLabel(const QString& text) {
    const QJsonObject root = RootOf(text);
    std::map<std::string, std::string> label;
    // Only keys present in the answer are copied, so a caller can tell an absent field from an
    // empty one. The map orders them alphabetically, not in the order of this list.
    for (const char* key : {"Label", "ContentProducer", "ProduceID", "ReservedCode1", "ContentPropagator",
                            "PropagateID", "ReservedCode2"}) {
        if (root.contains(QLatin1String(key))) {
            label[key] = TextOf(root, key).toStdString();
        }
    }
    return label;
}

QString BeanConvertUtils::JStr2TaskFileUrl(const QString& text) { return TaskUrl(text, "file_url"); }

QString BeanConvertUtils::JStr2TaskAccompanyUrl(const QString& text) { return TaskUrl(text, "accompany_url"); }

QString BeanConvertUtils::JStr2TaskVocalsUrl(const QString& text) { return TaskUrl(text, "vocals_url"); }

bool BeanConvertUtils::JStr2MaroviaAnonymous(const QString& text, QString& access_token) {
    const QJsonObject root = RootOf(text);
    if (!OpenApiCodeIsOk(root, "Marovia匿名登录失败：", text)) {
        return false;
    }
    // Written only after the success test, so a failed answer leaves the caller's token alone. A
    // success code without the token still returns true, with an empty token.
    access_token = TextOf(root.value(QLatin1String("data")).toObject(), "accessToken");
    return true;
}

bool BeanConvertUtils::JStr2MaroviaQRCode(const QString& text, QString& qr_code_url, QString& qr_key) {
    const QJsonObject root = RootOf(text);
    if (!OpenApiCodeIsOk(root, "获取Marovia二维码失败：", text)) {
        return false;
    }
    // Both outputs stay untouched when the code test above fails; after it, missing fields come
    // back empty with a true result.
    const QJsonObject data = root.value(QLatin1String("data")).toObject();
    qr_code_url = TextOf(data, "qrCodeUrl");
    qr_key = TextOf(data, "uniKey");
    return true;
}

// True means that the login is confirmed and the tokens are stored. False covers two cases: a
// failed answer, which leaves `message` and `status` untouched, and a login still pending, which
// fills both. A caller that wants to tell them apart has to initialise `status` before the call.
bool BeanConvertUtils::JStr2MaroviaQRReuslt(const QString& text, QString& message, int& status) {
    constexpr int kConfirmed = 803;
    const QJsonObject root = RootOf(text);
    if (!OpenApiCodeIsOk(root, "获取Marovia二维码失败：", text)) {
        return false;
    }
    const QJsonObject data = root.value(QLatin1String("data")).toObject();
    status = data.value(QLatin1String("status")).toInt(0);
    message = TextOf(data, "msg");
    if (status != kConfirmed) {
        return false;
    }
    // In this answer "accessToken" is an object holding both tokens, as in {"accessToken":
    // {"accessToken": "a", "refreshToken": "r"}}, while the anonymous login has a plain string
    // under that name.
    const QJsonObject tokens = data.value(QLatin1String("accessToken")).toObject();
    CurrentCredentials().SetMaroviaToken(TextOf(tokens, "accessToken"), TextOf(tokens, "refreshToken"));
    return true;
}

bool BeanConvertUtils::JStr2DebugServerInfos(QList<std::shared_ptr<DebugServerInfo>>& servers, const QString& text) {
    const QJsonObject root = RootOf(text);
    if (!root.contains(QLatin1String("servers"))) {
        return false;
    }
    // Servers are appended, so entries already in the caller's list stay; clear it first for a
    // fresh list. An empty array still counts as success, and only a missing "servers" key returns
    // false.
    for (const QJsonValue& value : root.value(QLatin1String("servers")).toArray()) {
        servers.append(ServerOf(value.toObject()));
    }
    return true;
}

}  // namespace zerlin
