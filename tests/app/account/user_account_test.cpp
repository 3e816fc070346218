// The account's tokens, login answers, avatars and logout, on a temporary data root with a
// clock the test sets.
#include "app/account/user_account.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>

#include <atomic>
#include <thread>

#include "app/account/token_vault.h"
#include "app/services/home_module_service.h"
#include "center/singer_handle.h"
#include "models/credentials.h"
#include "models/model_provider.h"
#include "models/models_test_env.h"
#include "support/qt_log_capture.h"
#include "util/app_paths.h"
#include "util/singleton.h"

namespace {

using zerlin::ModelProvider;
using zerlin::UserAccount;

// The clock reading the tests start from. Seven days less five seconds after it is 2026-01-08
// 09:59:55, the expiry text that several tests below spell out, so changing this moment means
// changing those too.
const QDateTime kStored(QDate(2026, 1, 1), QTime(10, 0, 0));

// The extra text lands right before the closing brace, after the "user" object, so it has to start
// with a comma; left empty, the reply is still valid JSON. The empty "singers" list has to stay,
// since a reply without that key is refused.
QString LoginReply(const QString& extra = QString()) {
    return QStringLiteral(R"({"access_token": "own-access", "refresh_token": "own-refresh", "singers": [],
        "user": {"name": "Mei", "unionId": "u-1", "avatarImgUrl": "https://img.example/a/face.png",
                 "vinylVipFlag": true}%1})")
        .arg(extra);
}

