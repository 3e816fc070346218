#pragma once
// The bus with its settings provider in a data root of the test's own, and a recorder of the
// requests a screen sends on the bus.
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>

#include <algorithm>
#include <type_traits>

#include "models/model_provider.h"
#include "models/models_test_env.h"
#include "util/singleton.h"
#include "view/widget/zl_loading.h"
#include "view/widget/zl_toast.h"

namespace zerlin::testing {

/// The toast and the loading indicator are widgets: they must go while the application still exists.
inline void DestroyPopupWidgets() {
    Singleton<ZLToast>::DestroyInstance();
    Singleton<ZLLoading>::DestroyInstance();
}

class HomeTestEnv {
public:
    HomeTestEnv() { ModelProvider::GetInstance()->InitLocalProvider(); }
    ~HomeTestEnv() {
        DestroyPopupWidgets();
        emit ModelProvider::GetInstance()->SnRelease();
        ModelProvider::GetInstance()->WaitForProviderThreads();
    }
    const ScopedDataRoot& root() const { return root_; }

private:
    ScopedDataRoot root_;
};

/// Stands in for the system browser behind QDesktopServices::setUrlHandler.
class BrowserStandIn : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void Open(const QUrl& url) { opened.append(url); }
};

/// Signals of the bus by name, in the order they were emitted.
class BusLog : public QObject {
public:
    struct Entry {
        QString name;
        QVariantList args;
    };

    template <typename... Args>
    void Record(const char* name, void (ModelProvider::*signal)(Args...)) {
        connect(ModelProvider::GetInstance(), signal, this, [this, name](Args... args) {
            entries_.append({QString::fromLatin1(name), QVariantList{QVariant::fromValue(std::decay_t<Args>(args))...}});
        });
    }

    QStringList Names() const {
        QStringList names;
        for (const Entry& entry : entries_) {
            names.append(entry.name);
        }
        return names;
    }
    int Count(const QString& name) const {
        return int(std::count_if(entries_.cbegin(), entries_.cend(), [&](const Entry& e) { return e.name == name; }));
    }
    const QList<Entry>& Entries() const { return entries_; }
    void Clear() { entries_.clear(); }

private:
    QList<Entry> entries_;
};

}  // namespace zerlin::testing
