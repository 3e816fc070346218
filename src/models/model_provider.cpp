/*
 * Makes providers by kind, keeps them in one map behind a shared mutex, and forwards the
 * synchronous settings calls to the local one. Creation and release change the map under the
 * exclusive lock, while lookups and settings calls share it and can run side by side on several
 * threads. A threaded provider is moved to its own QThread before that thread starts and finishes
 * its setup there. Release only sends a signal, and waiting is a separate step: SnRelease has to
 * come before WaitForProviderThreads, since a thread that was not told to quit keeps the wait
 * blocked.
 */
#include "models/model_provider.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>

#include "models/database_provider.h"
#include "models/local_provider.h"
#include "models/model_provider_interface.h"
#include "models/network/app_update_info.h"
#include "models/network/chat_info.h"
#include "models/network/debug_server_info.h"
#include "models/network/material_data.h"
#include "models/proto_provider.h"
#include "models/rendering/work_rendering_provider.h"
#include "models/resource_provider.h"
#include "models/template_work_info.h"
#include "models/user_work_info.h"

namespace zerlin {

namespace {

// The caller takes over the raw pointer. The providers get no parent because Qt refuses to move an
// object with a parent to another thread. A kind outside the enum, such as 6, gives null.
ModelProviderInterface* MakeProvider(int kind, const Document* rendering_document) {
    switch (kind) {
        case ModelProvider::kNetworkProvider:
            return new NetworkProvider(nullptr);
        case ModelProvider::kLocalProvider:
            return new LocalProvider(nullptr);
        case ModelProvider::kWorkRenderingProvider:
            return new WorkRenderingProvider(rendering_document, nullptr);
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
    // To Qt's meta-type system the list is a separate type from its element, so it needs its own
    // registration beside the single pointer.
    qRegisterMetaType<QList<std::shared_ptr<UserWorkInfo>>>();
    qRegisterMetaType<std::shared_ptr<TemplateWorkInfo>>();
    qRegisterMetaType<QList<std::shared_ptr<TemplateWorkInfo>>>();
    // The network requests and answers cross between the GUI and the network provider's thread.
    qRegisterMetaType<NetworkProvider::UPLOAD_TYPE>();
    qRegisterMetaType<NetworkProvider::DOWNLOAD_TYPE>();
    qRegisterMetaType<ChatRequestInfo>();
    qRegisterMetaType<std::shared_ptr<ChatInfo>>();
    qRegisterMetaType<std::shared_ptr<AppUpdateInfo>>();
    qRegisterMetaType<QList<std::shared_ptr<MaterialData>>>();
    qRegisterMetaType<QList<std::shared_ptr<DebugServerInfo>>>();
    // With the default connection type the slot runs at once when the signal is emitted on this
    // object's thread and is queued to that thread from elsewhere, which keeps the thread
    // assertion in SlRelease true.
    connect(this, &ModelProvider::SnRelease, this, &ModelProvider::SlRelease);
}

// The providers are not owned: released ones delete themselves, and at process exit the map
// is simply dropped.
ModelProvider::~ModelProvider() = default;

// The presence test and the later insertion take the lock separately. No entry can appear or
// vanish in between, because creation and release both run on this object's thread.
void ModelProvider::CreateProvider(int kind, bool threaded) {
    Q_ASSERT(QThread::currentThread() == thread());
    if (HasProvider(kind)) {
        qWarning() << "[LOG_CAT_APP] provider kind" << kind << "already exists; not created again";
        return;
    }
    ModelProviderInterface* provider = MakeProvider(kind, rendering_document());
    if (provider == nullptr) {
        // An unknown kind leaves the map untouched, so HasProvider stays false for it.
        return;
    }
    if (threaded) {
        auto* thread = new QThread();
        // The move must come before the start: QThread emits started from the new thread, and
        // SlThreadInit runs there only because the provider already belongs to it.
        provider->moveToThread(thread);
        connect(thread, &QThread::started, provider, &ModelProviderInterface::SlThreadInit);
        // The QThread object lives on the thread that created it, the same one SlRelease emits
        // from, so quit is called directly and does not depend on an event loop being alive.
        connect(provider, &ModelProviderInterface::SnRelease, thread, &QThread::quit);
        connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        // The finished signal comes from the ending thread, to which the provider belongs; Qt
        // still carries out deferred deletions there after the thread's event loop has stopped.
        connect(thread, &QThread::finished, provider, &QObject::deleteLater);
        thread->start(QThread::InheritPriority);
        // Kept as a QPointer, which turns null once deleteLater has destroyed the thread, so a
        // later wait can skip it.
        threads_.append(thread);
    } else {
        // There is no thread to end here. Deferring the deletion keeps the provider alive until
        // the emission of its own signal has returned.
        connect(provider, &ModelProviderInterface::SnRelease, provider, &QObject::deleteLater);
    }
    // Published only once it is fully connected, so other threads cannot find a half-wired
    // provider. Its own thread may already be running SlThreadInit by now, so that slot cannot
    // count on finding the provider in the map.
    std::unique_lock lock(providers_mutex_);
    providers_[kind] = provider;
    if (auto* rendering = qobject_cast<WorkRenderingProvider*>(provider)) {
        // In case the document was handed over while the provider was being made.
        rendering->shared_state()->document.store(rendering_document(), std::memory_order_release);
    }
}

void ModelProvider::InitLocalProvider() { CreateProvider(kLocalProvider, false); }

void ModelProvider::InitNetworkProvider() { CreateProvider(kNetworkProvider, true); }

void ModelProvider::InitGrpcProvider() { CreateProvider(kWorkRenderingProvider, true); }

void ModelProvider::InitBaseProviders() {
    // Serves nothing: a thread of its own would only idle.
    CreateProvider(kProtoProvider, false);
    CreateProvider(kResourceProvider, true);
    CreateProvider(kDatabaseProvider, true);
}

// Storing the document and looking up the provider happen under the same exclusive lock as the
// insertion in CreateProvider. Set before the insertion, the document is picked up there; set
// after it, the provider is found here. Either way the provider ends up with the latest document.
void ModelProvider::SetRenderingDocument(const Document* document) {
    std::unique_lock lock(providers_mutex_);
    rendering_document_.store(document, std::memory_order_release);
    const auto it = providers_.find(kWorkRenderingProvider);
    if (auto* rendering = it == providers_.end() ? nullptr : qobject_cast<WorkRenderingProvider*>(it->second)) {
        rendering->shared_state()->document.store(document, std::memory_order_release);
    }
}

LocalProvider* ModelProvider::GetLocalProvider() {
    // The result type is spelled out because nullptr alone would deduce std::nullptr_t.
    return WithLocalProvider<LocalProvider*>(nullptr, [](LocalProvider& local) { return &local; });
}

ModelProviderInterface* ModelProvider::GetProvider(int kind) const {
    std::shared_lock lock(providers_mutex_);
    // Uses find and not operator[], which would insert a null entry while only the shared lock is
    // held.
    const auto it = providers_.find(kind);
    return it == providers_.end() ? nullptr : it->second;
}

bool ModelProvider::HasProvider(int kind) const {
    std::shared_lock lock(providers_mutex_);
    const auto it = providers_.find(kind);
    return it != providers_.end() && it->second != nullptr;
}

// The shared lock lasts until `read` returns, so SlRelease has to wait for it while other readers
// go on. `read` must not call back into members that lock the map, because std::shared_mutex is
// not recursive, not even for shared locking.
template <typename Result, typename Read>
Result ModelProvider::WithLocalProvider(Result fallback, Read read) const {
    std::shared_lock lock(providers_mutex_);
    const auto it = providers_.find(kLocalProvider);
    auto* local = it == providers_.end() ? nullptr : qobject_cast<LocalProvider*>(it->second);
    return local != nullptr ? read(*local) : fallback;
}

// A second call finds an empty map and emits nothing.
void ModelProvider::SlRelease() {
    Q_ASSERT(QThread::currentThread() == thread());
    std::map<int, ModelProviderInterface*> released;
    {
        // Waits for settings calls in progress; later ones find no provider.
        std::unique_lock lock(providers_mutex_);
        released.swap(providers_);
    }
    // Emitted after the lock is dropped, so a slot that asks the bus for a provider or a setting
    // does not deadlock.
    for (const auto& [kind, provider] : released) {
        if (provider != nullptr) {
            emit provider->SnRelease();
        }
    }
}

void ModelProvider::WaitForProviderThreads() {
    Q_ASSERT(QThread::currentThread() == thread());
    // All released threads were asked to quit beforehand and wind down in parallel, so waiting for
    // them in turn takes about as long as the slowest one.
    for (const QPointer<QThread>& thread : std::as_const(threads_)) {
        if (thread != nullptr) {
            thread->wait();
        }
    }
    // The threads' finished signals queued their deleteLater calls here; run them, then the
    // deletions they post.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Threads deleted just now have become null pointers; dropping them leaves the list with live
    // threads only.
    threads_.removeIf([](const QPointer<QThread>& thread) { return thread.isNull(); });
}

// Settings -------------------------------------------------------------------------------------

bool ModelProvider::GetSettingBool(const char* group, const char* key, bool default_value) {
    // The default serves twice: as the fallback when no local provider is present, and as the
    // default handed on to the provider. Capturing by reference is enough because the lambda runs
    // before this call returns.
    return WithLocalProvider(default_value,
                             [&](LocalProvider& l) { return l.GetSettingBool(group, key, default_value); });
}

QByteArray ModelProvider::GetSettingByteArray(const char* group, const char* key, const QByteArray& default_value) {
    return WithLocalProvider(default_value,
                             [&](LocalProvider& l) { return l.GetSettingByteArray(group, key, default_value); });
}

double ModelProvider::GetSettingDouble(const char* group, const char* key, double default_value) {
    return WithLocalProvider(default_value,
                             [&](LocalProvider& l) { return l.GetSettingDouble(group, key, default_value); });
}

int ModelProvider::GetSettingInt(const char* group, const char* key, int default_value) {
    return WithLocalProvider(default_value,
                             [&](LocalProvider& l) { return l.GetSettingInt(group, key, default_value); });
}

QVariant ModelProvider::GetProjectSetting(const char* group, const char* key, const QVariant& default_value) {
    return WithLocalProvider(QVariant(),
                             [&](LocalProvider& l) { return l.GetProjectSetting(group, key, default_value); });
}

QString ModelProvider::GetSettingString(const char* group, const char* key, const QString& default_value) {
    return WithLocalProvider(default_value,
                             [&](LocalProvider& l) { return l.GetSettingString(group, key, default_value); });
}

QStringList ModelProvider::GetSettingStringList(const char* group, const char* key) {
    return WithLocalProvider(QStringList(), [&](LocalProvider& l) { return l.GetSettingStringList(group, key); });
}

bool ModelProvider::SetSetting(const char* group, const char* key, const QVariant& value) {
    // A write also takes just the shared lock, since that lock guards the map and not the file;
    // LocalProvider orders file access with its own mutex.
    return WithLocalProvider(false, [&](LocalProvider& l) { return l.SetSetting(group, key, value); });
}

}  // namespace zerlin
