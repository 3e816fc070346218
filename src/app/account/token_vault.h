#pragma once
#include <QString>

#include <memory>

namespace zerlin {

/// A store for the music platform's token pair outside the settings file. Any thread.
class TokenVault {
public:
    virtual ~TokenVault() = default;
    /// False when the pair could not be stored; the caller then keeps it elsewhere.
    virtual bool Store(const QString& access, const QString& refresh) = 0;
    /// False when no pair is stored or the store cannot be reached.
    virtual bool Load(QString& access, QString& refresh) = 0;
    virtual void Clear() = 0;
};

/// The desktop's Secret Service (through libsecret) when one answers on the session bus, else
/// null.
std::unique_ptr<TokenVault> MakeSecretServiceVault();

}  // namespace zerlin
