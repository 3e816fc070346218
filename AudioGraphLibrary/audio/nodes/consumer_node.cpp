/*
 * Turns the position into seconds for the hook, reporting 0 without a valid rate, then advances.
 */
#include "audio/nodes/consumer_node.h"

#include "audio/sdk/engine_hooks.h"

namespace audio {

void ConsumerNode::onBlockDone(int n) {
    const int from = getPosition();
    const int rate = getNodeSampleRate();
    HookPosition(rate > 0 ? static_cast<double>(from) / rate : 0.0);
    advancePosition(from, n);
}

}  // namespace audio
