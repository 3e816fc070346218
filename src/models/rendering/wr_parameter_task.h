#pragma once
#include "models/rendering/wr_rendering_task.h"

namespace zerlin {

/// Task type 1: metadata and addition metadata, delivery, no wave; the parameters end in the work.
class WRParameterTask : public WRRenderingTask {
public:
    WRParameterTask(std::shared_ptr<WRSharedState> state, WRFragmentPtr fragment);
    void run() override;
};

}  // namespace zerlin
