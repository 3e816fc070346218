#include "app/account/user_account.h"

#include "util/singleton.h"

namespace zerlin {

UserAccount* UserAccount::GetInstance() { return Singleton<UserAccount>::GetInstance(); }

QString UserAccount::refresh_token() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return refresh_token_;
}

void UserAccount::set_refresh_token(const QString& token) {
    std::lock_guard<std::mutex> lock(mutex_);
    refresh_token_ = token;
}

}   // namespace zerlin
