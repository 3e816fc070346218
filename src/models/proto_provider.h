#pragma once
#include "models/model_provider_interface.h"

namespace zerlin {

/// Provider kind 3: created like the others, but serves nothing, so it stays on the GUI thread.
class ProtoProvider final : public ModelProviderInterface {
    Q_OBJECT
public:
    explicit ProtoProvider(QObject* parent = nullptr);
    ~ProtoProvider() override;

public slots:
    void SlThreadInit() override;
};

}  // namespace zerlin
