#pragma once
// The own service's base address as the network provider is configured to use it, for the
// screens that build addresses of their own (browser pages, upload targets).
#include <QString>

#include "common/app_constants.h"
#include "models/model_provider.h"
#include "models/network/network_provider.h"

namespace zerlin {

inline QString ConfiguredRestServiceBase() {
    return ModelProvider::GetInstance()->GetSettingString(NetworkProvider::kSettingsGroup, NetworkProvider::kRestBaseKey,
                                                          QString::fromLatin1(kRestServiceBase));
}

}  // namespace zerlin
