#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <map>
#include <memory>
#include <shared_mutex>

#include "models/network/chat_request_info.h"
#include "models/network/network_provider.h"
#include "models/rendering/work_rendering_request_event.h"
#include "models/rendering/work_rendering_response_event.h"
#include "ovinet/http_response_fwd.h"
#include "util/singleton.h"

class QThread;

namespace zerlin {

class AppUpdateInfo;
class ChatInfo;
class DebugServerInfo;
class Document;
class LocalProvider;
class MaterialData;
class ModelProviderInterface;
class TemplateWorkInfo;
class UserWorkInfo;

/// The bus between the user interface and the providers: creates the providers by kind (each
/// but the local-settings one on its own QThread), carries every request and answer as one of
/// its signals, and forwards the synchronous settings accessors. Created on the GUI thread;
/// the signals, the settings accessors, HasProvider and GetLocalProvider may be used from any
/// thread, the other members are for the GUI thread.
class ModelProvider final : public QObject {
    Q_OBJECT
public:
    enum ProviderKind {
        kWorkRenderingProvider = 0,
        kNetworkProvider = 1,
        kLocalProvider = 2,
        kProtoProvider = 3,
        kResourceProvider = 4,
        kDatabaseProvider = 5,
    };

    explicit ModelProvider(QObject* parent = nullptr);
    ~ModelProvider() override;

    static ModelProvider* GetInstance() { return Singleton<ModelProvider>::GetInstance(); }

    // Provider creation ------------------------------------------------------------------
    /// Creates the provider of `kind`; a kind outside 0..5, or one already present, creates
    /// nothing.
    void CreateProvider(int kind, bool threaded);
    void InitLocalProvider();
    void InitNetworkProvider();
    void InitGrpcProvider();
    void InitBaseProviders();
    /// The document whose work the rendering provider renders, made now or later (null: none).
    /// The works centre hands its document here. Any thread.
    void SetRenderingDocument(const Document* document);
    const Document* rendering_document() const { return rendering_document_.load(std::memory_order_acquire); }

    /// Off the GUI thread the pointer may be released at any time: use the settings accessors
    /// below, which hold the provider for the length of the call.
    LocalProvider* GetLocalProvider();
    /// The provider of `kind` until the bus releases it; null when there is none.
    ModelProviderInterface* GetProvider(int kind) const;
    bool HasProvider(int kind) const;

    /// Blocks until every provider thread released by SnRelease has ended, then deletes the
    /// threads and providers still waiting for the event loop. For the end of main, after the
    /// event loop has stopped and can no longer run their deferred deletion.
    void WaitForProviderThreads();

