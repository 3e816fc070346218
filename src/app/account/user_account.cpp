/*
 * Holds the user in memory: profile, personas and two token pairs, of which only the marovia pair
 * is also stored, in the vault or else in the settings. Server answers enter through the Parse
 * methods, and LoadAccountFromSettings brings the stored pair back. mutex_ guards the fields and
 * vault_mutex_ the vault; neither is recursive, and no method here holds both, so slow vault calls
 * do not hold up readers of the fields. Missing avatar pictures are requested through
 * ModelProvider's signal, and finished downloads return to the two slots at the end.
 */
#include "app/account/user_account.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QThread>

#include "app/account/token_vault.h"
#include "app/services/home_module_service.h"
#include "center/singer_handle.h"
#include "common/log_line.h"
#include "models/model_provider.h"
#include "util/app_paths.h"
#include "util/singleton.h"
#include "works/bean/ai_singer.h"

namespace zerlin {

namespace {

// Addresses ending with these are the platform's stock pictures: show our own default instead.
constexpr const char* kPlatformDefaultAvatars[] = {"/avatar/default_avatar_male.jpg",
                                                   "/avatar/default_avatar_female.jpg"};
// Tokens never reach a log line.
constexpr char kMasked[] = "***";

// Broken JSON or a root that is not an object gives an empty object, so callers only need to test
// for their keys.
QJsonObject RootOf(const QString& text) { return QJsonDocument::fromJson(text.toUtf8()).object(); }

void WriteSetting(const char* key, const QString& value) {
    ModelProvider::GetInstance()->SetSetting(UserAccount::kSettingsGroup, key, value);
}

// The providers and the rendering side reach the account only through its face. Installed while
// the library loads, before any provider can start; asked anew on every use, so a destroyed and
// remade account is found as before.
[[maybe_unused]] const bool kCredentialsInstalled = [] {
    InstallCredentials([]() -> Credentials& { return *UserAccount::GetInstance(); });
    return true;
}();

}  // namespace

QString AvatarCachePath(const QString& url) {
    const QString name = AppPaths::FileNameOfPath(url);
    // The name comes from a server's address, so one that is not a plain file name gives an empty
    // path. Callers must test for that before using the path.
    if (!IsPlainFileName(name)) {
        return {};
    }
    return AppPaths::HeadImgDir() + QDir::separator() + name;
}

UserAccount::UserAccount(QObject* parent) : QObject(parent) {
    // First use may come from a rendering or network thread; the download slots belong on the
    // GUI thread.
    if (QCoreApplication::instance() != nullptr && thread() != QCoreApplication::instance()->thread()) {
        // Qt refuses to move an object that has a parent, so an account first made on another
        // thread must be made without one.
        moveToThread(QCoreApplication::instance()->thread());
    }
    ModelProvider* bus = ModelProvider::GetInstance();
    // Both slots hear of every finished download and pick out their own by type. The automatic
    // connection looks at the receiver's thread on each emit, so the move above decides where they
    // run.
    connect(bus, &ModelProvider::SnRepDownloadSuccessByNet, this, &UserAccount::SlUpdateMaroviaAvatarImgUrlSuccess);
    connect(bus, &ModelProvider::SnRepDownloadSuccessByNet, this, &UserAccount::SlUpdateChatterAvatarImgSuccess);
}

UserAccount::~UserAccount() = default;

UserAccount* UserAccount::GetInstance() { return Singleton<UserAccount>::GetInstance(); }

void UserAccount::NotifyBlackListed() { emit HomeModuleService::GetInstance()->SnUserEventAtBlackListByHomeService(); }

QDateTime UserAccount::Now() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // The clock runs while mutex_ is held, so it must not call back into the account.
    return clock_ ? clock_() : QDateTime::currentDateTime();
}

void UserAccount::SetClock(Clock clock) {
    std::lock_guard<std::mutex> lock(mutex_);
    clock_ = std::move(clock);
}

void UserAccount::SetTokenVault(std::unique_ptr<TokenVault> vault) {
    // A lock of its own, because the vault is used under it and its calls may block.
    std::lock_guard<std::mutex> lock(vault_mutex_);
    vault_ = std::move(vault);
}

// State -----------------------------------------------------------------------------------

bool UserAccount::IsLogin() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return !access_token_.isEmpty() && !refresh_token_.isEmpty() && !union_id_.isEmpty();
}

bool UserAccount::IsMaroviaTokenValid() const {
    // Taken before the lock, since Now locks mutex_ itself and would deadlock inside it.
    const QDateTime now = Now();
    std::lock_guard<std::mutex> lock(mutex_);
    // An invalid expiry counts as expired, and so does the expiry instant itself.
    return !marovia_refresh_token_.isEmpty() && marovia_token_expire_time_.isValid() &&
           now < marovia_token_expire_time_;
}

