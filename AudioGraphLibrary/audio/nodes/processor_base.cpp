/*
 * Keeps the transport fields of a node in relaxed atomics: each is consistent alone, but nothing
 * orders a change of one against a change of another. The dry-run flag works apart from them, per
 * thread: DryRunScope raises it and SkipDryRun tests it at the top of a node's processBlock.
 */
#include "audio/nodes/processor_base.h"

#include "audio/nodes/sample_time.h"

namespace audio {
namespace {
// Per thread, so a dry run on one thread does not silence a graph being rendered on another.
thread_local bool dryRun = false;
}  // namespace

ProcessorBase::DryRunScope::DryRunScope() { dryRun = true; }

ProcessorBase::DryRunScope::~DryRunScope() { dryRun = false; }

bool ProcessorBase::IsDryRun() { return dryRun; }

bool ProcessorBase::SkipDryRun(juce::AudioBuffer<float>& buffer) {
    if (!dryRun) {
        return false;
    }
    buffer.clear();
    return true;
}

ProcessorBase::ProcessorBase()
    : ProcessorBase(BusesProperties()
                        .withInput("Input", juce::AudioChannelSet::stereo(), true)
                        .withOutput("Output", juce::AudioChannelSet::stereo(), true)) {}

ProcessorBase::ProcessorBase(const BusesProperties& buses) : juce::AudioProcessor(buses) {}

void ProcessorBase::prepareToPlay(double sampleRate, int) { setSampleRate(static_cast<int>(sampleRate)); }

// Goes through the virtual setPosition, so a node that overrides it also sees seeks.
void ProcessorBase::seek(double seconds) { setPosition(SecondsToSamples(getNodeSampleRate(), seconds)); }

int ProcessorBase::getPosition() const { return position_.load(std::memory_order_relaxed); }

void ProcessorBase::setPosition(int samples) { position_.store(samples, std::memory_order_relaxed); }

void ProcessorBase::start() { playing_.store(true, std::memory_order_relaxed); }

void ProcessorBase::stop() { playing_.store(false, std::memory_order_relaxed); }

void ProcessorBase::setNodeId(int id) { nodeId_.store(id, std::memory_order_relaxed); }

void ProcessorBase::setTrackId(int id) { trackId_.store(id, std::memory_order_relaxed); }

void ProcessorBase::setSampleRate(int rate) { sampleRate_.store(rate, std::memory_order_relaxed); }

// With from 1000 and n 512 the position becomes 1512 only if it is still 1000; after a seek to
// 48000 the exchange fails and 48000 stays. The strong form matters, as a spurious failure would
// lose a block's advance.
void ProcessorBase::advancePosition(int from, int n) {
    position_.compare_exchange_strong(from, from + n, std::memory_order_relaxed);
}

}  // namespace audio
