#pragma once
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "models/credentials.h"
#include "models/network/network_provider.h"

namespace zerlin {

class TokenVault;

/// One chat persona of the account: the key it stands under in the login reply, its display
/// name and the address of its avatar.
class Chatter {
public:
    Chatter(QString id, QString name, QString image)
        : id_(std::move(id)), name_(std::move(name)), image_(std::move(image)) {}

    const QString& id() const { return id_; }
    const QString& name() const { return name_; }
    const QString& image() const { return image_; }

private:
    QString id_;
    QString name_;
    QString image_;
};

/// The signed-in user: the own service's token pair, the music platform's token pair, the
/// profile and the chat personas. Process-wide. The network thread writes it while parsing
/// login answers; the GUI, rendering and network threads read it. Every field is guarded by the
/// account's mutex and every getter returns a copy. The object lives on the GUI thread, so its
/// download slots run there.
class UserAccount final : public QObject, public Credentials {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    static constexpr char kSettingsGroup[] = "account_1";
    static constexpr char kAccessTokenKey[] = "account_marovia_access_token";
    static constexpr char kRefreshTokenKey[] = "account_marovia_refresh_token";
    static constexpr char kExpireDateKey[] = "account_refresh_token_expire_date";
    static constexpr char kExpireDateFormat[] = "yyyy-MM-dd hh:mm:ss";
    static constexpr char kDefaultAvatar[] = ":/img/home/login_default";

    explicit UserAccount(QObject* parent = nullptr);
    ~UserAccount() override;

    static UserAccount* GetInstance();

    // State --------------------------------------------------------------------------------
    /// Own access token, own refresh token and unionId all set.
    bool IsLogin() const override;
    /// The music platform's refresh token is set and its expiry lies ahead of the clock.
    bool IsMaroviaTokenValid() const override;
    /// A login or token refresh is running. Any thread.
    bool IsRefreshing() const override { return refreshing_.load(); }
    void SetRefreshing(bool refreshing) override { refreshing_.store(refreshing); }

    // Tokens -------------------------------------------------------------------------------
    /// Stores a new music-platform pair, valid for 7 days less 5 seconds, in memory and at rest.
    /// An empty access or refresh token changes nothing.
    void SetMaroviaToken(const QString& access, const QString& refresh) override;
    // Memory only: for the start-up restore and the logout.
    void SetMaroviaAccessToken(const QString& token);
    void SetMaroviaRefreshToken(const QString& token);
    void SetMaroviaTokenExpireTime(const QDateTime& expiry);
    void SetAccessToken(const QString& token);
    void SetRefreshToken(const QString& token);
    /// Logout: empties the tokens in memory and at rest, the profile and the chat personas.
    void ClearAccount() override;
    /// Restores the music platform's pair stored by an earlier run; an expiry text that does
    /// not parse leaves the pair invalid.
    void LoadAccountFromSettings();

    // Answers of the own service -----------------------------------------------------------
    /// The login or refresh answer. False, with nothing changed, when it lacks either token or
    /// "singers". A "chatters" element replaces the chat personas.
    bool ParseLoginJson(const QString& text) override;
    /// The answer to the music-platform token refresh; stores the pair when "data" holds both.
    void ParseMaroviaTokenJson(const QString& text) override;
    /// Announces the black-listing to the home screen.
    void NotifyBlackListed() override;
    void ParseUserInfoJson(const QJsonObject& user);
    /// Appends one Chatter per element that has a key (its first key is the id).
    void ParseChattersJson(const QJsonArray& array, QList<std::shared_ptr<Chatter>>& chatters);

    // Profile ------------------------------------------------------------------------------
    /// The own service's refresh token: the Bearer credential of its requests and of synthesis.
    QString GetRefreshToken() const override;
    QString GetMaroviaAccessToken() const override;
    QString GetMaroviaRefreshToken() const override;
    QString GetName() const;
    QString GetAvatarImgUrl() const;
    QString GetUnionId() const override;
    QDateTime GetMaroviaTokenExpireTime() const override;
    bool GetVinylVipFlag() const;
    QList<std::shared_ptr<Chatter>> GetChatters() const;
    /// The first persona whose id equals `id` exactly, or null.
    std::shared_ptr<Chatter> GetChatter(const QString& id) const;
    void SetName(const QString& name);
    void SetAvatarImgUrl(const QString& url);
    void SetUnionId(const QString& union_id);

    /// The cached avatar file, or kDefaultAvatar for the platform's default pictures, a file not
    /// cached yet or an address whose tail is not a plain file name.
    QString GetAvatarImgPath() const;
    /// Announces a cached avatar, or requests its download (type 0).
    void PrepareUserAvatarImg();
    /// The same for every persona with an image (type 4).
    void PrepareChatterAvatarImgs();

    /// Where the music platform's pair rests between runs besides the settings; null keeps it in
    /// the owner-only settings file alone.
    void SetTokenVault(std::unique_ptr<TokenVault> vault);
    /// The time source of the token expiry; the local wall clock by default.
    void SetClock(Clock clock);

    // Earlier names of the rendering side.
    void set_refresh_token(const QString& token) { SetRefreshToken(token); }
    void set_token_refreshing(bool refreshing) { SetRefreshing(refreshing); }

public slots:
    void SlUpdateMaroviaAvatarImgUrlSuccess(QString url, QString file, NetworkProvider::DOWNLOAD_TYPE type,
                                            QString hash_id);
    void SlUpdateChatterAvatarImgSuccess(QString url, QString file, NetworkProvider::DOWNLOAD_TYPE type,
                                         QString hash_id);

private:
    template <typename T>
    T Read(const T& field) const {
        std::lock_guard<std::mutex> lock(mutex_);
        return field;
    }
    template <typename T>
    void Write(T& field, const T& value) {
        std::lock_guard<std::mutex> lock(mutex_);
        field = value;
    }
    QDateTime Now() const;
    // Writes the pair to the vault when there is one, else to the settings file.
    void StorePairAtRest(const QString& access, const QString& refresh);

    mutable std::mutex mutex_;
    std::atomic<bool> refreshing_{false};
    QString access_token_;
    QString refresh_token_;
    QString marovia_access_token_;
    QString marovia_refresh_token_;
    QString name_;
    QString avatar_img_url_;
    QString union_id_;
    QDateTime marovia_token_expire_time_;
    QList<std::shared_ptr<Chatter>> chatters_;
    bool vinyl_vip_flag_ = false;
    Clock clock_;
    // Apart from the fields' lock: the vault may wait on the desktop's secret store.
    std::mutex vault_mutex_;
    std::unique_ptr<TokenVault> vault_;
};

/// The avatar cache file of an image address: the address's tail inside "HeadImg"; empty when
/// that tail is not one plain file name.
QString AvatarCachePath(const QString& url);

}  // namespace zerlin