// Tokens ----------------------------------------------------------------------------------

void UserAccount::SetMaroviaToken(const QString& access, const QString& refresh) {
    // Half a pair is ignored as a whole, so the previous pair and its expiry stay in force.
    if (access.isEmpty() || refresh.isEmpty()) {
        return;
    }
    SetMaroviaAccessToken(access);
    SetMaroviaRefreshToken(refresh);
    StorePairAtRest(access, refresh);
    // The settings keep whole seconds, so memory keeps the same instant.
    const QString expiry_text = Now().addDays(7).addSecs(-5).toString(QLatin1String(kExpireDateFormat));
    WriteSetting(kExpireDateKey, expiry_text);
    SetMaroviaTokenExpireTime(QDateTime::fromString(expiry_text, QLatin1String(kExpireDateFormat)));
    ZL_LOG_DEBUG("LOG_CAT_APP") << "login refresh token success, access: " << kMasked << " refresh: " << kMasked
                                << " expire time: " << expiry_text;
}

void UserAccount::StorePairAtRest(const QString& access, const QString& refresh) {
    bool in_vault = false;
    {
        std::lock_guard<std::mutex> lock(vault_mutex_);
        in_vault = vault_ && vault_->Store(access, refresh);
    }
    // Once the vault has taken the pair, the settings are blanked so that no plain copy remains
    // there. Without a vault, or when it fails, the settings hold the pair instead.
    WriteSetting(kAccessTokenKey, in_vault ? QString() : access);
    WriteSetting(kRefreshTokenKey, in_vault ? QString() : refresh);
}

void UserAccount::SetMaroviaAccessToken(const QString& token) { Write(marovia_access_token_, token); }

void UserAccount::SetMaroviaRefreshToken(const QString& token) {
    {
        // The lock ends before the log line, so writing the log does not keep other threads
        // waiting.
        std::lock_guard<std::mutex> lock(mutex_);
        marovia_refresh_token_ = token;
    }
    ZL_LOG_DEBUG("LOG_CAT_APP") << "设置marovia token: " << kMasked;
}

void UserAccount::SetMaroviaTokenExpireTime(const QDateTime& expiry) { Write(marovia_token_expire_time_, expiry); }

void UserAccount::SetAccessToken(const QString& token) { Write(access_token_, token); }

void UserAccount::SetRefreshToken(const QString& token) { Write(refresh_token_, token); }

void UserAccount::ClearAccount() {
    SetRefreshing(false);
    {
        // The stored copies go first, then the memory. The vault is cleared under its own lock,
        // which is released before mutex_ is taken.
        std::lock_guard<std::mutex> lock(vault_mutex_);
        if (vault_) {
            vault_->Clear();
        }
    }
    WriteSetting(kAccessTokenKey, QString());
    WriteSetting(kRefreshTokenKey, QString());
    WriteSetting(kExpireDateKey, QString());
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // IsLogin needs all three of access_token_, refresh_token_ and union_id_; clearing them
        // under one lock means no reader sees half a logout.
        access_token_.clear();
        refresh_token_.clear();
        marovia_access_token_.clear();
        name_.clear();
        avatar_img_url_.clear();
        union_id_.clear();
        // The next user must not talk to this user's personas.
        chatters_.clear();
    }
    // Stands outside the block above because this setter locks mutex_ itself.
    SetMaroviaRefreshToken(QString());
    SetRefreshing(false);
}

void UserAccount::LoadAccountFromSettings() {
    ModelProvider* bus = ModelProvider::GetInstance();
    QString access;
    QString refresh;
    bool from_vault = false;
    {
        std::lock_guard<std::mutex> lock(vault_mutex_);
        // The vault counts only when it yields a refresh token. Otherwise both halves are read
        // from the settings, so the two sources are never mixed in one pair.
        from_vault = vault_ && vault_->Load(access, refresh) && !refresh.isEmpty();
    }
    if (!from_vault) {
        access = bus->GetSettingString(kSettingsGroup, kAccessTokenKey, QString());
        refresh = bus->GetSettingString(kSettingsGroup, kRefreshTokenKey, QString());
    }
    SetMaroviaAccessToken(access);
    SetMaroviaRefreshToken(refresh);
    // The expiry is kept in the settings even when the vault holds the pair. A missing or
    // unreadable date gives an invalid QDateTime, which IsMaroviaTokenValid treats as expired.
    SetMaroviaTokenExpireTime(QDateTime::fromString(bus->GetSettingString(kSettingsGroup, kExpireDateKey, QString()),
                                                    QLatin1String(kExpireDateFormat)));
}

