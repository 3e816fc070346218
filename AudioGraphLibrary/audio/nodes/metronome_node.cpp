/*
 * Generates metronome clicks one block at a time from the transport position. Control threads edit
 * staged_ under the mutex and publish a copy, which processBlock acquires without taking that
 * mutex. findBeat then decides whether a beat falls to this block and whether it opens a bar; the
 * block is filled with a square wave and shaped by the envelope. Beats are not stored: they are
 * worked out again from the lists for each block, so a jump in position needs no extra handling.
 */
#include "audio/nodes/metronome_node.h"

#include <glog/logging.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace audio {
namespace {
constexpr double kTwoPi = 2.0 * juce::MathConstants<double>::pi;

// The BPM counts quarter notes: 120 BPM with denominator 8 gives 0.5 * 4 / 8 = 0.25 s per beat.
double BeatSeconds(double bpm, int denominator) { return 60.0 / bpm * 4.0 / denominator; }
}  // namespace

MetronomeNode::MetronomeNode(int sampleRate) {
    setSampleRate(sampleRate);
    envelope_.setParameters({0.0f, 0.05f, 1.0f, 0.02f});
    publishLocked();
}

void MetronomeNode::setSampleRate(int rate) {
    if (rate > 0) {
        ProcessorBase::setSampleRate(rate);
    }
}

// Publishes a copy of both lists together, so the audio thread gets one consistent pair. Callers
// hold mutex_, except the constructor, where the object is not shared yet.
void MetronomeNode::publishLocked() { lists_.Publish(std::make_unique<const Lists>(staged_)); }

void MetronomeNode::SetSongTempos(TempoList tempos) {
    // The beat search divides by the BPM on the audio thread.
    std::erase_if(tempos, [](const auto& point) { return !(point.second > 0.0); });
    std::lock_guard<std::mutex> lock(mutex_);
    staged_.tempos = std::move(tempos);
    publishLocked();
}

void MetronomeNode::SetSongBeats(TimeSignatureList beats) {
    // findBeat divides by the denominator and takes a remainder by the numerator, so a zero in
    // either must not reach it.
    std::erase_if(beats, [](const TimeSignature& b) { return b.numerator < 1 || b.denominator < 1; });
    std::lock_guard<std::mutex> lock(mutex_);
    staged_.beats = std::move(beats);
    publishLocked();
}

//==============================================================================
// Audio thread

