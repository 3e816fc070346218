/*
 * Flattens a processor graph into a list of steps that can be rendered front to back, then renders
 * blocks from it. build sorts the nodes, gives each step its own buffer and records which source
 * channels feed which inputs, all as step indices. render follows those indices: each step sums
 * its sources, processes in place and leaves its result for later steps, and the output list is
 * mixed into the block last. Sizes and wiring are fixed at build time, so a changed graph needs a
 * new plan.
 */
#include "audio/context/internal/render_plan.h"

#include <algorithm>
#include <map>

namespace audio {
namespace {

using Graph = juce::AudioProcessorGraph;
using IOProcessor = Graph::AudioGraphIOProcessor;

bool IsAudioOutput(juce::AudioProcessor* processor) {
    const auto* io = dynamic_cast<IOProcessor*>(processor);
    return io != nullptr && io->getType() == IOProcessor::audioOutputNode;
}

}  // namespace

std::unique_ptr<RenderPlan> RenderPlan::build(const Graph& graph, int blockSize, int outputChannels) {
    auto plan = std::make_unique<RenderPlan>();
    plan->blockSize_ = std::max(1, blockSize);
    plan->output_.resize(static_cast<size_t>(std::max(0, outputChannels)));
    // Generous: no node of ours makes MIDI, but a block never grows this on the device thread.
    plan->midi_.ensureSize(2048);

    const auto& nodes = graph.getNodes();
    const auto connections = graph.getConnections();
    // Node ids need not match positions in the node list, and the arrays below are indexed by
    // position.
    std::map<juce::uint32, int> indexOf;
    for (int i = 0; i < nodes.size(); ++i) {
        indexOf[nodes[i]->nodeID.uid] = i;
    }

    // Dependency order (Kahn), ties in node order, so every node renders after its sources.
    const auto count = static_cast<size_t>(nodes.size());
    std::vector<int> waitingOn(count, 0);
    std::vector<std::vector<int>> feeds(count);
    for (const auto& c : connections) {
        if (c.source.isMIDI() || c.destination.isMIDI()) {
            continue;
        }
        const auto from = indexOf.find(c.source.nodeID.uid);
        const auto to = indexOf.find(c.destination.nodeID.uid);
        if (from == indexOf.end() || to == indexOf.end()) {
            continue;
        }
        feeds[static_cast<size_t>(from->second)].push_back(to->second);
        // Counts connections, not distinct sources. A stereo link adds two here and two entries in
        // feeds, so the decrements below bring it back to exactly zero.
        ++waitingOn[static_cast<size_t>(to->second)];
    }
    std::vector<int> order;
    order.reserve(count);
    std::vector<bool> placed(count, false);
    // Each pass places the nodes that wait on nothing, then releases what they feed. For source 2
    // into gain 1 into output 0, the counts start as 1, 1, 0 and the order becomes 2, 1, 0. A pass
    // that places nothing new ends the loop.
    for (size_t scanned = 0;;) {
        for (size_t i = 0; i < count; ++i) {
            if (!placed[i] && waitingOn[i] == 0) {
                placed[i] = true;
                order.push_back(static_cast<int>(i));
            }
        }
        if (scanned == order.size()) {
            break;
        }
        for (; scanned < order.size(); ++scanned) {
            for (int next : feeds[static_cast<size_t>(order[scanned])]) {
                --waitingOn[static_cast<size_t>(next)];
            }
        }
    }
    // JUCE refuses connections that close a loop; should one exist anyway, its nodes still
    // render, reading what their sources made in the block before.
    for (size_t i = 0; i < count; ++i) {
        if (!placed[i]) {
            order.push_back(static_cast<int>(i));
        }
    }

    std::vector<int> stepOf(count, -1);
    int outputNode = -1;
    for (int index : order) {
        const auto& node = nodes[index];
        auto* processor = node->getProcessor();
        // The output node gets no step: its stepOf stays -1 and its inputs are collected in
        // plan->output_.
        if (IsAudioOutput(processor)) {
            outputNode = index;
            continue;
        }
        Step step;
        step.node = node;
        const int ins = processor->getTotalNumInputChannels();
        const int outs = processor->getTotalNumOutputChannels();
        // Other graph input and output nodes keep a null processor, which render treats as
        // silence.
        if (dynamic_cast<IOProcessor*>(processor) == nullptr) {
            step.processor = processor;
        }
        // As JUCE does: one buffer of max(ins, outs) channels, processed in place.
        step.buffer.setSize(ins + outs == 0 ? 0 : std::max({1, ins, outs}), plan->blockSize_);
        step.buffer.clear();
        step.inputs.resize(static_cast<size_t>(ins));
        stepOf[static_cast<size_t>(index)] = static_cast<int>(plan->steps_.size());
        plan->steps_.push_back(std::move(step));
    }
    for (const auto& c : connections) {
        if (c.source.isMIDI() || c.destination.isMIDI()) {
            continue;
        }
        const auto from = indexOf.find(c.source.nodeID.uid);
        const auto to = indexOf.find(c.destination.nodeID.uid);
        if (from == indexOf.end() || to == indexOf.end()) {
            continue;
        }
        const int source = stepOf[static_cast<size_t>(from->second)];
        // Skips links that leave the output node, which has no step, and channels the source
        // buffer does not have. render can then index without checks.
        if (source < 0 || c.source.channelIndex < 0 ||
            c.source.channelIndex >= plan->steps_[static_cast<size_t>(source)].buffer.getNumChannels()) {
            continue;
        }
        const Source src{source, c.source.channelIndex};
        const auto channel = static_cast<size_t>(c.destination.channelIndex);
        // Has to come before the lookup below, since the output node has no step index to use
        // there.
        if (to->second == outputNode) {
            if (c.destination.channelIndex >= 0 && channel < plan->output_.size()) {
                plan->output_[channel].push_back(src);
            }
            continue;
        }
        auto& inputs = plan->steps_[static_cast<size_t>(stepOf[static_cast<size_t>(to->second)])].inputs;
        if (c.destination.channelIndex >= 0 && channel < inputs.size()) {
            inputs[channel].push_back(src);
        }
    }
    return plan;
}

void RenderPlan::render(juce::AudioBuffer<float>& block) {
    // A block longer than the plan is filled only in part: with a plan of 512, a block of 700 gets
    // 512 samples and the other 188 stay silent from the clear below.
    const int n = std::min(blockSize_, block.getNumSamples());
    for (auto& step : steps_) {
        auto& buffer = step.buffer;
        // The buffer still holds this step's previous block, and addFrom adds to what is there.
        // Clearing also silences output channels that have no matching input.
        buffer.clear();
        for (size_t channel = 0; channel < step.inputs.size(); ++channel) {
            for (const auto& src : step.inputs[channel]) {
                buffer.addFrom(static_cast<int>(channel), 0, steps_[static_cast<size_t>(src.step)].buffer,
                               src.channel, 0, n);
            }
        }
        if (step.processor == nullptr || step.processor->isSuspended()) {
            // Drops the summed inputs, so a suspended node sends silence onward instead of passing
            // its input through.
            buffer.clear();
        } else if (step.node->isBypassed()) {
            step.processor->processBlockBypassed(buffer, midi_);
        } else {
            step.processor->processBlock(buffer, midi_);
        }
        // All steps share this buffer, so events a node leaves in it must not reach the next one.
        midi_.clear();
    }
    block.clear();
    // Block channels beyond the plan's outputs stay silent, and plan outputs the block has no
    // channel for are left out.
    const auto channels = std::min(output_.size(), static_cast<size_t>(block.getNumChannels()));
    for (size_t channel = 0; channel < channels; ++channel) {
        for (const auto& src : output_[channel]) {
            block.addFrom(static_cast<int>(channel), 0, steps_[static_cast<size_t>(src.step)].buffer, src.channel, 0, n);
        }
    }
}

}  // namespace audio
