#include "audio/nodes/metronome_node.h"

#include <algorithm>
#include <cmath>

namespace audio {

MetronomeNode::MetronomeNode(int sampleRate) {
    resetSampleRate(sampleRate);
    publishLocked();
}

void MetronomeNode::publishLocked() { lists_.Publish(std::make_unique<const Lists>(staged_)); }

void MetronomeNode::setTempos(TempoList tempos) {
    std::lock_guard<std::mutex> lock(mutex_);
    staged_.tempos = std::move(tempos);
    publishLocked();
}

void MetronomeNode::setBeats(TimeSignatureList beats) {
    std::lock_guard<std::mutex> lock(mutex_);
    staged_.beats = std::move(beats);
    publishLocked();
}

void MetronomeNode::enable() { enabled_.store(true, std::memory_order_relaxed); }

void MetronomeNode::disable() { enabled_.store(false, std::memory_order_relaxed); }

void MetronomeNode::seek(double seconds) {
    ProcessorBase::seek(seconds);
    std::lock_guard<std::mutex> lock(mutex_);
    beatPosition_.store(BeatsAt(staged_.tempos, staged_.beats, seconds), std::memory_order_relaxed);
}

void MetronomeNode::resetSampleRate(int rate) {
    if (rate <= 0) {
        return;
    }
    setSampleRate(rate);
    step_.store(2.0 * juce::MathConstants<double>::pi * kClickFrequency / rate, std::memory_order_relaxed);
}

double MetronomeNode::BeatsAt(const TempoList& tempos, const TimeSignatureList& beats, double seconds) {
    if (!(seconds > 0.0)) {
        return 0.0;
    }
    // Walk the points of both lists in time order; between two points the beat length is fixed.
    std::vector<double> cuts{0.0, seconds};
    for (const auto& [start, bpm] : tempos) {
        if (start > 0.0 && start < seconds) {
            cuts.push_back(start);
        }
    }
    for (const auto& b : beats) {
        if (b.start > 0.0 && b.start < seconds) {
            cuts.push_back(b.start);
        }
    }
    std::sort(cuts.begin(), cuts.end());
    auto bpmAt = [&](double t) {
        double bpm = 120.0;
        for (const auto& [start, value] : tempos) {
            if (start <= t && value > 0.0) {
                bpm = value;
            }
        }
        return bpm;
    };
    auto denominatorAt = [&](double t) {
        int denominator = 4;
        for (const auto& b : beats) {
            if (b.start <= t && b.denominator > 0) {
                denominator = b.denominator;
            }
        }
        return denominator;
    };
    double total = 0.0;
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        const double from = cuts[i];
        const double beatSeconds = 60.0 / bpmAt(from) * 4.0 / denominatorAt(from);
        total += (cuts[i + 1] - from) / beatSeconds;
    }
    return total;
}

void MetronomeNode::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) {
    if (SkipDryRun(buffer)) {
        return;
    }
    lists_.Acquire();
    // Silent until the click is built; the node still keeps time with the transport.
    buffer.clear();
    if (isPlaying()) {
        advancePosition(getPosition(), buffer.getNumSamples());
    }
}

}  // namespace audio