// Each test gets its own data root, its own bus and an account whose time is now_. Members are
// destroyed in reverse order, so the data root, declared first, outlives the account.
class UserAccountTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The provider comes up before the account, because the keys the account stores are read
        // back through this same bus by Setting().
        bus()->InitLocalProvider();
        account_ = std::make_unique<UserAccount>();
        // The clock reads now_ at each call, so a test moves time by assigning now_ and need not
        // set the clock again.
        account_->SetClock([this] { return now_; });
    }
    void TearDown() override {
        // The order matters: the account goes while the bus still exists, then the bus is told to
        // release and its threads are waited for, and only then is the instance destroyed, so no
        // provider thread is left using it.
        account_.reset();
        emit bus()->SnRelease();
        bus()->WaitForProviderThreads();
        zerlin::Singleton<ModelProvider>::DestroyInstance();
    }
    static ModelProvider* bus() { return ModelProvider::GetInstance(); }
    // The fallback tells a missing key from an empty one: where a test expects QString(), the key
    // must be there with an empty value, as a missing one would read "<absent>".
    static QString Setting(const char* key) {
        return bus()->GetSettingString(UserAccount::kSettingsGroup, key, QStringLiteral("<absent>"));
    }
    // The content is no real picture. The tests that use it depend on a file of that name being in
    // the cache, not on its pixels.
    static void CacheFile(const QString& name) {
        QFile file(QDir(zerlin::AppPaths::HeadImgDir()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("png");
    }

    zerlin::testing::ScopedDataRoot root_;
    QDateTime now_ = kStored;
    // Held by pointer so that TearDown can destroy the account ahead of the bus.
    std::unique_ptr<UserAccount> account_;
};

// Stored at 10:00:00 on 1 January, the pair would reach seven days at 10:00:00 on 8 January;
// taking off five seconds gives 09:59:55.
TEST_F(UserAccountTest, StoredPairIsValidForSevenDaysLessFiveSeconds) {
    account_->SetMaroviaToken(QStringLiteral("m-access"), QStringLiteral("m-refresh"));
    EXPECT_EQ(Setting(UserAccount::kExpireDateKey), QStringLiteral("2026-01-08 09:59:55"));
    EXPECT_EQ(Setting(UserAccount::kAccessTokenKey), QStringLiteral("m-access"));
    EXPECT_EQ(Setting(UserAccount::kRefreshTokenKey), QStringLiteral("m-refresh"));

    const QDateTime expiry(QDate(2026, 1, 8), QTime(9, 59, 55));
    // The limit is exclusive: one millisecond before the expiry the pair is still valid, at the
    // expiry itself it no longer is.
    const std::pair<QDateTime, bool> moments[] = {
        {kStored, true}, {expiry.addMSecs(-1), true}, {expiry, false}, {expiry.addSecs(3600), false}};
    for (const auto& [moment, valid] : moments) {
        now_ = moment;
        EXPECT_EQ(account_->IsMaroviaTokenValid(), valid) << moment.toString(Qt::ISODateWithMs).toStdString();
    }

    // The next start reads the same pair back.
    UserAccount next_run;
    // The loop above left now_ an hour past the expiry, so this account gets a clock of its own
    // that stands at the storing moment.
    next_run.SetClock([] { return kStored; });
    next_run.LoadAccountFromSettings();
    EXPECT_TRUE(next_run.IsMaroviaTokenValid());
    EXPECT_EQ(next_run.GetMaroviaAccessToken(), QStringLiteral("m-access"));
    EXPECT_EQ(next_run.GetMaroviaTokenExpireTime(), expiry);
}

TEST_F(UserAccountTest, HalfAPairChangesNeitherMemoryNorSettings) {
    account_->SetMaroviaToken(QStringLiteral("a0"), QStringLiteral("r0"));
    // A day later, a wrongly accepted half would also move the expiry to 2026-01-09 09:59:55. With
    // the clock left alone, the rewritten date would equal the old one and the check on it would
    // prove nothing.
    now_ = kStored.addDays(1);
    const std::pair<const char*, const char*> halves[] = {{"", "r1"}, {"a1", ""}, {"", ""}};
    for (const auto& [access, refresh] : halves) {
        account_->SetMaroviaToken(QString::fromLatin1(access), QString::fromLatin1(refresh));
        EXPECT_EQ(account_->GetMaroviaAccessToken(), QStringLiteral("a0"));
        EXPECT_EQ(account_->GetMaroviaRefreshToken(), QStringLiteral("r0"));
        EXPECT_EQ(Setting(UserAccount::kAccessTokenKey), QStringLiteral("a0"));
        EXPECT_EQ(Setting(UserAccount::kRefreshTokenKey), QStringLiteral("r0"));
        EXPECT_EQ(Setting(UserAccount::kExpireDateKey), QStringLiteral("2026-01-08 09:59:55"));
    }
}

TEST_F(UserAccountTest, MalformedStoredExpiryLeavesThePairInvalid) {
    bus()->SetSetting(UserAccount::kSettingsGroup, UserAccount::kAccessTokenKey, QStringLiteral("a"));
    bus()->SetSetting(UserAccount::kSettingsGroup, UserAccount::kRefreshTokenKey, QStringLiteral("r"));
    // Month 13, day 40 and hour 99 make no date. The tokens are still loaded, as the refresh token
    // shows, but without a usable expiry they do not count as valid.
    bus()->SetSetting(UserAccount::kSettingsGroup, UserAccount::kExpireDateKey, QStringLiteral("2026-13-40 99:00:00"));
    account_->LoadAccountFromSettings();
    EXPECT_EQ(account_->GetMaroviaRefreshToken(), QStringLiteral("r"));
    EXPECT_FALSE(account_->IsMaroviaTokenValid());
}

TEST_F(UserAccountTest, LoginReplyWithoutSingersOrTokensChangesNothing) {
    // One reason for refusal each: no "singers" key, an empty access token, and text that is not
    // JSON. The first also carries a chatter, so the empty chatter list below shows that a refused
    // reply is not applied in part.
    const QString replies[] = {
        QStringLiteral(R"({"access_token": "a", "refresh_token": "r", "user": {"unionId": "u"},
                           "chatters": [{"c1": {"name": "A", "image": "u"}}]})"),
        QStringLiteral(R"({"access_token": "", "refresh_token": "r", "singers": [], "user": {"unionId": "u"}})"),
        QStringLiteral("not json"),
    };
    QSignalSpy downloads(bus(), &ModelProvider::SnReqDownloadFileByNet);
    for (const QString& reply : replies) {
        EXPECT_FALSE(account_->ParseLoginJson(reply)) << reply.toStdString();
    }
    EXPECT_FALSE(account_->IsLogin());
    EXPECT_TRUE(account_->GetRefreshToken().isEmpty());
    EXPECT_TRUE(account_->GetUnionId().isEmpty());
    EXPECT_TRUE(account_->GetChatters().isEmpty());
    EXPECT_TRUE(downloads.isEmpty());
}

