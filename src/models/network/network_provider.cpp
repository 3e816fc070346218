/*
 * Turns requests emitted on the ModelProvider bus into HTTP calls and reports the outcomes as
 * signals on the same bus. SlThreadInit comes first: it reads the addresses and the deadline
 * scale, connects the slots and creates the client they rely on. A slot builds a request and
 * returns without waiting; its callbacks later read the answer, have BeanConvertUtils parse it and
 * emit success or failure. Callbacks capture copies or a QPointer, since they run after the slot
 * has returned. The login state sits in the shared Credentials, so the order of account changes
 * and signals matters.
 */
#include "models/network/network_provider.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>

#include <algorithm>
#include <mutex>

#include "common/app_constants.h"
#include "common/log_line.h"
#include "models/credentials.h"
#include "models/model_provider.h"
#include "models/network/network_environment.h"
#include "models/network/app_update_info.h"
#include "models/network/bean_convert_utils.h"
#include "models/network/chat_info.h"
#include "models/network/debug_server_info.h"
#include "models/network/material_data.h"
#include "ovinet/http_client.h"
#include "ovinet/http_request.h"
#include "ovinet/http_response.h"

namespace zerlin {

namespace {

std::mutex trace_id_mutex;
// Plain bytes (a UUID's 36 characters): nothing to destroy at exit, when the provider thread that
// last wrote them is gone. Guarded by trace_id_mutex.
char trace_id[37] = {};

constexpr char kMasked[] = "***";

// Handle types of the HTTP client's response signals used here.
constexpr int kHandleUploadProgress = 3;
constexpr int kHandleDownloadFileError = 7;
constexpr int kHandleDownloadFileProgress = 19;

const char* const kLoginRetryLater = "登录失败，请稍后重试～";
const char* const kLoginAgain = "登录失败，请重新登录～";
const char* const kLoginParseError = "数据解析错误， 请稍后重试~";
const char* const kDownloadFailed = "下载失败，请稍后重试";

ModelProvider* Bus() { return ModelProvider::GetInstance(); }

QString Utf8(const QByteArray& bytes) { return QString::fromUtf8(bytes); }

/// What a reply-form callback reads before it lets the reply go. The callback owns the reply
/// (the client hands it over), so it is released here, once read.
struct ReplyRead {
    QString body;
    int status = 0;
    QString error;
    QNetworkReply::NetworkError code = QNetworkReply::NoError;
};

// Copies what the callbacks need into plain values and then gives the reply up, so it must not be
// used after this call. A null reply yields the defaults: empty body, status 0, NoError. A reply
// without an HTTP answer, such as a refused connection, also has status 0, because the missing
// attribute converts to 0.
ReplyRead TakeReply(QNetworkReply* reply) {
    ReplyRead read;
    if (!reply) {
        return read;
    }
    // An aborted reply (time-out) is closed and has no body to read.
    if (reply->isOpen()) {
        read.body = Utf8(reply->readAll());
    }
    read.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    read.error = reply->errorString();
    read.code = reply->error();
    // Deferred rather than deleted at once: the reply may still be in the middle of its own signal
    // when a callback runs.
    reply->deleteLater();
    return read;
}

/// Ends the login in progress with an own-service login reply: stored and answered with Success
/// when the account's parser accepts it. Hands the body back for the caller's failure path.
bool AcceptLoginReply(QNetworkReply* reply, bool user_request, QString* body_out) {
    const QString body = TakeReply(reply).body;
    Credentials& account = CurrentCredentials();
    // Cleared before the parse, so the login in progress ends whether the body is accepted or
    // refused, and before the success signal, whose receiver may look at this state.
    account.SetRefreshing(false);
    if (body_out) {
        *body_out = body;
    }
    if (!account.ParseLoginJson(body)) {
        return false;
    }
    emit Bus()->SnRepRefreshUserInfoWithMaroviaTokenSuccessByNet(user_request);
    return true;
}

/// The signed fields as "name: value" entries, for diagnostics and failure texts. The token and
/// the signature are left out: these texts reach toasts.
QString ParamListing(const QMap<QString, QVariant>& params, const QString& separator) {
    QString listing;
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        // Keys are compared exactly, case included. A credential added to the signed set under
        // another name would show up in the log and in failure texts until it is excluded here as
        // well.
        if (it.key() == QLatin1String("accessToken") || it.key() == QLatin1String("sign")) {
            continue;
        }
        listing += it.key() + QStringLiteral(": ") + it.value().toString() + separator;
    }
    return listing;
}

// Adds the items to whatever query the address already has: an address ending in "?a=1" with the
// item type=x ends in "?a=1&type=x". Items are appended, not replaced, so a key that is already
// present appears twice.
QString WithQuery(const QString& address, const QList<std::pair<QString, QString>>& items) {
    QUrl url(address, QUrl::TolerantMode);
    QUrlQuery query(url);
    for (const auto& [key, value] : items) {
        // The value is escaped by hand because QUrlQuery leaves a plus sign as it is, and many
        // servers read that as a space. "a+b&c" goes in as "a%2Bb%26c" and stays one value. The
        // key is not escaped this way, so it has to be a plain word.
        query.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    }
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

// Replaces both forms a token can take in an error text. A token "a/b" stands in an address as
// "a%2Fb", which a search for the raw token would miss. Where escaping changes nothing, the first
// replacement already does the work and the second finds nothing.
QString MaskToken(QString text, const QString& token) {
    // An empty search string matches at each position, so without this check the mask would be
    // scattered through the whole text.
    if (token.isEmpty()) {
        return text;
    }
    text.replace(QString::fromLatin1(QUrl::toPercentEncoding(token)), QLatin1String(kMasked));
    return text.replace(token, QLatin1String(kMasked));
}

/// A request someone waits for (a login, a chat answer, a list) goes ahead of queued file
/// transfers on the shared connections.
Ovinet::HttpRequest Api(Ovinet::HttpRequest request) {
    request.networkRequest().setPriority(QNetworkRequest::HighPriority);
    return request;
}

// Asks for the environment on each call, so a log centre installed later is picked up. Until one
// is installed the line is dropped.
void LogWrite(const QString& text) { CurrentNetworkEnvironment().WriteLog(text); }

/// An open-API call with the signed set as its form body. The token and the signature are
/// credentials: masked in the log, and never carried to another origin by a redirect.
Ovinet::HttpRequest OpenApiPost(Ovinet::HttpClient* client, const QString& url,
                                const QMap<QString, QVariant>& params) {
    return Api(client->post(url))
        .maskInLog(params.value(QStringLiteral("accessToken")).toString())
        .maskInLog(params.value(QStringLiteral("sign")).toString())
        .bodyForm(BeanConvertUtils::OpenApiFormFields(params));
}

/// A token as the last segment of a path: escaped, so that no character of it ends the path.
QString PathSegment(const QString& token) { return QString::fromLatin1(QUrl::toPercentEncoding(token)); }

}  // namespace

// Gives the time limit for a kind of request, scaled by a percentage: kLogin is 5000 ms, so 200
// percent gives 10000 and 50 percent gives 2500. A new RequestKind needs its own case here;
// without one ms stays 0 and the result is 1 ms. For kTransfer the callers use the value as a
// stall limit, not as a limit on the whole transfer.
int NetworkProvider::RequestDeadlineMs(RequestKind kind, int percent) {
    int ms = 0;
    switch (kind) {
        case RequestKind::kLogin: ms = 5000; break;
        case RequestKind::kOpenApiLogin: ms = 10000; break;
        case RequestKind::kQrPoll: ms = 5000; break;
        case RequestKind::kChat: ms = 30000; break;
        case RequestKind::kFeedback: ms = 10000; break;
        case RequestKind::kLabel: ms = 15000; break;
        case RequestKind::kUpdateCheck: ms = 5000; break;
        case RequestKind::kMaterials: ms = 15000; break;
        case RequestKind::kServerList: ms = 5000; break;
        case RequestKind::kTaskCheck: ms = 15000; break;
        case RequestKind::kTransfer: ms = 30000; break;
    }
    // Multiplied in 64 bits because 30000 times a percentage above 71582 no longer fits an int.
    // The division rounds down, and the floor of 1 keeps a zero or negative percentage from
    // producing a zero or negative limit.
    return std::max(1, static_cast<int>(qint64{ms} * percent / 100));
}

NetworkProvider::NetworkProvider(QObject* parent) : ModelProviderInterface(parent) {}

// The client has no QObject parent, so the object tree does not free it.
NetworkProvider::~NetworkProvider() { delete client_; }

// Copies the id out under the lock, so the caller has its own string while the provider thread may
// be writing. Before SlThreadInit has filled the buffer it is all zeroes, and the result is an
// empty string.
QString NetworkProvider::TraceId() {
    std::lock_guard<std::mutex> lock(trace_id_mutex);
    return QString::fromLatin1(trace_id);
}

// Has to run on the thread that will serve the requests, since the client belongs to the thread it
// is created on. The settings are read here and kept in members, so the slots do not see a later
// change of an address or of the percentage.
void NetworkProvider::SlThreadInit() {
    ModelProvider* bus = Bus();
    rest_base_ = bus->GetSettingString(kSettingsGroup, kRestBaseKey, QString::fromLatin1(kRestServiceBase));
    open_api_base_ = bus->GetSettingString(kSettingsGroup, kOpenApiBaseKey, QString::fromLatin1(kOpenApiBase));
    feedback_url_ = bus->GetSettingString(kSettingsGroup, kFeedbackUrlKey, QString::fromLatin1(kChatFeedbackUrl));
    const int percent = bus->GetSettingInt(kSettingsGroup, kDeadlinePercentKey, 100);
    // Zero or a negative percentage would push the deadlines down to the 1 ms floor of
    // RequestDeadlineMs and make requests fail at once, so such a setting counts as 100.
    deadline_percent_ = percent > 0 ? percent : 100;

    ConnectBus();
    // No parent: made here, so it lives on the provider's thread.
    delete client_;
    client_ = new Ovinet::HttpClient();
    {
        std::lock_guard<std::mutex> lock(trace_id_mutex);
        // The text without braces is 36 characters, which with the terminator fills the 37 bytes
        // exactly. The temporary byte array lives until the end of the statement, so the pointer
        // is valid during the copy.
        qstrncpy(trace_id, QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1().constData(), sizeof trace_id);
    }
    // Sent last: a receiver may answer with a request straight away, and by then the addresses,
    // the connections and the client are in place.
    emit bus->SnNetworkInitSuccess();
}

// The connections are of the automatic kind: a request emitted on another thread is queued to the
// thread this object belongs to. That keeps client_ on one thread without a lock, as long as
// nobody calls the slots directly from elsewhere.
void NetworkProvider::ConnectBus() {
    ModelProvider* bus = Bus();
    connect(bus, &ModelProvider::SnReqRefreshUserInfoWithMaroviaTokenByNet, this,
            &NetworkProvider::SlRefreshUserInfoWithMaroviaTokenByNet);
    connect(bus, &ModelProvider::SnReqChatGetReplyByNet, this, &NetworkProvider::SlReqChatGetReply);
    // The like request lands on the click-like slot.
    connect(bus, &ModelProvider::SnReqChatLikeByNet, this, &NetworkProvider::SlReqChatClickLike);
    connect(bus, &ModelProvider::SnReqUploadFileByNet, this, &NetworkProvider::SlUploadFile);
    connect(bus, &ModelProvider::SnReqCheckUpdateVersionByNet, this, &NetworkProvider::ReqCheckUpdateVersion);
    connect(bus, &ModelProvider::SnReqDownloadFileByNet, this, &NetworkProvider::SlDownloadFile);
    connect(bus, &ModelProvider::SnReqMaroviaLoginAnonymousByNet, this, &NetworkProvider::SlReqMaroviaLoginAnonymous);
    connect(bus, &ModelProvider::SnReqMaroviaGetQRCodeByNet, this, &NetworkProvider::SlReqMaroviaGetQRCode);
    connect(bus, &ModelProvider::SnReqMaroviaQueryQRResultByNet, this, &NetworkProvider::SlReqMaroviaQueryQRResult);
    connect(bus, &ModelProvider::SnReqInternalRenderingServerByNet, this,
            &NetworkProvider::SlReqInternalRenderingServer);
    connect(bus, &ModelProvider::SnReqMaterialData, this, &NetworkProvider::SlReqMaterialData);
    connect(bus, &ModelProvider::SnReqCheckTaskStatus, this, &NetworkProvider::SlReqCheckTaskStatus);
    connect(bus, &ModelProvider::SnReqGetAiTagInfo, this, &NetworkProvider::SlGetAiTagInfo);
    // The tag submission lands on the submit-AI-info slot.
    connect(bus, &ModelProvider::SnReqSubmitAiTagInfo, this, &NetworkProvider::SlReqSubmitAiInfo);
}

// Base and path are joined as they stand, with no slash added or removed. A base address from the
// settings therefore has to end the way the path constants expect; the same holds for OpenApiUrl.
QString NetworkProvider::OwnUrl(const char* path) const { return rest_base_ + QLatin1String(path); }

QString NetworkProvider::OpenApiUrl(const char* path) const { return open_api_base_ + QLatin1String(path); }

// Tells whether an address has the same scheme, host and port as rest_base_; the path plays no
// part. The callers use it to decide whether the auth headers go along. A wrong yes would send the
// bearer token to a foreign host, so doubtful input gives false.
bool NetworkProvider::IsOwnService(const QString& url) const {
    const QUrl own(rest_base_, QUrl::TolerantMode);
    const QUrl other(url, QUrl::TolerantMode);
    // Without the host check, a base and an address that both lack a host would compare as equal.
    if (!own.isValid() || !other.isValid() || own.host().isEmpty()) {
        return false;
    }
    const int default_port = own.scheme() == QLatin1String("https") ? 443 : 80;
    return other.scheme().compare(own.scheme(), Qt::CaseInsensitive) == 0 &&
           other.host().compare(own.host(), Qt::CaseInsensitive) == 0 &&
           other.port(default_port) == own.port(default_port);
}

// Account and tokens --------------------------------------------------------------------------

void NetworkProvider::SlRefreshUserInfoWithMaroviaTokenByNet(bool force, bool user_request) {
    Credentials& account = CurrentCredentials();
    // An expired token pair ends the matter before any request goes out, even when force is set.
    if (!account.IsMaroviaTokenValid()) {
        ZL_LOG_DEBUG("LOG_CAT_NETWORK") << "登录失败 token失效: " << kMasked
                                         << " time: " << account.GetMaroviaTokenExpireTime().toString(Qt::ISODate);
        // Logged out before the answer goes: its receiver may read the account at once.
        account.ClearAccount();
        emit Bus()->SnRepRefreshUserInfoWithMaroviaTokenFailByNet(user_request, QString::fromUtf8(kLoginRetryLater));
        return;
    }
    // A login that still holds is confirmed without the network. With force set this shortcut is
    // skipped and the whole chain runs.
    if (!force && account.IsLogin()) {
        emit Bus()->SnRepRefreshUserInfoWithMaroviaTokenSuccessByNet(user_request);
        return;
    }
    // Set before the chain starts, because its callbacks run later. AcceptLoginReply clears it
    // once a login reply has arrived.
    account.SetRefreshing(true);
    RefreshWithMaroviaToken(user_request);
}

// First step of the chain: renews the token pair, then logs in through RequestLogin. A login the
// user asked for skips the renewal and uses the access token held, as does an account without a
// refresh token. Both callbacks go on to RequestLogin, so the bus gets its answer from there and
// not from this step.
void NetworkProvider::RefreshWithMaroviaToken(bool user_request) {
    const QString refresh_token = CurrentCredentials().GetMaroviaRefreshToken();
    if (user_request || refresh_token.isEmpty()) {
        RequestLogin(user_request);
        return;
    }
    // The provider can be gone when the answer arrives, and the QPointer then reads as null. The
    // reply is still read and released in that case; only the next step of the chain is left out.
    QPointer<NetworkProvider> self(this);
    Api(client_->get(OwnUrl(kPathUnionRefresh) + PathSegment(refresh_token)))
        .maskInLog(refresh_token)
        .headers(BeanConvertUtils::GetAuthHeaders())
        .timeoutMs(Deadline(RequestKind::kLogin))
        .onSuccess([self, user_request](QNetworkReply* reply) {
            // Stored before RequestLogin is called, because that method reads the access token
            // from the account again. The parser's result is not checked here: the login that
            // follows decides.
            CurrentCredentials().ParseMaroviaTokenJson(TakeReply(reply).body);
            if (self) {
                self->RequestLogin(user_request);
            }
        })
        .onFailed([self, user_request](QNetworkReply* reply) {
            // Not the end of the chain: the login is tried with the tokens held.
            TakeReply(reply);
            if (self) {
                self->RequestLogin(user_request);
            }
        })
        .exec();
}

// Second step of the chain: exchanges the access token for the account. A reply that arrives but
// is refused by the parser clears the account and reports a parse error; a failed request goes to
// FailLogin, which looks at the HTTP status. The token is copied into the failure callback so that
// it can be masked even if the account has changed meanwhile.
void NetworkProvider::RequestLogin(bool user_request) {
    const QString access_token = CurrentCredentials().GetMaroviaAccessToken();
    QPointer<NetworkProvider> self(this);
    Api(client_->get(OwnUrl(kPathUnionLogin) + PathSegment(access_token)))
        .maskInLog(access_token)
        .headers(BeanConvertUtils::GetAuthHeaders())
        .timeoutMs(Deadline(RequestKind::kLogin))
        .onSuccess([user_request](QNetworkReply* reply) {
            QString body;
            if (AcceptLoginReply(reply, user_request, &body)) {
                return;
            }
            // The body of a reply the parser refused carries no accepted token pair.
            ZL_LOG_DEBUG("LOG_CAT_NETWORK") << "==========获取AF结果失败：" << body;
            CurrentCredentials().ClearAccount();
            emit Bus()->SnRepRefreshUserInfoWithMaroviaTokenFailByNet(user_request, QString::fromUtf8(kLoginParseError));
        })
        .onFailed([self, user_request, access_token](QNetworkReply* reply) {
            const ReplyRead read = TakeReply(reply);
            // Qt's error text repeats the address, and with it the token.
            ZL_LOG_DEBUG("LOG_CAT_NETWORK") << "==========获取AF结果失败：" << read.status << "，"
                                             << MaskToken(read.error, access_token);
            if (self) {
                self->FailLogin(user_request, read.status);
            }
        })
        .exec();
}

// Ends a login whose request failed: the account is cleared and the failure goes out with a text
// chosen by status. A 403 sends an empty text and then the blacklist notice, so the notice follows
// the login's own answer. Other values, including 0 for a time-out, ask the user to log in again.
void NetworkProvider::FailLogin(bool user_request, int status) {
    CurrentCredentials().ClearAccount();
    if (status == 403) {
        emit Bus()->SnRepRefreshUserInfoWithMaroviaTokenFailByNet(user_request, QString());
        CurrentCredentials().NotifyBlackListed();
        return;
    }
    emit Bus()->SnRepRefreshUserInfoWithMaroviaTokenFailByNet(user_request, QString::fromUtf8(kLoginAgain));
}

void NetworkProvider::SlRefreshAFTokenByNet(bool /*force*/, bool user_request) {
    Credentials& account = CurrentCredentials();
    account.SetRefreshing(true);
    // Without a refresh token there is nothing to renew, so the failure goes out without a
    // request.
    if (account.GetMaroviaRefreshToken().isEmpty()) {
        account.ClearAccount();
        emit Bus()->SnRepRefreshUserInfoWithMaroviaTokenFailByNet(user_request, QString::fromUtf8(kLoginRetryLater));
        return;
    }
    QPointer<NetworkProvider> self(this);
    // Unlike the union calls, no token is added to this path; the credentials travel in the
    // headers. That is why the error text below is logged without MaskToken.
    Api(client_->get(OwnUrl(kPathAccountRefresh)))
        .headers(BeanConvertUtils::GetAuthHeaders())
        .timeoutMs(Deadline(RequestKind::kLogin))
        .onSuccess([user_request](QNetworkReply* reply) {
            if (!AcceptLoginReply(reply, user_request, nullptr)) {
                emit Bus()->SnRepRefreshUserInfoWithMaroviaTokenFailByNet(user_request,
                                                                          QString::fromUtf8(kLoginParseError));
            }
        })
        .onFailed([self, user_request](QNetworkReply* reply) {
            const ReplyRead read = TakeReply(reply);
            ZL_LOG_WARNING("LOG_CAT_NETWORK") << "==========获取AF结果失败：" << read.status << "，" << read.error;
            if (self) {
                self->FailLogin(user_request, read.status);
            }
        })
        .exec();
}

// Open-API login ---------------------------------------------------------------------------------

void NetworkProvider::SlReqMaroviaLoginAnonymous() {
    // Asks for an anonymous access token and hands it on in the success signal; it is not stored
    // here. The failure goes out on the same signal that SlReqMaroviaGetQRCode uses, so a receiver
    // can tell the two steps apart only by the text.
    QMap<QString, QVariant> biz;
    biz.insert(QStringLiteral("clientId"), BeanConvertUtils::OpenApiAppId());
    const QString url = OpenApiUrl(kOpenApiLoginAnonymous);
    LogWrite(QStringLiteral("----------------") + url + QStringLiteral("-----------------"));
    const QMap<QString, QVariant> params =
        BeanConvertUtils::GetOpenApiParamsWithToken(BeanConvertUtils::VariantMap2JStr(biz));
    LogWrite(ParamListing(params, QStringLiteral("\n")));
    OpenApiPost(client_, url, params)
        .timeoutMs(Deadline(RequestKind::kOpenApiLogin))
        .onSuccess([](QByteArray bytes) {
            const QString body = Utf8(bytes);
            LogWrite(QStringLiteral("success: ") + body);
            QString access_token;
            // A request that went through can still carry a refusal in its body, so the converter
            // decides. access_token is read only when it returns true.
            if (BeanConvertUtils::JStr2MaroviaAnonymous(body, access_token)) {
                emit Bus()->SnRepMaroviaLoginAnonymousSuccessByNet(access_token);
            } else {
                emit Bus()->SnRepRefreshMaroviaQRFail(QStringLiteral("获取失败，请稍后重试: ") + body);
            }
        })
        .onFailed([](QByteArray error) {
            const QString text = Utf8(error);
            LogWrite(QStringLiteral("error: ") + text);
            emit Bus()->SnRepRefreshMaroviaQRFail(QStringLiteral("获取失败，请检查您的网络: ") + text);
        })
        .exec();
}

// Asks for a QR code with the token passed in. The answer gives two values: the address for the
// code and a key, which is the kind of value SlReqMaroviaQueryQRResult takes to ask for the
// outcome.
void NetworkProvider::SlReqMaroviaGetQRCode(QString access_token) {
    const QString url = OpenApiUrl(kOpenApiQrCodeKey);
    LogWrite(QStringLiteral("----------------") + url + QStringLiteral("-----------------"));
    QMap<QString, QVariant> biz;
    biz.insert(QStringLiteral("type"), 2);
    biz.insert(QStringLiteral("expiredKey"), QStringLiteral("300"));
    const QMap<QString, QVariant> params =
        BeanConvertUtils::GetOpenApiParams(BeanConvertUtils::VariantMap2JStr(biz), access_token);
    // Built before the request and captured by value: the callbacks run when params no longer
    // exists, and they add the listing to the failure text. The separator is empty, so the entries
    // run together on one line.
    const QString listing = ParamListing(params, QString());
    LogWrite(listing);
    OpenApiPost(client_, url, params)
        .timeoutMs(Deadline(RequestKind::kOpenApiLogin))
        .onSuccess([listing](QByteArray bytes) {
            const QString body = Utf8(bytes);
            LogWrite(QStringLiteral("success: ") + body);
            QString qr_code_url;
            QString uni_key;
            if (BeanConvertUtils::JStr2MaroviaQRCode(body, qr_code_url, uni_key)) {
                emit Bus()->SnRepMaroviaGetQRCodeSuccessByNet(qr_code_url, uni_key);
            } else {
                emit Bus()->SnRepRefreshMaroviaQRFail(QStringLiteral("获取失败，请稍后重试: ") + body +
                                                      QStringLiteral(" params: ") + listing);
            }
        })
        .onFailed([listing](QByteArray error) {
            const QString text = Utf8(error);
            LogWrite(QStringLiteral("error: ") + text);
            emit Bus()->SnRepRefreshMaroviaQRFail(QStringLiteral("获取失败，请检查您的网络: ") + text +
                                                  QStringLiteral(" params: ") + listing);
        })
        .exec();
}

// One poll of the QR login; the repetition is left to the receiver. An answer that arrives goes
// out on the success signal whatever its status, so the receiver has to look at the number. The
// failure signal means that the request itself failed.
void NetworkProvider::SlReqMaroviaQueryQRResult(QString access_token, QString key) {
    QMap<QString, QVariant> biz;
    biz.insert(QStringLiteral("key"), key);
    biz.insert(QStringLiteral("clientId"), BeanConvertUtils::OpenApiAppId());
    const QMap<QString, QVariant> params =
        BeanConvertUtils::GetOpenApiParams(BeanConvertUtils::VariantMap2JStr(biz), access_token);
    OpenApiPost(client_, OpenApiUrl(kOpenApiQrCodeResult), params)
        .timeoutMs(Deadline(RequestKind::kQrPoll))
        .onSuccess([](QByteArray bytes) {
            // 800 also stands for an answer that cannot be read; the converter stores a
            // confirmed login's token pair before the status goes out.
            QString message;
            int status = 800;
            // The return value is not used: if the converter leaves message and status alone, the
            // empty text and 800 set above go out.
            BeanConvertUtils::JStr2MaroviaQRReuslt(Utf8(bytes), message, status);
            emit Bus()->SnRepMaroviaQueryQRResultSuccessByNet(message, status);
        })
        .onFailed([](QByteArray error) {
            // The dialog polls again; it says meanwhile that the state could not be read.
            ZL_LOG_WARNING("LOG_CAT_NETWORK") << "获取二维码结果失败：" << Utf8(error);
            emit Bus()->SnRepMaroviaQueryQRResultFailByNet(Utf8(error));
        })
        .exec();
}

// Chat, label, update, materials, server list ---------------------------------------------------------

void NetworkProvider::SlReqChatGetReply(QString /*unused*/, ChatRequestInfo request) {
    QJsonObject body;
    body.insert(QStringLiteral("chatter"), request.chatter_id());
    body.insert(QStringLiteral("text"), request.text());
    Api(client_->post(OwnUrl(kPathChat)))
        .timeoutMs(Deadline(RequestKind::kChat))
        .headers(BeanConvertUtils::GetAuthHeaders())
        .header(QStringLiteral("SubPartnerId"), QStringLiteral("Chat"))
        .bodyJson(body)
        .onSuccess([](QByteArray bytes) {
            // A fresh object for each reply. It is shared because the receivers keep it as a chat
            // row's data and hand it back in SlReqChatClickLike.
            auto info = std::make_shared<ChatInfo>();
            if (BeanConvertUtils::JStr2ChatInfo(info, Utf8(bytes))) {
                emit Bus()->SnRepChatGetReplySuccessByNet(info);
            } else {
                emit Bus()->SnRepChatGetReplyFailByNet(QStringLiteral("解析对话失败，请稍后重试~"));
            }
        })
        .onFailed([](QByteArray error) { emit Bus()->SnRepChatGetReplyFailByNet(Utf8(error)); })
        .exec();
}

void NetworkProvider::SlReqChatClickLike(std::shared_ptr<ChatInfo> message, bool like) {
    // The message is dereferenced below to build the request body, so a null one is answered here
    // and nothing is sent.
    if (!message) {
        emit Bus()->SnRepChatLikeReplyFailByNet(tr("参数错误"));
        return;
    }
    // This address comes whole from the settings, not from rest_base_, and the request goes out
    // without the auth headers.
    Api(client_->post(feedback_url_))
        .timeoutMs(Deadline(RequestKind::kFeedback))
        .bodyJson(BeanConvertUtils::ChatInfo2FeedbackJson(*message, like))
        .onSuccess([message, like](QByteArray bytes) {
            const QJsonObject root = QJsonDocument::fromJson(bytes).object();
            // A body that is not a JSON object gives an empty object here and so an empty string,
            // which lands in the failure branch like any status other than "OK". The comparison is
            // case-sensitive.
            if (root.value(QStringLiteral("Status")).toString() == QLatin1String("OK")) {
                // The chat rows read these flags on the GUI thread: they are set there, and the
                // answer follows once they are.
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [message, like] {
                        // The flags are set as a pair, so exactly one of them holds afterwards:
                        // like = false marks the message as disliked. They change only once the
                        // service has accepted the feedback, so a failed request leaves the row as
                        // it was.
                        message->set_is_liked(like);
                        message->set_is_disliked(!like);
                        emit Bus()->SnRepChatLikeReplySuccessByNet(message);
                    },
                    Qt::QueuedConnection);
            } else {
                emit Bus()->SnRepChatLikeReplyFailByNet(NetworkProvider::tr("参数错误"));
            }
        })
        .onFailed([message](QByteArray error) { emit Bus()->SnRepChatLikeReplyFailByNet(Utf8(error)); })
        .exec();
}

