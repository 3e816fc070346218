// glib's headers use "signals" as a name, which Qt defines as a macro (and the precompiled
// header brings Qt in first).
#ifdef ZERLIN_HAVE_LIBSECRET
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")
#endif

#include "app/account/token_vault.h"

#include <QStringList>
#include <QtGlobal>

namespace zerlin {

#ifdef ZERLIN_HAVE_LIBSECRET

namespace {

// Static, because libsecret is handed its address. With SECRET_SCHEMA_NONE the schema name is part
// of the match, so renaming it would leave stored pairs unfound.
const SecretSchema* AccountSchema() {
    static const SecretSchema schema = {
        "org.zerlin.Account",
        SECRET_SCHEMA_NONE,
        {{"pair", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

// Store, Load and Clear must pass the same value: it selects the one entry, and storing again
// under it replaces the former pair.
constexpr char kPairName[] = "marovia";

// Holds no state of its own. Each call is a synchronous request to the service and can block its
// thread.
class SecretServiceVault final : public TokenVault {
public:
    bool Store(const QString& access, const QString& refresh) override {
        // Tokens are single-line, so one secret holds the pair.
        const QByteArray secret = (access + QLatin1Char('\n') + refresh).toUtf8();
        GError* error = nullptr;
        const gboolean stored = secret_password_store_sync(AccountSchema(), SECRET_COLLECTION_DEFAULT, "Zerlin account",
                                                           secret.constData(), nullptr, &error, "pair", kPairName,
                                                           nullptr);
        g_clear_error(&error);
        return stored != FALSE;
    }

    bool Load(QString& access, QString& refresh) override {
        GError* error = nullptr;
        gchar* secret = secret_password_lookup_sync(AccountSchema(), nullptr, &error, "pair", kPairName, nullptr);
        g_clear_error(&error);
        // A failed lookup and an absent entry both end here and are not told apart.
        if (secret == nullptr) {
            return false;
        }
        const QStringList parts = QString::fromUtf8(secret).split(QLatin1Char('\n'));
        // fromUtf8 has copied the text, so the secret can be released before the parts are used.
        secret_password_free(secret);
        // "a\nb" gives two parts; "a" or "a\nb\n" is refused. The caller's strings are untouched
        // until both halves are known.
        if (parts.size() != 2) {
            return false;
        }
        access = parts.at(0);
        refresh = parts.at(1);
        return true;
    }

    void Clear() override {
        GError* error = nullptr;
        secret_password_clear_sync(AccountSchema(), nullptr, &error, "pair", kPairName, nullptr);
        g_clear_error(&error);
    }
};

// Asked without starting the service: start-up must not wait for a keyring daemon to be launched.
bool SecretServiceRuns() {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    g_clear_error(&error);
    if (bus == nullptr) {
        return false;
    }
    // Bounds how long a bus that does not answer can delay start-up.
    constexpr int kTimeoutMs = 2000;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
        kTimeoutMs, nullptr, &error);
    g_clear_error(&error);
    // Gives back only this function's reference to the shared connection; the reply is a separate
    // object and stays valid.
    g_object_unref(bus);
    if (reply == nullptr) {
        return false;
    }
    // The "(b)" format writes a gboolean, which is int-sized, so a C++ bool would be too small.
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned != FALSE;
}

}  // namespace

std::unique_ptr<TokenVault> MakeSecretServiceVault() {
    // Without a session bus glib would try to launch one; there is no service to ask then.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") || !SecretServiceRuns()) {
        return nullptr;
    }
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    g_clear_error(&error);
    if (service == nullptr) {
        return nullptr;
    }
    // The service was fetched only to see that it answers; the vault's password calls find it
    // themselves.
    g_object_unref(service);
    return std::make_unique<SecretServiceVault>();
}

#else

// Without libsecret callers get the same null as when no service runs, so they need one fallback.
std::unique_ptr<TokenVault> MakeSecretServiceVault() { return nullptr; }

#endif

}  // namespace zerlin
