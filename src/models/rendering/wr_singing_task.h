#pragma once
#include "models/rendering/wr_rendering_task.h"

namespace zerlin {

/// Task type 0: metadata, addition metadata, wave, delivery; the audio ends in the audio engine.
class WRSingingTask : public WRRenderingTask {
public:
    WRSingingTask(std::shared_ptr<WRSharedState> state, WRFragmentPtr fragment);
    void run() override;
};

}  // namespace zerlin
