/*
 * Hands callers whichever account is installed at the moment they ask. InstallCredentials stores a
 * source function under a mutex; CurrentCredentials copies it out under the same mutex, then calls
 * the copy and returns the reference it yields. While no source is stored, callers share one
 * logged-out object whose setters do nothing.
 */
#include "models/credentials.h"

#include <mutex>
#include <utility>

namespace zerlin {

namespace {

/// Stands in before the application installs its account: logged out, no tokens, keeps nothing.
class NoCredentials final : public Credentials {
public:
    bool IsLogin() const override { return false; }
    bool IsMaroviaTokenValid() const override { return false; }
    QDateTime GetMaroviaTokenExpireTime() const override { return {}; }
    bool IsRefreshing() const override { return false; }
    void SetRefreshing(bool /*refreshing*/) override {}
    QString GetUnionId() const override { return {}; }
    QString GetRefreshToken() const override { return {}; }
    QString GetMaroviaAccessToken() const override { return {}; }
    QString GetMaroviaRefreshToken() const override { return {}; }
    void SetMaroviaToken(const QString& /*access*/, const QString& /*refresh*/) override {}
    void ClearAccount() override {}
    // False is the interface's answer for a refused login, which fits here because nothing is
    // stored.
    bool ParseLoginJson(const QString& /*text*/) override { return false; }
    void ParseMaroviaTokenJson(const QString& /*text*/) override {}
    void NotifyBlackListed() override {}
};

struct Installed {
    std::mutex mutex;
    std::function<Credentials&()> source;
};

Installed& TheInstalled() {
    static Installed installed;
    return installed;
}

}  // namespace

Credentials& CurrentCredentials() {
    Installed& installed = TheInstalled();
    // Copied so that source() runs after the lock is released: the mutex is not recursive, and a
    // source that itself asked for the current account would otherwise deadlock.
    std::function<Credentials&()> source;
    {
        std::lock_guard<std::mutex> lock(installed.mutex);
        source = installed.source;
    }
    if (source) {
        return source();
    }
    static NoCredentials none;
    return none;
}

void InstallCredentials(std::function<Credentials&()> source) {
    Installed& installed = TheInstalled();
    std::lock_guard<std::mutex> lock(installed.mutex);
    installed.source = std::move(source);
}

}  // namespace zerlin
