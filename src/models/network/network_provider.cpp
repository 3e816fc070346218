#include "models/network/network_provider.h"

#include <QUuid>

#include <mutex>

#include "models/model_provider.h"

namespace zerlin {

namespace {

std::mutex trace_id_mutex;
QString trace_id;  // guarded by trace_id_mutex

}  // namespace

NetworkProvider::NetworkProvider(QObject* parent) : ModelProviderInterface(parent) {}

NetworkProvider::~NetworkProvider() = default;

QString NetworkProvider::TraceId() {
    std::lock_guard<std::mutex> lock(trace_id_mutex);
    return trace_id;
}

void NetworkProvider::SlThreadInit() {
    {
        std::lock_guard<std::mutex> lock(trace_id_mutex);
        trace_id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    }
    // The request slots and the HTTP client join here with the network
    // services; start-up only waits for this announcement.
    emit ModelProvider::GetInstance()->SnNetworkInitSuccess();
}

}  // namespace zerlin
