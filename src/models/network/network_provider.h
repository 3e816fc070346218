#pragma once
#include <QString>

#include <memory>

#include "models/model_provider_interface.h"
#include "models/network/chat_request_info.h"

namespace Ovinet {
class HttpClient;
}  // namespace Ovinet

namespace zerlin {

class ChatInfo;

/// Provider kind 1: the one place that talks to the REST service and the open API. Lives on
/// its own thread; reached only through the bus's request signals, answers on the bus.
class NetworkProvider final : public ModelProviderInterface {
    Q_OBJECT
public:
    /// What an upload is for; carried unchanged from the request to its answers.
    enum UPLOAD_TYPE {
        UPLOAD_DUMP = 0,
        UPLOAD_WAV2MIDI = 1,
        UPLOAD_WAVSPLIT = 2,
    };
    Q_ENUM(UPLOAD_TYPE)

    /// What a download is for; the provider only passes it on to the answers.
    enum DOWNLOAD_TYPE {
        DOWNLOAD_USER_AVATAR = 0,
        DOWNLOAD_SINGER_AVATAR = 1,
        DOWNLOAD_SINGER_TRACK_BG = 2,
        DOWNLOAD_SINGER_TRACK_ORIGINAL = 3,
        DOWNLOAD_CHATTER_AVATAR = 4,
        DOWNLOAD_APP_INSTALLER = 5,
        DOWNLOAD_EVENT_IMAGE = 6,
        DOWNLOAD_MATERIAL_AUDIO = 7,
        DOWNLOAD_MATERIAL_PATTERN = 8,
        DOWNLOAD_TASK_WAV2MIDI = 9,
        DOWNLOAD_TASK_ACCOMPANIMENT = 10,
        DOWNLOAD_TASK_VOCALS = 11,
        DOWNLOAD_BANNER_PACKAGE = 12,
        DOWNLOAD_AI_TAG_AUDIO = 13,
    };
    Q_ENUM(DOWNLOAD_TYPE)

    // Configuration of the three service addresses, read when the thread starts; the defaults
    // are the deployment values of app_constants.h.
    static constexpr char kSettingsGroup[] = "app_setting";
    static constexpr char kRestBaseKey[] = "rest_service_base";
    static constexpr char kOpenApiBaseKey[] = "open_api_base";
    static constexpr char kFeedbackUrlKey[] = "chat_feedback_url";
    /// Every request's deadline in percent of its kind's (100 when not set): a slow link may
    /// want more. Read when the thread starts.
    static constexpr char kDeadlinePercentKey[] = "request_deadline_percent";

    /// What a request is for, which sets its deadline (RequestDeadlineMs).
    enum class RequestKind {
        kLogin,          // token refresh, login, account refresh
        kOpenApiLogin,   // anonymous login, QR code
        kQrPoll,         // one look at the QR code's state; the dialog looks again
        kChat,           // a chat answer, which the service makes up first
        kFeedback,       // a chat rating
        kLabel,          // the export label: its id and its submission
        kUpdateCheck,
        kMaterials,
        kServerList,
        kTaskCheck,
        kTransfer,       // an upload or a download: no limit on the whole, only on a stall
    };
    /// Milliseconds: the whole exchange's deadline, or for kTransfer the longest time in which
    /// no byte may move. `percent` scales it (at least 1 ms).
    static int RequestDeadlineMs(RequestKind kind, int percent = 100);

    explicit NetworkProvider(QObject* parent = nullptr);
    ~NetworkProvider() override;

    /// The run's trace id (a UUID without braces), made when the provider's thread starts;
    /// empty before that. Any thread.
    static QString TraceId();

    /// Update check; connected to the bus like a slot but declared as a plain member.
    void ReqCheckUpdateVersion();
    /// Refresh of the platform tokens at the own service (skipped for a user request), then
    /// the login with them.
    void RefreshWithMaroviaToken(bool user_request);

public slots:
    /// Runs on the provider's thread when it starts: connects the bus, makes the HTTP client
    /// and the trace id, then announces SnNetworkInitSuccess.
    void SlThreadInit() override;
    void SlRefreshUserInfoWithMaroviaTokenByNet(bool force, bool user_request);
    /// Not connected to any signal; reached by invoking it by name. `force` has no effect.
    void SlRefreshAFTokenByNet(bool force, bool user_request);
    /// The first argument has no effect on the request.
    void SlReqChatGetReply(QString unused, zerlin::ChatRequestInfo request);
    void SlReqChatClickLike(std::shared_ptr<ChatInfo> message, bool like);
    void SlReqMaroviaLoginAnonymous();
    void SlReqMaroviaGetQRCode(QString access_token);
    void SlReqMaroviaQueryQRResult(QString access_token, QString key);
    void SlReqInternalRenderingServer();
    void SlUploadFile(QString url, QString file_path, NetworkProvider::UPLOAD_TYPE type, QString id);
    void SlDownloadFile(QString url, QString save_path, zerlin::NetworkProvider::DOWNLOAD_TYPE type, QString id);
    void SlReqMaterialData(QString type);
    void SlReqCheckTaskStatus(QString file_hash, bool first_check, QString task, QString file_format);
    void SlGetAiTagInfo();
    void SlReqSubmitAiInfo(QString aigc_id, bool is_explicit, QString lyrics, bool export_audio);

private:
    void ConnectBus();
    /// GET own "/union/login/" + the account's current platform access token.
    void RequestLogin(bool user_request);
    /// The common failure of the login and the token refresh: log out, then Fail (with the
    /// black-list event after it for a 403).
    void FailLogin(bool user_request, int status);
    /// True when `url` has the own REST base's scheme, host and port: only there does the
    /// bearer token go.
    bool IsOwnService(const QString& url) const;
    QString OwnUrl(const char* path) const;
    QString OpenApiUrl(const char* path) const;

    /// The kind's deadline as this provider applies it.
    int Deadline(RequestKind kind) const { return RequestDeadlineMs(kind, deadline_percent_); }

    Ovinet::HttpClient* client_ = nullptr;  // owned; made on the provider's thread
    int deadline_percent_ = 100;
    QString rest_base_;
    QString open_api_base_;
    QString feedback_url_;
};

}  // namespace zerlin
