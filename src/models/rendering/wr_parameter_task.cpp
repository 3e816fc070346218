/*
 * Takes one fragment through metadata calls, delivery and announcement; a step returning false
 * ends the run, having already reported any failure that needs it.
 */
#include "models/rendering/wr_parameter_task.h"

#include "common/log_line.h"

namespace zerlin {

WRParameterTask::WRParameterTask(std::shared_ptr<WRSharedState> state, WRFragmentPtr fragment)
    : WRRenderingTask(kWRParameterTask, std::move(state), std::move(fragment)) {}

void WRParameterTask::run() {
    if (IsStopped()) {
        return;
    }
    WRFailureRecord failure;
    if (!RequestMetadata(&failure)) {
        return;
    }
    // Set by Deliver under the provider mutex, which also queues the idle reply; here it only
    // controls logging.
    bool type_done = false;
    if (!Deliver(&failure, &type_done)) {
        return;
    }
    ZL_LOG_DEBUG("LOG_CAT_RENDERING") << "7.4 Fragment " << fragment_->hash_id() << " 参数交付完成，Audio Id：" << fragment_->audio_id();
    if (!Announce()) {
        return;
    }
    if (type_done) {
        ZL_LOG_DEBUG("LOG_CAT_RENDERING") << "7.5 参数类型任务全部完成...";
    }
}

}  // namespace zerlin