void NetworkProvider::SlGetAiTagInfo() {
    Api(client_->get(OwnUrl(kPathTagGenerate)))
        .timeoutMs(Deadline(RequestKind::kLabel))
        .headers(BeanConvertUtils::GetAuthHeaders())
        .onSuccess([](QByteArray bytes) {
            const QString body = Utf8(bytes);
            const std::map<std::string, std::string> label = BeanConvertUtils::JStr2AiTagLabel(body);
            // The id is the one field this answer must have. The receiver gets it on its own and
            // the whole body besides, so other label fields can be read from there.
            const auto produce_id = label.find("ProduceID");
            if (produce_id != label.end()) {
                emit Bus()->SnRepGetAiTagInfoSuccessByNet(QString::fromStdString(produce_id->second), body);
            } else {
                emit Bus()->SnRepGetAiTagInfoFailByNet(QStringLiteral("无法找到ProduceID"));
            }
        })
        .onFailed([](QByteArray error) { emit Bus()->SnRepGetAiTagInfoFailByNet(Utf8(error)); })
        .exec();
}

// export_audio is not part of the request. It is carried through both callbacks so that the
// receiver of the answer knows which kind of export it belongs to.
void NetworkProvider::SlReqSubmitAiInfo(QString aigc_id, bool is_explicit, QString lyrics, bool export_audio) {
    QJsonObject body;
    body.insert(QStringLiteral("aigc_id"), aigc_id);
    body.insert(QStringLiteral("explicit"), is_explicit);
    body.insert(QStringLiteral("lyrics"), lyrics);
    Api(client_->post(OwnUrl(kPathTagSubmit)))
        .timeoutMs(Deadline(RequestKind::kLabel))
        .headers(BeanConvertUtils::GetAuthHeaders())
        .bodyJson(body)
        .onSuccess([export_audio](QByteArray bytes) {
            emit Bus()->SnRepSubmitAiTagInfoSuccessByNet(Utf8(bytes), export_audio);
        })
        .onFailed([export_audio](QByteArray error) {
            emit Bus()->SnRepSubmitAiTagInfoFailByNet(Utf8(error), export_audio);
        })
        .exec();
}

