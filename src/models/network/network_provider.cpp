#include "models/network/network_provider.h"

#include "models/model_provider.h"

namespace zerlin {

NetworkProvider::NetworkProvider(QObject* parent) : ModelProviderInterface(parent) {}

NetworkProvider::~NetworkProvider() = default;

void NetworkProvider::SlThreadInit() {
    // The request slots, the HTTP client and the trace id join here with the network
    // services; start-up only waits for this announcement.
    emit ModelProvider::GetInstance()->SnNetworkInitSuccess();
}

}  // namespace zerlin
