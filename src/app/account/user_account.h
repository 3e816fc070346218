#pragma once

#include <atomic>
#include <mutex>

#include <QString>

namespace zerlin {

/// The logged-in user's account as the rest of the program reads it. Process-wide; the GUI thread
/// writes at login, refresh and logout while rendering pool threads read the token for their calls,
/// so every field is read and written under the account's own mutex.
class UserAccount {
public:
    static UserAccount* GetInstance();

    /// The own-service refresh token ("refresh_token" of the login reply); empty when logged out.
    QString refresh_token() const;
    void set_refresh_token(const QString& token);

    /// A refresh of the user's token is in progress (set by the network side while it runs). Any thread.
    bool IsTokenRefreshing() const { return token_refreshing_.load(); }
    void set_token_refreshing(bool refreshing) { token_refreshing_.store(refreshing); }

private:
    mutable std::mutex mutex_;
    QString refresh_token_;
    std::atomic<bool> token_refreshing_{false};
};

}   // namespace zerlin