void NetworkProvider::ReqCheckUpdateVersion() {
    Api(client_->get(OwnUrl(kPathVersionUpdate)))
        .headers(BeanConvertUtils::GetAuthHeaders())
        .timeoutMs(Deadline(RequestKind::kUpdateCheck))
        .onSuccess([](QNetworkReply* reply) {
            // This callback takes the reply itself instead of its bytes, so it has to be released
            // here; TakeReply does that while reading the body.
            emit Bus()->SnRepCheckUpdateVersionSuccessByNet(BeanConvertUtils::JStr2AppUpdateInfo(TakeReply(reply).body));
        })
        .onFailed([](QNetworkReply* reply) {
            // The result is dropped on purpose: the call is made to release the reply, and the
            // user gets a fixed text.
            TakeReply(reply);
            emit Bus()->SnRepCheckUpdateVersionFailByNet(QStringLiteral("无法获取升级信息"));
        })
        .exec();
}

void NetworkProvider::SlReqMaterialData(QString type) {
    Api(client_->get(WithQuery(OwnUrl(kPathMaterialSounds), {{QStringLiteral("type"), type}})))
        .timeoutMs(Deadline(RequestKind::kMaterials))
        .headers(BeanConvertUtils::GetAuthHeaders())
        .onSuccess([](QByteArray bytes) {
            const QString body = Utf8(bytes);
            const QList<std::shared_ptr<MaterialData>> materials = BeanConvertUtils::JStr2MaterialDatas(body);
            // An empty list counts as a failure, whether the body was unreadable or simply lists
            // no material. The raw body serves as the text, so the receiver can see what the
            // service said.
            if (materials.isEmpty()) {
                emit Bus()->SnRepMaterialDataFailByNet(body);
            } else {
                emit Bus()->SnRepMaterialDataSuccessByNet(materials);
            }
        })
        .onFailed([](QByteArray error) { emit Bus()->SnRepMaterialDataFailByNet(Utf8(error)); })
        .exec();
}

