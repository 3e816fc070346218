/*
 * Folds the extra channels into the first two in place, so the sums end up where the stereo output
 * bus reads them.
 */
#include "audio/nodes/mixer.h"

namespace audio {

Mixer::Mixer()
    : ProcessorBase(BusesProperties()
                        .withInput("Input", juce::AudioChannelSet::discreteChannels(kInputChannels), true)
                        .withOutput("Output", juce::AudioChannelSet::stereo(), true)) {}

void Mixer::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) {
    if (SkipDryRun(buffer)) {
        return;
    }
    const int n = buffer.getNumSamples();
    // Channels 0 and 1 already hold their own signal; channel 7 is added to 7 % 2 = 1.
    for (int ch = 2; ch < buffer.getNumChannels(); ++ch) {
        buffer.addFrom(ch % 2, 0, buffer, ch, 0, n);
    }
}

}  // namespace audio