MetronomeNode::Beat MetronomeNode::findBeat(const Lists& lists, int position, int n, double rate) const {
    // Both lists must have at least one entry; processBlock checks this before the call.
    const auto& tempos = lists.tempos;
    const auto& beats = lists.beats;
    // Beats are compared in whole samples: in seconds, a beat one block before the block start
    // could round to just inside it and click twice.
    int64_t at = position;
    if (at < 0) {
        // Count-in: two bars of the first signature at the first tempo end at 0 s.
        const double e0 = BeatSeconds(tempos.front().second, beats.front().denominator) * 2.0 * beats.front().numerator;
        // Maps the count-in onto song time from 0: at 120 BPM in 4/4 it lasts 4 s, so at 48000 Hz
        // position -48000 is searched as 144000.
        at = static_cast<int64_t>(rate * e0) + at;
    }
    const double c = static_cast<double>(at) / rate;
    const auto sampleOf = [rate](double seconds) { return static_cast<int64_t>(std::llround(seconds * rate)); };
    // A beat belongs to the first block starting at or after it: with n = 512, a beat at 48000 is
    // taken by a block starting anywhere from 48000 to 48511. Consecutive blocks of equal length
    // therefore take it once.
    const auto withinBlock = [&](int64_t beat) { return at >= beat && at - beat < n; };

    size_t segment = beats.size() - 1;
    for (size_t i = 0; i < beats.size(); ++i) {
        if (beats[i].start <= c && (i + 1 == beats.size() || c < beats[i + 1].start)) {
            segment = i;
            break;
        }
    }
    const double e = beats[segment].start;
    const int numerator = beats[segment].numerator;
    const int denominator = beats[segment].denominator;
    if (at < sampleOf(e)) {
        return {};  // before the first signature point: no bar to count from
    }
    // The start of a signature segment is beat 0 of a new bar, so it is accented, and the counting
    // below begins at 1.
    if (withinBlock(sampleOf(e))) {
        return {true, true};
    }

    for (size_t i = 0; i < tempos.size(); ++i) {
        const bool last = i + 1 == tempos.size();
        if (!last && !(tempos[i].first <= e && e < tempos[i + 1].first)) {
            continue;
        }
        if (last) {
            const auto samplesPerBeat = static_cast<int64_t>(BeatSeconds(tempos.back().second, denominator) * rate);
            // An extreme BPM can truncate the beat length to 0 samples, which would make the
            // remainder below divide by zero.
            if (samplesPerBeat <= 0) {
                return {};
            }
            // With a constant tempo, division replaces stepping: at 24000 samples per beat, p =
            // 96100 leaves 100, inside a 512-sample block, and beat 4 of a 4/4 bar is accented.
            const int64_t p = at - static_cast<int64_t>(rate * e);
            return {p % samplesPerBeat < n, (p / samplesPerBeat) % numerator == 0};
        }
        // Step beat by beat from the segment start, integrating across tempo changes.
        double t = e;
        size_t tempo = i;
        for (int64_t count = 1;; ++count) {
            double remaining = 1.0;
            for (;;) {
                const double length = BeatSeconds(tempos[tempo].second, denominator);
                // A beat that crosses a tempo change is split there. If 120 BPM turns to 60 at
                // 1.25 s, the beat from 1.0 s uses half its length by then, and the other half
                // takes 0.5 s, so it ends at 1.75 s.
                if (tempo + 1 < tempos.size() && t + remaining * length > tempos[tempo + 1].first) {
                    remaining -= (tempos[tempo + 1].first - t) / length;
                    t = tempos[tempo + 1].first;
                    ++tempo;
                } else {
                    t += remaining * length;
                    break;
                }
            }
            const int64_t beat = sampleOf(t);
            // Beat times only increase, so the first one past the block start ends the search.
            if (beat > at) {
                return {};
            }
            if (withinBlock(beat)) {
                return {true, count % numerator == 0};
            }
        }
    }
    return {};
}

void MetronomeNode::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) {
    if (SkipDryRun(buffer)) {
        return;
    }
    if (!isPlaying()) {
        return;
    }
    const int n = buffer.getNumSamples();
    const int position = getPosition();
    if (!isEnabled()) {
        // While switched off the position still advances, so the clicks are in step with the song
        // when it is switched on again.
        buffer.clear();
        advancePosition(position, n);
        return;
    }
    const Lists* lists = lists_.Acquire();
    if (lists == nullptr || lists->tempos.empty() || lists->beats.empty() || buffer.getNumChannels() < 1) {
        buffer.clear();
        return;
    }
    const int rate = getNodeSampleRate();
    // The envelope belongs to the audio thread, so a rate set by a control thread is applied here.
    if (rate != appliedRate_) {
        envelope_.setSampleRate(rate);
        appliedRate_ = rate;
    }

    const Beat beat = findBeat(*lists, position, n, rate);
    const double step = kTwoPi * (beat.accent ? kBarFrequency : kBeatFrequency) / rate;
    float* out = buffer.getWritePointer(0);
    for (int j = 0; j < n; ++j) {
        // The first half of each cycle is negative and the second positive. phase_ carries over
        // between blocks, so the wave does not restart at a block edge.
        out[j] = phase_ <= juce::MathConstants<double>::pi ? -kAmplitude : kAmplitude;
        phase_ += step;
        if (phase_ > kTwoPi) {
            phase_ -= kTwoPi;
        }
    }
    // The envelope opens at the start of the block that takes the beat, and its release begins
    // with the next block that has none.
    if (beat.trigger) {
        envelope_.noteOn();
    } else {
        envelope_.noteOff();
    }
    for (int j = 0; j < n; ++j) {
        out[j] *= envelope_.getNextSample();
    }
    for (int ch = 1; ch < buffer.getNumChannels(); ++ch) {
        buffer.copyFrom(ch, 0, buffer, 0, 0, n);
    }
    advancePosition(position, n);
}

}  // namespace audio