TEST_F(UserAccountTest, LoginReplyFillsTheAccountAndReplacesChatters) {
    // The second entry of "chatters" is an empty object. It names no persona and must add none,
    // hence the expected size of 1.
    const QString with_chatter = LoginReply(QStringLiteral(R"(, "chatters": [{"c1": {"name": "A", "image": "u"}}, {}])"));
    ASSERT_TRUE(account_->ParseLoginJson(with_chatter));
    EXPECT_TRUE(account_->IsLogin());
    EXPECT_EQ(account_->GetRefreshToken(), QStringLiteral("own-refresh"));
    EXPECT_EQ(account_->GetName(), QStringLiteral("Mei"));
    EXPECT_TRUE(account_->GetVinylVipFlag());
    ASSERT_EQ(account_->GetChatters().size(), 1);
    const auto c1 = account_->GetChatter(QStringLiteral("c1"));
    ASSERT_NE(c1, nullptr);
    EXPECT_EQ(c1->name(), QStringLiteral("A"));
    EXPECT_EQ(c1->image(), QStringLiteral("u"));
    // Chatter ids are matched with their case: "c1" is found, "C1" is not.
    EXPECT_EQ(account_->GetChatter(QStringLiteral("C1")), nullptr);

    // A second login used to append the same persona again.
    ASSERT_TRUE(account_->ParseLoginJson(with_chatter));
    EXPECT_EQ(account_->GetChatters().size(), 1);
    ASSERT_TRUE(account_->ParseLoginJson(LoginReply()));
    EXPECT_EQ(account_->GetChatters().size(), 1) << "a reply without \"chatters\" keeps the list";
}

// The personas used to outlive a logout, so the next user talked to the previous one's.
TEST_F(UserAccountTest, LogoutEmptiesTokensProfileAndChatters) {
    account_->SetMaroviaToken(QStringLiteral("m-a"), QStringLiteral("m-r"));
    ASSERT_TRUE(account_->ParseLoginJson(LoginReply(QStringLiteral(R"(, "chatters": [{"c1": {"name": "A"}}])"))));
    // Set on purpose, so that the check below shows ClearAccount() ending a refresh in progress
    // and not just a flag that was never raised.
    account_->SetRefreshing(true);
    account_->ClearAccount();
    EXPECT_FALSE(account_->IsLogin());
    EXPECT_FALSE(account_->IsMaroviaTokenValid());
    EXPECT_FALSE(account_->IsRefreshing());
    EXPECT_TRUE(account_->GetChatters().isEmpty());
    EXPECT_TRUE(account_->GetName().isEmpty());
    // Logout leaves the three keys in place with empty values; a removed key would come back as
    // "<absent>" and fail here.
    for (const char* key : {UserAccount::kAccessTokenKey, UserAccount::kRefreshTokenKey, UserAccount::kExpireDateKey}) {
        EXPECT_EQ(Setting(key), QString()) << key;
    }
    // This account runs on its default clock, which does no harm: the stored pair is empty, so it
    // is invalid at whatever time.
    UserAccount next_run;
    next_run.LoadAccountFromSettings();
    EXPECT_FALSE(next_run.IsMaroviaTokenValid());
}

TEST_F(UserAccountTest, MaroviaRefreshAnswerStoresThePairWhenDataHoldsBoth) {
    // An answer with only the access token is dropped whole, so even the token it does carry is
    // not kept.
    account_->ParseMaroviaTokenJson(QStringLiteral(R"({"data": {"accessToken": "x"}})"));
    EXPECT_TRUE(account_->GetMaroviaAccessToken().isEmpty());
    account_->ParseMaroviaTokenJson(QStringLiteral(R"({"data": {"accessToken": "x", "refreshToken": "y"}})"));
    EXPECT_EQ(account_->GetMaroviaRefreshToken(), QStringLiteral("y"));
    EXPECT_TRUE(account_->IsMaroviaTokenValid());
}

