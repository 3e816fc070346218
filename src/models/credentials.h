#pragma once
#include <QDateTime>
#include <QString>

#include <functional>

namespace zerlin {

/// The signed-in account as the providers and the rendering side see it: the tokens they send,
/// the login answers they hand back and the events they report. The application implements it
/// and installs it at start-up; the lower layers never name the account class itself. Any thread
/// (the implementation guards its own fields).
class Credentials {
public:
    virtual ~Credentials() = default;

    // State --------------------------------------------------------------------------------
    virtual bool IsLogin() const = 0;
    virtual bool IsMaroviaTokenValid() const = 0;
    virtual QDateTime GetMaroviaTokenExpireTime() const = 0;
    /// A login or token refresh is running.
    virtual bool IsRefreshing() const = 0;
    virtual void SetRefreshing(bool refreshing) = 0;
    virtual QString GetUnionId() const = 0;

    // Tokens -------------------------------------------------------------------------------
    /// The own service's refresh token: the Bearer credential of its requests and of synthesis.
    virtual QString GetRefreshToken() const = 0;
    virtual QString GetMaroviaAccessToken() const = 0;
    virtual QString GetMaroviaRefreshToken() const = 0;
    virtual void SetMaroviaToken(const QString& access, const QString& refresh) = 0;
    /// Logout: empties the tokens, the profile and the chat personas.
    virtual void ClearAccount() = 0;

    // Answers of the own service -----------------------------------------------------------
    /// False, with nothing changed, when the login answer is refused.
    virtual bool ParseLoginJson(const QString& text) = 0;
    virtual void ParseMaroviaTokenJson(const QString& text) = 0;

    // Events -------------------------------------------------------------------------------
    /// The own service refused the login with 403: the account is black-listed. Called on the
    /// network thread after the logout.
    virtual void NotifyBlackListed() = 0;
};

/// The installed account; a logged-out one that keeps nothing until the application installs its
/// own. Any thread.
Credentials& CurrentCredentials();

/// Installs where the account comes from. `source` is asked on every use, so an account made
/// lazily (or made again) is found; it is installed once at start-up, before any provider starts.
void InstallCredentials(std::function<Credentials&()> source);

}  // namespace zerlin
