#pragma once
#include <QMap>

#include <memory>

#include "models/model_provider_interface.h"
#include "models/rendering/work_rendering_request_event.h"
#include "models/rendering/wr_shared_state.h"

namespace zerlin {

class Document;
class RenderingHandlerInterface;
class WorkRenderingScheduler;

/// Provider kind 0: owns the rendering pipeline's shared state (its steps included), builds the
/// synthesis stub, starts the scheduler, and runs each rendering request's handler. Lives on its own
/// thread; SlThreadInit and SlReqRendering run there.
class WorkRenderingProvider final : public ModelProviderInterface {
    Q_OBJECT
public:
    /// "setting.ini" entry holding the synthesis endpoint as host:port.
    static constexpr const char* kEndpointGroup = "app_setting";
    static constexpr const char* kEndpointKey = "synthesis_endpoint";

    /// Renders the work of `document` (none while null; see WRSharedState::document).
    explicit WorkRenderingProvider(const Document* document, QObject* parent = nullptr);
    ~WorkRenderingProvider() override;

    /// The handler of a request type; null for a type without one (an empty entry is kept).
    RenderingHandlerInterface* GetHandler(int type);

    // For inspection. The state pointer never changes; its members follow their own locking rules.
    std::shared_ptr<WRSharedState> shared_state() const { return state_; }
    WorkRenderingScheduler* scheduler() const { return scheduler_; }
    /// Provider thread only.
    const QMap<int, RenderingHandlerInterface*>& handlers() const { return handlers_; }

public slots:
    void SlThreadInit() override;
    void SlReqRendering(zerlin::WorkRenderingRequestEvent request);

private:
    void InitGrpcRequest();

    std::shared_ptr<WRSharedState> state_ = std::make_shared<WRSharedState>();
    QMap<int, RenderingHandlerInterface*> handlers_;
    WorkRenderingScheduler* scheduler_ = nullptr;
};

}  // namespace zerlin