// One avatar address with what PrepareUserAvatarImg() should do about it: whether it asks for a
// download, and whether the avatar path is the built-in picture right after the call.
struct AvatarCase {
    const char* name;
    const char* url;
    const char* cached;  // file put in the cache first, or null
    bool downloads;
    bool default_picture;
};

TEST_F(UserAccountTest, UserAvatarIsAnnouncedDownloadedOrRefused) {
    // The cases share one cache folder and their order counts: "not cached" must come before
    // "cached", which leaves face.png behind. The file name is what follows the last slash, so
    // ".." would name the folder above the cache, and an empty tail the cache folder itself. The
    // platform's default address shows the built-in picture even though a file of its name is
    // cached.
    const AvatarCase cases[] = {
        {"not cached", "https://img.example/a/face.png", nullptr, true, true},
        {"cached", "https://img.example/a/face.png", "face.png", false, false},
        {"tail is a parent folder", "https://img.example/a/..", nullptr, false, true},
        {"tail is empty", "https://img.example/a/", nullptr, false, true},
        {"tail with a backslash", "https://img.example/a/..\\..\\x.png", nullptr, false, true},
        {"platform default", "https://img.example/avatar/default_avatar_male.jpg", "default_avatar_male.jpg", false,
         true},
    };
    for (const AvatarCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.cached != nullptr) {
            CacheFile(QString::fromLatin1(c.cached));
        }
        account_->SetUnionId(QStringLiteral("u-9"));
        account_->SetAvatarImgUrl(QString::fromLatin1(c.url));
        // A new spy for each case starts counting at zero, so requests of earlier cases are not
        // counted again.
        QSignalSpy downloads(bus(), &ModelProvider::SnReqDownloadFileByNet);
        account_->PrepareUserAvatarImg();
        // Fatal on purpose: the lines below read entry 0 of the spy, which must exist.
        ASSERT_EQ(downloads.size(), c.downloads ? 1 : 0);
        if (c.downloads) {
            // The request carries the target path, the download type and the user's id as
            // arguments 1 to 3. Type and id come back with the answer, which is how it is later
            // matched.
            EXPECT_EQ(downloads.at(0).at(1).toString(), QDir(zerlin::AppPaths::HeadImgDir()).filePath("face.png"));
            EXPECT_EQ(downloads.at(0).at(2).value<zerlin::NetworkProvider::DOWNLOAD_TYPE>(),
                      zerlin::NetworkProvider::DOWNLOAD_USER_AVATAR);
            EXPECT_EQ(downloads.at(0).at(3).toString(), QStringLiteral("u-9"));
        }
        // While a download is still running the path is the built-in picture, so the first case
        // expects both a request and the default.
        EXPECT_EQ(account_->GetAvatarImgPath() == QLatin1String(UserAccount::kDefaultAvatar), c.default_picture);
    }
    EXPECT_FALSE(QImage(QLatin1String(UserAccount::kDefaultAvatar)).isNull()) << "the default picture is built in";
}

TEST_F(UserAccountTest, DownloadAnswersAreMatchedByTypeAndAddress) {
    account_->SetAvatarImgUrl(QStringLiteral("https://img.example/me.png"));
    QSignalSpy avatar(zerlin::HomeModuleService::GetInstance(),
                      &zerlin::HomeModuleService::SnUserMaroviaAvatarImgUpdateByHomeService);
    QSignalSpy chatter(zerlin::SingerHandle::GetInstance(), &zerlin::SingerHandle::SnPreparedChatterAvatarSuccess);
    using T = zerlin::NetworkProvider;
    // Right type but another address, then the right address but another type: neither may
    // announce the user's avatar. Only the third answer, which matches in both, does.
    emit bus()->SnRepDownloadSuccessByNet(QStringLiteral("https://img.example/other.png"), QString(),
                                          T::DOWNLOAD_USER_AVATAR, QString());
    emit bus()->SnRepDownloadSuccessByNet(QStringLiteral("https://img.example/me.png"), QString(),
                                          T::DOWNLOAD_SINGER_AVATAR, QString());
    EXPECT_TRUE(avatar.isEmpty());
    emit bus()->SnRepDownloadSuccessByNet(QStringLiteral("https://img.example/me.png"), QString(),
                                          T::DOWNLOAD_USER_AVATAR, QString());
    // Checked straight after the emit with no event loop turn between, so the account has to
    // handle the answer within the emitting call.
    EXPECT_EQ(avatar.size(), 1);
    // A chatter's avatar is told by its type and the id passed along; the address is empty here
    // and plays no part.
    emit bus()->SnRepDownloadSuccessByNet(QString(), QString(), T::DOWNLOAD_CHATTER_AVATAR, QStringLiteral("c7"));
    ASSERT_EQ(chatter.size(), 1);
    EXPECT_EQ(chatter.at(0).at(0).toString(), QStringLiteral("c7"));
}