void NetworkProvider::SlReqInternalRenderingServer() {
    Api(client_->get(OwnUrl(kPathInternalServers)))
        .headers(BeanConvertUtils::GetAuthHeaders())
        .timeoutMs(Deadline(RequestKind::kServerList))
        .onSuccess([](QByteArray bytes) {
            QList<std::shared_ptr<DebugServerInfo>> servers;
            // The return value, not the list, decides: a readable answer with no servers can still
            // be a success with an empty list if the converter says so.
            if (BeanConvertUtils::JStr2DebugServerInfos(servers, Utf8(bytes))) {
                emit Bus()->SnRepInternalRenderingServerSuccessByNet(servers);
            } else {
                emit Bus()->SnRepInternalRenderingServerFailByNet(QStringLiteral("解析数据失败"));
            }
        })
        .onFailed([](QByteArray) {
            emit Bus()->SnRepInternalRenderingServerFailByNet(QStringLiteral("获取内部服务列表失败"));
        })
        .exec();
}

// Files and audio tasks ----------------------------------------------------------------------------------

void NetworkProvider::SlUploadFile(QString url, QString file_path, NetworkProvider::UPLOAD_TYPE type, QString id) {
    // The client would send an empty part for a file it cannot open, and the service accept it.
    const QFileInfo file(file_path);
    if (!file.isFile() || !file.isReadable()) {
        emit Bus()->SnRepUploadFileFailByNet(QStringLiteral("无法读取文件: ") + file_path, id);
        return;
    }
    QString address = url;
    QMap<QString, QString> parts;
    // Picks the form fields by type. A dump goes in the part "dump" and its address gains
    // debug=true; the two audio types send the file as "file" plus the name of the task to run.
    // The names "wav2midi" and "wavsplit" are the service's own, and SlReqCheckTaskStatus compares
    // against "wavsplit" as well.
    switch (type) {
        case UPLOAD_DUMP:
            address = WithQuery(url, {{QStringLiteral("debug"), QStringLiteral("true")}});
            parts.insert(QStringLiteral("dump"), file_path);
            break;
        case UPLOAD_WAV2MIDI:
            parts.insert(QStringLiteral("file"), file_path);
            parts.insert(QStringLiteral("task"), QStringLiteral("wav2midi"));
            break;
        case UPLOAD_WAVSPLIT:
            parts.insert(QStringLiteral("file"), file_path);
            parts.insert(QStringLiteral("task"), QStringLiteral("wavsplit"));
            break;
    }
    Ovinet::HttpRequest request = client_->post(address);
    // The bearer token is for the own service only, never for an override or foreign address.
    if (IsOwnService(url)) {
        request.headers(BeanConvertUtils::GetAuthHeaders());
    }
    // Separates the uploads that start a task from a dump, because status 429 means a task limit
    // only for them. A dump answered with 429 falls through to the ordinary failure text.
    const bool audio_task = type == UPLOAD_WAV2MIDI || type == UPLOAD_WAVSPLIT;
    request.bodyFiles(parts)
        .stallTimeoutMs(Deadline(RequestKind::kTransfer))
        .registerCallback(kHandleUploadProgress,
                          QVariant::fromValue(std::function<void(qint64, qint64)>([id](qint64 sent, qint64 total) {
                              emit Bus()->SnRepUploadProgressChangedByNet(sent, total, id);
                          })))
        .onSuccess([id](QByteArray bytes) { emit Bus()->SnRepUploadFileSuccessByNet(Utf8(bytes), id); })
        .onFailed([id, audio_task, stall_s = Deadline(RequestKind::kTransfer) / 1000.0](QNetworkReply* reply) {
            // The order of the checks matters: the task limit has its own signal, and a cancelled
            // transfer gets its own text. The limit is shown in seconds as a fraction, so 30000 ms
            // reads as 30 and a scale of 5 percent reads as 1.5.
            const ReplyRead read = TakeReply(reply);
            if (read.status == 429 && audio_task) {
                emit Bus()->SnRepTaskCountLimit(id);
            } else if (read.code == QNetworkReply::OperationCanceledError) {
                // Nothing here cancels an upload but its stall time: Qt's text would only say "canceled".
                emit Bus()->SnRepUploadFileFailByNet(tr("上传中断：%1 秒没有任何数据传输").arg(stall_s), id);
            } else {
                emit Bus()->SnRepUploadFileFailByNet(read.error, id);
            }
        });
    // A null result means the request was not started, so neither callback above will run. The
    // file was readable at the check, but it can vanish or be locked before the client opens it.
    if (!request.exec()) {
        // A file that cannot be opened sends nothing; the caller still gets its answer.
        emit Bus()->SnRepUploadFileFailByNet(QStringLiteral("无法读取文件: ") + file_path, id);
    }
}

