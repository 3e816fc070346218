#pragma once
#include <utility>

#include "models/rendering/steps/wr_cache_step.h"
#include "models/rendering/steps/wr_cleaning_step.h"
#include "models/rendering/steps/wr_delivery_step.h"
#include "models/rendering/steps/wr_enqueue_step.h"
#include "models/rendering/steps/wr_merge_step.h"
#include "models/rendering/steps/wr_release_step.h"
#include "models/rendering/steps/wr_shutdown_step.h"
#include "models/rendering/steps/wr_sort_step.h"
#include "models/rendering/steps/wr_statistics_step.h"
#include "models/rendering/steps/wr_synthesis_calls.h"

namespace zerlin {

/// The rendering steps, one of each, in the order they run. The singing and parameter handlers
/// split a pattern waiting on the singing queue (the engine library's quantiser and splitter),
/// then clean, merge, cache, enqueue and sort on the provider thread; the tasks run the synthesis
/// calls and the delivery on pool threads; shutdown, release and the statistics end the work.
/// Only the sort (the play position, provider thread only) and the statistics (under its own
/// lock) keep state.
struct WRPipeline {
    explicit WRPipeline(WRStatisticsStep::Reporter reporter = {}) : statistics({}, std::move(reporter)) {}

    WRCleaningStep clean;
    WRMergeStep merge;
    WRCacheStep cache;
    WREnqueueStep enqueue;
    WRSortStep sort;
    WRSynthesisCalls synthesis;
    WRDeliveryStep delivery;
    WRShutdownStep shutdown;
    WRReleaseStep release;
    WRStatisticsStep statistics;
};

}  // namespace zerlin