TEST_F(UserAccountTest, NoLogLineCarriesAToken) {
    zerlin::testing::QtLogCapture log;
    // Each token in this test starts with "secret-", so one search at the end covers them all,
    // whichever call might have logged one.
    account_->SetMaroviaToken(QStringLiteral("secret-m-access"), QStringLiteral("secret-m-refresh"));
    ASSERT_TRUE(account_->ParseLoginJson(QStringLiteral(
        R"({"access_token": "secret-own-access", "refresh_token": "secret-own-refresh", "singers": [],
            "user": {"unionId": "u"}})")));
    account_->ParseMaroviaTokenJson(
        QStringLiteral(R"({"data": {"accessToken": "secret-m2-access", "refreshToken": "secret-m2-refresh"}})"));
    account_->ClearAccount();
    const QStringList lines = log.lines();
    // At least three masked lines must be there, or the next check would also pass if nothing
    // about tokens had been logged at all.
    EXPECT_GE(log.Matching(QStringLiteral("***")).size(), 3) << lines.join('\n').toStdString();
    EXPECT_TRUE(log.Matching(QStringLiteral("secret-")).isEmpty()) << lines.join('\n').toStdString();
}

// Stands in for the desktop's secret store.
class MemoryVault final : public zerlin::TokenVault {
public:
    // With works false it plays a store that refuses: Store() keeps nothing and returns false, and
    // Load() returns false as well.
    explicit MemoryVault(bool works) : works_(works) {}
    bool Store(const QString& access, const QString& refresh) override {
        if (works_) {
            access_ = access;
            refresh_ = refresh;
        }
        return works_;
    }
    // Both outputs are overwritten even when the result is false, so a caller has to go by the
    // result. An empty refresh token counts as no pair.
    bool Load(QString& access, QString& refresh) override {
        access = access_;
        refresh = refresh_;
        return works_ && !refresh_.isEmpty();
    }
    void Clear() override { access_.clear(), refresh_.clear(); }

private:
    bool works_;
    QString access_;
    QString refresh_;
};

TEST_F(UserAccountTest, WithASecretStoreTheSettingsHoldNoToken) {
    account_->SetTokenVault(std::make_unique<MemoryVault>(true));
    account_->SetMaroviaToken(QStringLiteral("va"), QStringLiteral("vr"));
    // The keys are written empty, not left out, so no token from an earlier run without a store
    // can linger in the file. The expiry stays in the settings, since the store takes only the two
    // tokens.
    EXPECT_EQ(Setting(UserAccount::kAccessTokenKey), QString());
    EXPECT_EQ(Setting(UserAccount::kRefreshTokenKey), QString());
    EXPECT_EQ(Setting(UserAccount::kExpireDateKey), QStringLiteral("2026-01-08 09:59:55"));
    // Memory is emptied first, so that the pair found after loading can only have come from the
    // store.
    account_->SetMaroviaAccessToken(QString());
    account_->SetMaroviaRefreshToken(QString());
    account_->LoadAccountFromSettings();
    EXPECT_EQ(account_->GetMaroviaAccessToken(), QStringLiteral("va"));
    EXPECT_TRUE(account_->IsMaroviaTokenValid());

    // A store that refuses leaves the pair in the owner-only settings file.
    account_->SetTokenVault(std::make_unique<MemoryVault>(false));
    account_->SetMaroviaToken(QStringLiteral("fa"), QStringLiteral("fr"));
    EXPECT_EQ(Setting(UserAccount::kRefreshTokenKey), QStringLiteral("fr"));
    account_->LoadAccountFromSettings();
    EXPECT_EQ(account_->GetMaroviaRefreshToken(), QStringLiteral("fr"));
}

// The network thread rewrites the account while rendering and GUI threads read it (run under
// ThreadSanitizer).
TEST_F(UserAccountTest, ReadersOnOtherThreadsSeeWholeValues) {
    // Both are atomic because the two threads share them without a lock; plain variables would be
    // a data race of the test's own.
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!stop.load()) {
            // Only two values are whole: empty, before a login or after a logout, and the full
            // token. Anything else is counted as torn.
            const QString token = account_->GetRefreshToken();
            if (!token.isEmpty() && token != QLatin1String("own-refresh")) {
                torn.fetch_add(1);
            }
            // The network thread may clear the account while this list is walked, so the entries
            // handed out must stay usable after ClearAccount().
            for (const auto& chatter : account_->GetChatters()) {
                if (chatter->id() != QLatin1String("c1")) {
                    torn.fetch_add(1);
                }
            }
            // The results are not looked at. These calls only overlap the writes, so that
            // ThreadSanitizer can report an unguarded access.
            account_->IsLogin();
            account_->IsRefreshing();
            account_->GetChatter(QStringLiteral("c1"));
        }
    });
    const QString reply = LoginReply(QStringLiteral(R"(, "chatters": [{"c1": {"name": "A"}}])"));
    std::thread network([&] {
        for (int i = 0; i < 100; ++i) {
            account_->SetRefreshing(true);
            account_->ParseLoginJson(reply);
            account_->SetRefreshing(false);
            account_->ClearAccount();
        }
    });
    // The writer is joined first, so the reader runs through all 100 rounds. The flag must then be
    // set before joining the reader, which would otherwise loop for good.
    network.join();
    stop.store(true);
    reader.join();
    EXPECT_EQ(torn.load(), 0);
}