// Asks how far the task for a file has come and turns the answer into the caller's next step:
// upload, ask again, fetch the results or give up. The file is known by its hash, so the signals
// carry file_hash rather than an id.
void NetworkProvider::SlReqCheckTaskStatus(QString file_hash, bool first_check, QString task, QString file_format) {
    QString address = CurrentNetworkEnvironment().TaskServiceAddress();
    if (address.isEmpty()) {
        address = OwnUrl(kPathUtils);
    }
    Ovinet::HttpRequest request = client_->get(WithQuery(address, {{QStringLiteral("task"), task},
                                                                   {QStringLiteral("file_hash"), file_hash},
                                                                   {QStringLiteral("file_format"), file_format}}));
    // The address may be an override from the environment, so it is checked like an upload
    // address. The auth headers go along when it points to the same service as rest_base_, even
    // with another path.
    if (IsOwnService(address)) {
        request.headers(BeanConvertUtils::GetAuthHeaders());
    }
    request.timeoutMs(Deadline(RequestKind::kTaskCheck))
        .onSuccess([file_hash, first_check, task](QByteArray bytes) {
            const QJsonValue status_value = QJsonDocument::fromJson(bytes).object().value(QStringLiteral("status"));
            // The number in the JSON body decides, not the HTTP status. A missing field, an
            // unreadable body or a status sent as the string "200" counts as 404. A number that is
            // not whole, such as 200.5, becomes 0 and ends in the unknown-status branch.
            const int status = status_value.isDouble() ? status_value.toInt() : 404;
            if (status == 404) {
                // On the first check an unknown hash means the file has yet to be sent. On a later
                // one the caller is told to check again instead, so the same file is not uploaded
                // a second time.
                if (first_check) {
                    emit Bus()->SnRepTaskStartUpload(file_hash);
                } else {
                    emit Bus()->SnRepTaskNeedCheckStatus(file_hash);
                }
            } else if (status == 202) {
                emit Bus()->SnRepTaskNeedCheckStatus(file_hash);
            } else if (status == 200) {
                const QString body = Utf8(bytes);
                // Pairs each address with whether it is the accompaniment. The places in the array
                // are fixed: the test below reads 0 as the file, 1 as the accompaniment and 2 as
                // the vocals.
                const std::pair<QString, bool> results[] = {
                    {BeanConvertUtils::JStr2TaskFileUrl(body), false},
                    {BeanConvertUtils::JStr2TaskAccompanyUrl(body), true},
                    {BeanConvertUtils::JStr2TaskVocalsUrl(body), false},
                };
                // A finished task that names no result would leave its row waiting for ever; a
                // separation needs both the accompaniment and a vocal file.
                const bool named = task == QLatin1String("wavsplit")
                                       ? !results[1].first.isEmpty() &&
                                             (!results[0].first.isEmpty() || !results[2].first.isEmpty())
                                       : !results[0].first.isEmpty() || !results[1].first.isEmpty() ||
                                             !results[2].first.isEmpty();
                // For "wavsplit", an accompaniment alone fails here, while an accompaniment with
                // either a file or a vocals address passes. For another task a single address of
                // the three is enough.
                if (!named) {
                    emit Bus()->SnRepCheckTaskStatusFailByNet(file_hash, QStringLiteral("任务结果缺少文件地址"));
                    return;
                }
                // One signal for each address found, so a separation with accompaniment and vocals
                // sends two for the same hash and the receiver tells them apart by the flag.
                for (const auto& [url, accompaniment] : results) {
                    if (!url.isEmpty()) {
                        emit Bus()->SnRepTaskServerSuccess(file_hash, url, accompaniment);
                    }
                }
            } else {
                // Nothing would ever ask again: the row would stay "running" until closed.
                emit Bus()->SnRepCheckTaskStatusFailByNet(file_hash, QStringLiteral("未知的任务状态: %1").arg(status));
            }
        })
        .onFailed([file_hash](QByteArray error) { emit Bus()->SnRepCheckTaskStatusFailByNet(file_hash, Utf8(error)); })
        .exec();
}

