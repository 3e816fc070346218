#include "audio/nodes/reverb_bus_node.h"

#include <algorithm>

#include "audio/reverb/reverb_bus.h"

namespace audio {

ReverbBusNode::ReverbBusNode(std::shared_ptr<ReverbBus> bus) : bus_(std::move(bus)) {}

void ReverbBusNode::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) {
    if (SkipDryRun(buffer) || buffer.getNumChannels() < 2) {
        return;
    }
    // Sends beyond the bus's longest block were not taken; the return covers what was.
    bus_->render(buffer.getWritePointer(0), buffer.getWritePointer(1),
                 std::min(buffer.getNumSamples(), ReverbBus::kMaxBlock));
}

}  // namespace audio