// The providers and the rendering side see the account only through its face: the one they find
// is the process's account, found anew once it is remade, and the black-listing they report
// reaches the home screen.
TEST_F(UserAccountTest, TheFaceTheProvidersFindIsTheProcessAccount) {
    using zerlin::Credentials;
    using zerlin::CurrentCredentials;
    // The cast matters: a base part can lie at another address than the whole object, so both
    // sides are compared as Credentials. This is the process's own account, not the fixture's
    // account_.
    EXPECT_EQ(&CurrentCredentials(), static_cast<Credentials*>(UserAccount::GetInstance()));
    UserAccount::GetInstance()->SetRefreshToken(QStringLiteral("own-refresh"));
    EXPECT_EQ(CurrentCredentials().GetRefreshToken(), QLatin1String("own-refresh"));

    // A new account may be placed at the old address, so equal pointers alone would not show that
    // it was remade; the empty refresh token does.
    zerlin::Singleton<UserAccount>::DestroyInstance();
    EXPECT_EQ(&CurrentCredentials(), static_cast<Credentials*>(UserAccount::GetInstance()));
    EXPECT_TRUE(CurrentCredentials().GetRefreshToken().isEmpty());

    QSignalSpy black_list(zerlin::HomeModuleService::GetInstance(),
                          &zerlin::HomeModuleService::SnUserEventAtBlackListByHomeService);
    CurrentCredentials().NotifyBlackListed();
    EXPECT_EQ(black_list.count(), 1);

    // Found from another thread while the source is installed again.
    std::atomic<int> wrong{0};
    std::thread reader([&] {
        for (int i = 0; i < 1000; ++i) {
            if (&CurrentCredentials() != static_cast<Credentials*>(UserAccount::GetInstance())) {
                wrong.fetch_add(1);
            }
        }
    });
    for (int i = 0; i < 100; ++i) {
        // The source asks for the instance at each call and holds no pointer, so it stays right
        // after the account has been destroyed and made again.
        zerlin::InstallCredentials([]() -> Credentials& { return *UserAccount::GetInstance(); });
    }
    // Joined before the account is destroyed, as the reader still uses it. Destroying it here also
    // keeps this test's account from reaching the next test.
    reader.join();
    EXPECT_EQ(wrong.load(), 0);
    zerlin::Singleton<UserAccount>::DestroyInstance();
}

}  // namespace