// Fetches a file to save_path and reports start, progress and end with the same url, type and id,
// by which the receivers match them. No auth headers are added, whatever host the address names.
void NetworkProvider::SlDownloadFile(QString url, QString save_path, NetworkProvider::DOWNLOAD_TYPE type, QString id) {
    Ovinet::HttpRequest request = client_->get(url);
    // Lets the client follow redirects, for example to a storage host, but not from https down to
    // http.
    request.networkRequest().setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                          QNetworkRequest::NoLessSafeRedirectPolicy);
    // The time limit counts a pause in the data, not the whole transfer, so a large file may take
    // longer than 30 seconds as long as bytes keep coming.
    request.downloadTo(save_path)
        .stallTimeoutMs(Deadline(RequestKind::kTransfer))
        .registerCallback(kHandleDownloadFileProgress,
                          QVariant::fromValue(std::function<void(qint64, qint64)>(
                              [url, type, id](qint64 received, qint64 total) {
                                  emit Bus()->SnRepDownloadProgressChangedByNet(url, received, total, type, id);
                              })))
        .registerCallback(kHandleDownloadFileError, QVariant::fromValue(std::function<void(QString)>(
                                                        [url, type, id](QString) {
                                                            // The client's own error text is ignored in favour
                                                            // of a fixed one. The wrapped function type has to
                                                            // stay as it is: QVariant keeps the exact type, and
                                                            // a std::function with other parameters would not be
                                                            // read back as this one.
                                                            emit Bus()->SnRepDownloadFailByNet(
                                                                url, QString::fromUtf8(kDownloadFailed), type, id);
                                                        })))
        .onSuccess([url, save_path, type, id](QNetworkReply* reply) {
            // The body has gone to the file, so there is nothing to read, but the reply still has
            // to be released here.
            reply->deleteLater();
            emit Bus()->SnRepDownloadSuccessByNet(url, save_path, type, id);
        });
    Ovinet::HttpResponse* response = request.exec();
    // No response object means no transfer, so the failure is sent from here and the start signal
    // is left out.
    if (!response) {
        emit Bus()->SnRepDownloadFailByNet(url, QString::fromUtf8(kDownloadFailed), type, id);
        return;
    }
    // Sent after exec because it carries the response object that exec returns, which gives the
    // receiver a handle on the running transfer.
    emit Bus()->SnRepDownloadStart(url, type, id, response);
}

}  // namespace zerlin
