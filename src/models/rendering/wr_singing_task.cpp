/*
 * Takes one singing fragment through its remote calls, its delivery and its replies, and ends at
 * the first step that says stop.
 */
#include "models/rendering/wr_singing_task.h"

#include "common/log_line.h"

namespace zerlin {

WRSingingTask::WRSingingTask(std::shared_ptr<WRSharedState> state, WRFragmentPtr fragment)
    : WRRenderingTask(kWRSingingTask, std::move(state), std::move(fragment)) {}

void WRSingingTask::run() {
    if (IsStopped()) {
        return;
    }
    WRFailureRecord failure;
    if (!RequestMetadata(&failure) || !RequestWave(&failure)) {
        return;
    }
    bool type_done = false;
    if (!Deliver(&failure, &type_done) || !Announce()) {
        return;
    }
    // Reached only after the replies went out unstopped, so an interrupted round is not reported
    // as a success here.
    if (type_done) {
        ZL_LOG_DEBUG("LOG_CAT_RENDERING") << "8.5 合成类型任务全部完成...";
        state_->pipeline.statistics.Report(1, QString(), false);
    }
}

}  // namespace zerlin