// Answers ---------------------------------------------------------------------------------

bool UserAccount::ParseLoginJson(const QString& text) {
    const QJsonObject root = RootOf(text);
    // All checks come before the first change, so an answer that is refused leaves the account as
    // it was. Only the presence of "singers" is tested; a value that is not an array is read as an
    // empty list.
    for (const char* key : {"access_token", "refresh_token", "singers"}) {
        if (!root.contains(QLatin1String(key))) {
            return false;
        }
    }
    const QString access = root.value(QLatin1String("access_token")).toString();
    const QString refresh = root.value(QLatin1String("refresh_token")).toString();
    if (access.isEmpty() || refresh.isEmpty()) {
        return false;
    }
    // A missing "user" is read as an empty object, which blanks the profile, and IsLogin then
    // stays false for want of a union id.
    ParseUserInfoJson(root.value(QLatin1String("user")).toObject());
    // Personas are optional: without this key the present list is kept, while an empty array
    // clears it.
    if (root.contains(QLatin1String("chatters"))) {
        QList<std::shared_ptr<Chatter>> chatters;
        ParseChattersJson(root.value(QLatin1String("chatters")).toArray(), chatters);
        {
            // Replaced, not appended: every login used to add the same personas once more.
            std::lock_guard<std::mutex> lock(mutex_);
            chatters_ = chatters;
        }
        // Called after the lock is released, because it reads the list through GetChatters, which
        // takes mutex_ again.
        PrepareChatterAvatarImgs();
    }
    SingerHandle::GetInstance()->LoadSingerByUserJsonData(root.value(QLatin1String("singers")).toArray());
    // Set after the profile, personas and singers, so that on a first login IsLogin does not turn
    // true while these are still being loaded.
    SetAccessToken(access);
    SetRefreshToken(refresh);
    PrepareUserAvatarImg();
    ZL_LOG_DEBUG("LOG_CAT_APP") << "login refresh af token success, access: " << kMasked << " refresh: " << kMasked;
    return true;
}

void UserAccount::ParseMaroviaTokenJson(const QString& text) {
    const QJsonObject root = RootOf(text);
    if (!root.contains(QLatin1String("data"))) {
        return;
    }
    const QJsonObject data = root.value(QLatin1String("data")).toObject();
    // An answer without both keys changes nothing, and SetMaroviaToken drops empty values.
    if (data.contains(QLatin1String("accessToken")) && data.contains(QLatin1String("refreshToken"))) {
        SetMaroviaToken(data.value(QLatin1String("accessToken")).toString(),
                        data.value(QLatin1String("refreshToken")).toString());
    }
}

void UserAccount::ParseUserInfoJson(const QJsonObject& user) {
    // One lock covers all four fields, so readers do not meet one user's name with another's id.
    // Absent fields become empty or false instead of keeping old values.
    std::lock_guard<std::mutex> lock(mutex_);
    avatar_img_url_ = user.value(QLatin1String("avatarImgUrl")).toString();
    name_ = user.value(QLatin1String("name")).toString();
    union_id_ = user.value(QLatin1String("unionId")).toString();
    vinyl_vip_flag_ = user.value(QLatin1String("vinylVipFlag")).toBool(false);
}

void UserAccount::ParseChattersJson(const QJsonArray& array, QList<std::shared_ptr<Chatter>>& chatters) {
    for (const QJsonValue& value : array) {
        const QJsonObject object = value.toObject();
        if (object.isEmpty()) {
            continue;
        }
        // Each element is an object keyed by the persona's id, such as {"7": {"name": "A",
        // "image": "u"}}, which gives id 7. Only the first key is read, and empty or non-object
        // elements were skipped above. Entries are appended without a check for duplicates.
        const QString id = object.begin().key();
        const QJsonObject persona = object.begin().value().toObject();
        chatters.append(std::make_shared<Chatter>(id, persona.value(QLatin1String("name")).toString(),
                                                  persona.value(QLatin1String("image")).toString()));
    }
}

// Profile ---------------------------------------------------------------------------------

QString UserAccount::GetRefreshToken() const { return Read(refresh_token_); }

QString UserAccount::GetMaroviaAccessToken() const { return Read(marovia_access_token_); }

QString UserAccount::GetMaroviaRefreshToken() const { return Read(marovia_refresh_token_); }

QString UserAccount::GetName() const { return Read(name_); }

