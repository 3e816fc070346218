#pragma once
#include "models/rendering/wr_plugin_interface.h"

namespace zerlin {

/// Queues incomplete fragments for the scheduler. Registered with the provider; its step is run by the singing and parameter handlers,
/// which do not exist yet, so it offers no operation so far.
class WREnqueueTaskPlugin final : public WRPluginInterface {
public:
    static constexpr const char* kName = "wr_enqueue_task_plugin";
};

}  // namespace zerlin