    // Settings, forwarded to the local-settings provider (fallbacks when there is none) --
    bool GetSettingBool(const char* group, const char* key, bool default_value);
    QByteArray GetSettingByteArray(const char* group, const char* key, const QByteArray& default_value);
    double GetSettingDouble(const char* group, const char* key, double default_value);
    int GetSettingInt(const char* group, const char* key, int default_value);
    /// An invalid QVariant (not the default) when there is no local-settings provider.
    QVariant GetProjectSetting(const char* group, const char* key, const QVariant& default_value);
    QString GetSettingString(const char* group, const char* key, const QString& default_value);
    QStringList GetSettingStringList(const char* group, const char* key);
    /// False when there is no local-settings provider or the file could not be written.
    bool SetSetting(const char* group, const char* key, const QVariant& value);

signals:
    void SnRelease();
    void SnNetworkInitSuccess();
    void SnGrpcInitSuccess();
    void SnReqRenderingByWorkRendering(WorkRenderingRequestEvent);
    void SnRepRenderingByWorkRendering(WorkRenderingResponseEvent);
    void SnReqGetUserWorkInfoListByDB();
    void SnReqInsertWorkInfoByDB(int, std::shared_ptr<UserWorkInfo>);
    void SnReqInsertWorkInfoListByDB(QList<std::shared_ptr<UserWorkInfo>>);
    void SnReqUpdateUserWorkInfoByDB(std::shared_ptr<UserWorkInfo>);
    void SnReqUpdateUserWorkInfoPathByDB(int, QString);
    void SnReqUpdateUserWorkInfoSingersByDB(int, QStringList);
    void SnReqUpdateUserWorkInfoModifyTimeByDB(int, QDateTime);
    void SnReqDeleteUserWorkInfoListByDB(QList<int>);
    void SnRepGetUserWorksSuccessByDB(QList<std::shared_ptr<UserWorkInfo>>);
    void SnRepInsertWorkInfoFailByDb(int, std::shared_ptr<UserWorkInfo>);
    void SnRepInsertWorkInfoSuccessByDb(int, int, std::shared_ptr<UserWorkInfo>);
    void SnReqRefreshUserInfoWithMaroviaTokenByNet(bool, bool);
    void SnReqChatGetReplyByNet(QString, ChatRequestInfo);
    void SnReqChatLikeByNet(std::shared_ptr<ChatInfo>, bool);
    void SnReqMaroviaLoginAnonymousByNet();
    void SnReqMaroviaGetQRCodeByNet(QString);
    void SnReqMaroviaQueryQRResultByNet(QString, QString);
    void SnReqInternalRenderingServerByNet();
    void SnReqUploadFileByNet(QString, QString, NetworkProvider::UPLOAD_TYPE, QString);
    void SnReqDownloadFileByNet(QString, QString, NetworkProvider::DOWNLOAD_TYPE, QString);
    void SnReqCheckUpdateVersionByNet();
    void SnReqMaterialData(QString);
    void SnReqCheckTaskStatus(QString, bool, QString, QString);
    void SnReqGetAiTagInfo();
    void SnReqSubmitAiTagInfo(QString, bool, QString, bool);
    void SnRepRefreshUserInfoWithMaroviaTokenFailByNet(bool, QString);
    void SnRepRefreshUserInfoWithMaroviaTokenSuccessByNet(bool);
    void SnRepChatGetReplyFailByNet(QString);
    void SnRepChatLikeReplyFailByNet(QString);
    void SnRepChatLikeReplySuccessByNet(std::shared_ptr<ChatInfo>);
    void SnRepChatGetReplySuccessByNet(std::shared_ptr<ChatInfo>);
    void SnRepRefreshMaroviaQRFail(QString);
    void SnRepMaroviaLoginAnonymousSuccessByNet(QString);
    void SnRepMaroviaGetQRCodeSuccessByNet(QString, QString);
    void SnRepMaroviaQueryQRResultSuccessByNet(QString, int);
    /// One look at the QR code's state failed (the client's text); the dialog looks again.
    void SnRepMaroviaQueryQRResultFailByNet(QString);
    void SnRepInternalRenderingServerSuccessByNet(QList<std::shared_ptr<DebugServerInfo>>);
    void SnRepInternalRenderingServerFailByNet(QString);
    void SnRepUploadFileFailByNet(QString, QString);
    void SnRepUploadFileSuccessByNet(QString, QString);
    void SnRepUploadProgressChangedByNet(qlonglong, qlonglong, QString);
    void SnRepCheckUpdateVersionFailByNet(QString);
    void SnRepCheckUpdateVersionSuccessByNet(std::shared_ptr<AppUpdateInfo>);
    void SnRepDownloadStart(QString, NetworkProvider::DOWNLOAD_TYPE, QString, Ovinet::HttpResponse*);
    void SnRepDownloadProgressChangedByNet(QString, qlonglong, qlonglong, NetworkProvider::DOWNLOAD_TYPE, QString);
    void SnRepDownloadFailByNet(QString, QString, NetworkProvider::DOWNLOAD_TYPE, QString);
    void SnRepDownloadSuccessByNet(QString, QString, NetworkProvider::DOWNLOAD_TYPE, QString);
    void SnRepMaterialDataFailByNet(QString);
    // A const reference: a non-const one cannot be queued, so the answer would never reach the
    // GUI thread from the network provider's.
    void SnRepMaterialDataSuccessByNet(const QList<std::shared_ptr<MaterialData>>&);
    void SnRepCheckTaskStatusFailByNet(QString, QString);
    void SnRepTaskStartUpload(QString);
    void SnRepTaskNeedCheckStatus(QString);
    void SnRepTaskServerSuccess(QString, QString, bool);
    void SnRepTaskServerSuccess(QString, QString);
    void SnRepTaskCountLimit(QString);
    void SnRepGetAiTagInfoFailByNet(QString);
    void SnRepGetAiTagInfoSuccessByNet(QString, QString);
    void SnRepSubmitAiTagInfoFailByNet(QString, bool);
    void SnRepSubmitAiTagInfoSuccessByNet(QString, bool);
    void SnReqLoadTemplateWorksByResource();
    void SnRepLoadTemplateWorksSuccessByResource(QList<std::shared_ptr<TemplateWorkInfo>>);

public slots:
    /// Emits SnRelease on every provider in kind order and empties the map; does not wait.
    void SlRelease();

private:
    // Runs `read` on the local-settings provider while holding the map, so a release cannot
    // delete it mid-call; `fallback` when there is none.
    template <typename Result, typename Read>
    Result WithLocalProvider(Result fallback, Read read) const;

    // Guards the map: written on the GUI thread, read by the settings accessors on any thread.
    mutable std::shared_mutex providers_mutex_;
    std::map<int, ModelProviderInterface*> providers_;  // not owned: deleted via deleteLater
    std::atomic<const Document*> rendering_document_{nullptr};  // written under providers_mutex_
    QList<QPointer<QThread>> threads_;
};

}  // namespace zerlin