QString UserAccount::GetAvatarImgUrl() const { return Read(avatar_img_url_); }

QString UserAccount::GetUnionId() const { return Read(union_id_); }

QDateTime UserAccount::GetMaroviaTokenExpireTime() const { return Read(marovia_token_expire_time_); }

bool UserAccount::GetVinylVipFlag() const { return Read(vinyl_vip_flag_); }

QList<std::shared_ptr<Chatter>> UserAccount::GetChatters() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // The list is copied but the Chatter objects are shared, so a change to one is seen through
    // every copy.
    QList<std::shared_ptr<Chatter>> copy = chatters_;
    copy.detach();  // the reader's copy must not share storage with the next replacement
    return copy;
}

std::shared_ptr<Chatter> UserAccount::GetChatter(const QString& id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::shared_ptr<Chatter>& chatter : chatters_) {
        if (chatter->id().compare(id, Qt::CaseSensitive) == 0) {
            // The shared pointer keeps the persona alive for the caller even if a login or logout
            // replaces the list meanwhile.
            return chatter;
        }
    }
    return nullptr;
}

void UserAccount::SetName(const QString& name) { Write(name_, name); }

void UserAccount::SetAvatarImgUrl(const QString& url) { Write(avatar_img_url_, url); }

void UserAccount::SetUnionId(const QString& union_id) { Write(union_id_, union_id); }

QString UserAccount::GetAvatarImgPath() const {
    const QString url = GetAvatarImgUrl();
    for (const char* stock : kPlatformDefaultAvatars) {
        if (url.endsWith(QLatin1String(stock), Qt::CaseSensitive)) {
            return QLatin1String(kDefaultAvatar);
        }
    }
    const QString path = AvatarCachePath(url);
    // Until the download has finished the default picture is returned, so callers get a usable
    // path at any time and ask again after the update signal.
    return !path.isEmpty() && QFileInfo::exists(path) ? path : QLatin1String(kDefaultAvatar);
}

void UserAccount::PrepareUserAvatarImg() {
    const QString url = GetAvatarImgUrl();
    const QString path = AvatarCachePath(url);
    if (url.isEmpty() || path.isEmpty()) {
        return;
    }
    // A cached picture is announced at once; otherwise the same signal follows from
    // SlUpdateMaroviaAvatarImgUrlSuccess when the download ends. Listeners need to handle only
    // that one signal.
    if (QFileInfo::exists(path)) {
        emit HomeModuleService::GetInstance()->SnUserMaroviaAvatarImgUpdateByHomeService();
        return;
    }
    emit ModelProvider::GetInstance()->SnReqDownloadFileByNet(url, path, NetworkProvider::DOWNLOAD_USER_AVATAR,
                                                              GetUnionId());
}

void UserAccount::PrepareChatterAvatarImgs() {
    // Works on a copy of the list, so mutex_ is not held while signals are emitted and a slot may
    // call the account again.
    for (const std::shared_ptr<Chatter>& chatter : GetChatters()) {
        const QString path = AvatarCachePath(chatter->image());
        if (chatter->image().isEmpty() || path.isEmpty()) {
            continue;
        }
        if (QFileInfo::exists(path)) {
            emit SingerHandle::GetInstance()->SnPreparedChatterAvatarSuccess(chatter->id());
        } else {
            // The persona's id travels with the request and comes back as hash_id, which tells
            // SlUpdateChatterAvatarImgSuccess whose picture has arrived.
            emit ModelProvider::GetInstance()->SnReqDownloadFileByNet(chatter->image(), path,
                                                                      NetworkProvider::DOWNLOAD_CHATTER_AVATAR,
                                                                      chatter->id());
        }
    }
}

void UserAccount::SlUpdateMaroviaAvatarImgUrlSuccess(QString url, QString /*file*/,
                                                     NetworkProvider::DOWNLOAD_TYPE type, QString /*hash_id*/) {
    // The address is compared with the present one, so a late download for a former user or an
    // older picture is not announced.
    if (type == NetworkProvider::DOWNLOAD_USER_AVATAR && url == GetAvatarImgUrl()) {
        emit HomeModuleService::GetInstance()->SnUserMaroviaAvatarImgUpdateByHomeService();
    }
}

void UserAccount::SlUpdateChatterAvatarImgSuccess(QString /*url*/, QString /*file*/,
                                                  NetworkProvider::DOWNLOAD_TYPE type, QString hash_id) {
    if (type == NetworkProvider::DOWNLOAD_CHATTER_AVATAR) {
        emit SingerHandle::GetInstance()->SnPreparedChatterAvatarSuccess(hash_id);
    }
}

}  // namespace zerlin
