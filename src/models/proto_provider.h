#pragma once
#include "models/model_provider_interface.h"

namespace zerlin {

/// Provider kind 3: created and threaded like the others, but serves nothing.
class ProtoProvider final : public ModelProviderInterface {
    Q_OBJECT
public:
    explicit ProtoProvider(QObject* parent = nullptr);
    ~ProtoProvider() override;

public slots:
    void SlThreadInit() override;
    void SlGetUserWorkInfos();
    void SlUpdateWorkInfo();
};

}  // namespace zerlin
