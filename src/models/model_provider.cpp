#include "models/model_provider.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>

#include "models/database_provider.h"
#include "models/local_provider.h"
#include "models/model_provider_interface.h"
#include "models/proto_provider.h"
#include "models/resource_provider.h"
#include "models/template_work_info.h"
#include "models/user_work_info.h"

namespace zerlin {

namespace {

ModelProviderInterface* MakeProvider(int kind) {
    switch (kind) {
        case ModelProvider::kNetworkProvider:
            return new NetworkProvider(nullptr);
        case ModelProvider::kLocalProvider:
            return new LocalProvider(nullptr);
        case ModelProvider::kWorkRenderingProvider:
            // These providers come with their own subsystems; until then the kind is known
            // but has nothing to create.
            qWarning() << "[LOG_CAT_APP] provider kind" << kind << "is not available in this build";
            return nullptr;
        case ModelProvider::kProtoProvider:
            return new ProtoProvider(nullptr);
        case ModelProvider::kResourceProvider:
            return new ResourceProvider(nullptr);
        case ModelProvider::kDatabaseProvider:
            return new DatabaseProvider(nullptr);
        default:
            return nullptr;
    }
}

}  // namespace

ModelProvider::ModelProvider(QObject* parent) : QObject(parent) {
    // moc registers an opaque pointer argument only when it is first queued; registering it
    // here makes every signature of the bus complete from the start.
    qRegisterMetaType<Ovinet::HttpResponse*>();
    // The database and resource answers cross from the provider threads to the GUI thread.
    qRegisterMetaType<std::shared_ptr<UserWorkInfo>>();
    qRegisterMetaType<QList<std::shared_ptr<UserWorkInfo>>>();
    qRegisterMetaType<std::shared_ptr<TemplateWorkInfo>>();
    qRegisterMetaType<QList<std::shared_ptr<TemplateWorkInfo>>>();
    connect(this, &ModelProvider::SnRelease, this, &ModelProvider::SlRelease);
}

// The providers are not owned: released ones delete themselves, and at process exit the map
// is simply dropped.
ModelProvider::~ModelProvider() = default;

void ModelProvider::CreateProvider(int kind, bool threaded) {
    Q_ASSERT(QThread::currentThread() == thread());
    if (HasProvider(kind)) {
        qWarning() << "[LOG_CAT_APP] provider kind" << kind << "already exists; not created again";
        return;
    }
    ModelProviderInterface* provider = MakeProvider(kind);
    if (provider == nullptr) {
        return;
    }
    if (threaded) {
        auto* thread = new QThread();
        provider->moveToThread(thread);
        connect(thread, &QThread::started, provider, &ModelProviderInterface::SlThreadInit);
        connect(provider, &ModelProviderInterface::SnRelease, thread, &QThread::quit);
        connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        connect(thread, &QThread::finished, provider, &QObject::deleteLater);
        thread->start(QThread::InheritPriority);
        threads_.append(thread);
    } else {
        connect(provider, &ModelProviderInterface::SnRelease, provider, &QObject::deleteLater);
    }
    providers_[kind] = provider;
}

void ModelProvider::InitLocalProvider() { CreateProvider(kLocalProvider, false); }

void ModelProvider::InitNetworkProvider() { CreateProvider(kNetworkProvider, true); }

void ModelProvider::InitGrpcProvider() { CreateProvider(kWorkRenderingProvider, true); }

void ModelProvider::InitBaseProviders() {
    CreateProvider(kProtoProvider, true);
    CreateProvider(kResourceProvider, true);
    CreateProvider(kDatabaseProvider, true);
}

LocalProvider* ModelProvider::GetLocalProvider() {
    const auto it = providers_.find(kLocalProvider);
    return it == providers_.end() ? nullptr : qobject_cast<LocalProvider*>(it->second);
}

bool ModelProvider::HasProvider(int kind) const {
    const auto it = providers_.find(kind);
    return it != providers_.end() && it->second != nullptr;
}

void ModelProvider::SlRelease() {
    Q_ASSERT(QThread::currentThread() == thread());
    for (const auto& [kind, provider] : providers_) {
        if (provider != nullptr) {
            emit provider->SnRelease();
        }
    }
    providers_.clear();
}

void ModelProvider::WaitForProviderThreads() {
    Q_ASSERT(QThread::currentThread() == thread());
    for (const QPointer<QThread>& thread : std::as_const(threads_)) {
        if (thread != nullptr) {
            thread->wait();
        }
    }
    // The threads' finished signals queued their deleteLater calls here; run them, then the
    // deletions they post.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    threads_.removeIf([](const QPointer<QThread>& thread) { return thread.isNull(); });
}

// Settings -------------------------------------------------------------------------------------

bool ModelProvider::GetSettingBool(const char* group, const char* key, bool default_value) {
    LocalProvider* local = GetLocalProvider();
    return local != nullptr ? local->GetSettingBool(group, key, default_value) : default_value;
}

QByteArray ModelProvider::GetSettingByteArray(const char* group, const char* key, const QByteArray& default_value) {
    LocalProvider* local = GetLocalProvider();
    return local != nullptr ? local->GetSettingByteArray(group, key, default_value) : default_value;
}

double ModelProvider::GetSettingDouble(const char* group, const char* key, double default_value) {
    LocalProvider* local = GetLocalProvider();
    return local != nullptr ? local->GetSettingDouble(group, key, default_value) : default_value;
}

int ModelProvider::GetSettingInt(const char* group, const char* key, int default_value) {
    LocalProvider* local = GetLocalProvider();
    return local != nullptr ? local->GetSettingInt(group, key, default_value) : default_value;
}

QVariant ModelProvider::GetProjectSetting(const char* group, const char* key, const QVariant& default_value) {
    LocalProvider* local = GetLocalProvider();
    return local != nullptr ? local->GetProjectSetting(group, key, default_value) : QVariant();
}

QString ModelProvider::GetSettingString(const char* group, const char* key, const QString& default_value) {
    LocalProvider* local = GetLocalProvider();
    return local != nullptr ? local->GetSettingString(group, key, default_value) : default_value;
}

QStringList ModelProvider::GetSettingStringList(const char* group, const char* key) {
    LocalProvider* local = GetLocalProvider();
    return local != nullptr ? local->GetSettingStringList(group, key) : QStringList();
}

void ModelProvider::SetSetting(const char* group, const char* key, const QVariant& value) {
    if (LocalProvider* local = GetLocalProvider()) {
        local->SetSetting(group, key, value);
    }
}

}  // namespace zerlin
