#pragma once
#include <memory>

#include "audio/nodes/processor_base.h"

namespace audio {

class ReverbBus;

/// Between the master mixer and the master gain: adds the return of the shared preset reverbs
/// to the mix. Every track chain feeds the master mixer, so every send of a block has reached
/// the bus before this node renders it. Owned by the graph; processBlock on the thread running
/// the graph.
class ReverbBusNode : public ProcessorBase {
public:
    explicit ReverbBusNode(std::shared_ptr<ReverbBus> bus);

    const juce::String getName() const override { return "ReverbBus"; }
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    ReverbBus& getBus() const { return *bus_; }

private:
    std::shared_ptr<ReverbBus> bus_;
};

}  // namespace audio
