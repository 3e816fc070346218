/*
 * Tests a stereo preset reverb node, and the hall, plate and room reverbs it plays, against exact
 * references. The node tests feed seeded noise through processBlock and compare the result bit for
 * bit with the input, with a separately driven plate, or with the same audio cut into pieces. The
 * reverb tests build the DSP objects directly through Make and check decay time, preset loading,
 * independence from block size and plate tank switching. Reverbs carry state from one call to the
 * next, so two instances compare equal only after receiving the same samples in the same order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <random>
#include <vector>

#include "audio/nodes/preset_reverb_node.h"
#include "audio/reverb/preset_reverbs.h"

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace {

using audio::PresetReverbNode;

constexpr int kReverbRate = 44100;

// The generator restarts from the seed on each call, so equal arguments give identical blocks. The
// left channel is drawn completely before the right one, so the two sides differ and a swapped
// channel would show.
juce::AudioBuffer<float> Noise(int n, unsigned seed = 7) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-0.5f, 0.5f);
    juce::AudioBuffer<float> block(2, n);
    for (int c = 0; c < 2; ++c) {
        for (int i = 0; i < n; ++i) {
            block.setSample(c, i, value(random));
        }
    }
    return block;
}

// Compares bit patterns, not values: 0.0f and -0.0f count as different. Both buffers must have at
// least two channels, since only the lengths are checked.
bool SameSamples(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b) {
    if (a.getNumSamples() != b.getNumSamples()) {
        return false;
    }
    for (int c = 0; c < 2; ++c) {
        if (std::memcmp(a.getReadPointer(c), b.getReadPointer(c), sizeof(float) * static_cast<size_t>(a.getNumSamples())) != 0) {
            return false;
        }
    }
    return true;
}

void Process(PresetReverbNode& node, juce::AudioBuffer<float>& block) {
    juce::MidiBuffer midi;
    node.processBlock(block, midi);
}

TEST(PresetReverbNodeTest, PassesTheSignalThroughUntouchedWhileOffOrWithoutAPreset) {
    const auto input = Noise(1024);
    PresetReverbNode off(kReverbRate);
    off.setPreset(0, 0.0f);  // a preset alone does not switch it on
    auto block = input;
    Process(off, block);
    EXPECT_TRUE(SameSamples(block, input));

    PresetReverbNode on(kReverbRate);
    on.setEnabled(true);
    EXPECT_EQ(on.getWetRatio(), 0.0f);
    // The block is refilled before each pass because processing overwrites it in place.
    for (int i = 0; i < 4; ++i) {  // the hall runs, its output weighs nothing
        block = input;
        Process(on, block);
        EXPECT_TRUE(SameSamples(block, input));
    }
}

TEST(PresetReverbNodeTest, APresetAddsItsReverbToTheDryCopyAtTheWetRatio) {
    // Plate variant 1 at 0 dB: output = input + plate output.
    PresetReverbNode node(kReverbRate);
    node.setEnabled(true);
    node.setPreset(3, 0.0f);
    EXPECT_FLOAT_EQ(node.getWetRatio(), 1.0f);
    audio::plate::PlateDSP reference(kReverbRate);
    reference.loadPreset(1);

    // An unknown preset keeps the plate and changes only the ratio.
    for (const auto& [preset, db] : {std::pair{3, 0.0f}, std::pair{7, -6.0f}}) {
        SCOPED_TRACE(preset);
        // Preset 3 is already set above; only the unknown number 7 is passed to the node here.
        if (preset != 3) {
            node.setPreset(preset, db);
        }
        const auto input = Noise(512, static_cast<unsigned>(preset));
        auto block = input;
        Process(node, block);
        auto wet = input;
        // The reference has to render both rounds as well: in the second one its output still
        // contains the tail of the first, so the match also shows that preset 7 did not restart
        // the plate.
        reference.process(wet.getReadPointer(0), wet.getReadPointer(1), wet.getWritePointer(0), wet.getWritePointer(1), 512);
        // Decibels to amplitude: 0 dB gives 1, -6 dB gives about 0.501. The power is taken in
        // double and rounded to float once, which matters because the comparison below is exact.
        const float ratio = static_cast<float>(std::pow(10.0, db / 20.0));
        for (int c = 0; c < 2; ++c) {
            for (int i = 0; i < 512; ++i) {
                ASSERT_EQ(block.getSample(c, i), wet.getSample(c, i) * ratio + input.getSample(c, i)) << c << ":" << i;
            }
        }
    }
    EXPECT_EQ(node.getPlate().currentTank(), 1);
}

TEST(PresetReverbNodeTest, LongBlocksEqualCallsOfAtMostFourThousandNinetySix) {
    const auto input = Noise(10000);
    for (int preset = 0; preset < 6; ++preset) {
        SCOPED_TRACE(preset);
        // Two nodes with the same settings, because one node used twice would start the second run
        // with the tail of the first.
        PresetReverbNode whole(kReverbRate);
        PresetReverbNode pieces(kReverbRate);
        for (auto* node : {&whole, &pieces}) {
            node->setEnabled(true);
            node->setPreset(preset, -3.0f);
        }
        auto one = input;
        Process(whole, one);
        juce::AudioBuffer<float> joined(2, 10000);
        int at = 0;
        // 10000 samples split at the 4096 limit: the pieces start at 0, 4096 and 8192, and the
        // last one holds the remaining 1808.
        for (int n : {4096, 4096, 1808}) {
            juce::AudioBuffer<float> part(2, n);
            for (int c = 0; c < 2; ++c) {
                part.copyFrom(c, 0, input, c, at, n);
            }
            Process(pieces, part);
            for (int c = 0; c < 2; ++c) {
                joined.copyFrom(c, at, part, c, 0, n);
            }
            at += n;
        }
        EXPECT_TRUE(SameSamples(one, joined));
    }
}

//==============================================================================
// The reverbs themselves

std::unique_ptr<AbstractDSP> Make(int preset) {
    // Presets come in pairs per kind, even for variant 0 and odd for variant 1: 3 becomes plate
    // variant 1, 4 becomes room variant 0. Whatever is 4 or above ends up as a room, so callers
    // keep to 0 through 5.
    const int variant = preset % 2;
    if (preset < 2) {
        auto hall = std::make_unique<audio::hall::HallDSP>(kReverbRate);
        hall->loadPreset(variant);
        return hall;
    }
    if (preset < 4) {
        auto plate = std::make_unique<audio::plate::PlateDSP>(kReverbRate);
        plate->loadPreset(variant);
        return plate;
    }
    auto room = std::make_unique<audio::room::RoomDSP>(kReverbRate);
    room->loadPreset(variant);
    return room;
}

/// Band-pass biquad (constant peak gain), run twice for a steeper octave band.
class BandPass {
public:
    // The coefficients are divided by a0 up front so that process needs no division. For 1000 Hz,
    // q 1.41 and 44100 Hz, alpha is about 0.0504 and b0_ about 0.0479. The centre frequency must
    // lie below half the rate.
    BandPass(double hz, double q, double rate) {
        const double w = 2.0 * M_PI * hz / rate;
        const double alpha = std::sin(w) / (2.0 * q);
        const double a0 = 1.0 + alpha;
        b0_ = alpha / a0;
        b2_ = -alpha / a0;
        a1_ = -2.0 * std::cos(w) / a0;
        a2_ = (1.0 - alpha) / a0;
    }
    double process(double x) {
        // There is no term for x1_ because the middle feed-forward coefficient of this band-pass
        // is zero; x1_ is kept only to become x2_ on the next call.
        const double y = b0_ * x + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
        x2_ = x1_;
        x1_ = x;
        y2_ = y1_;
        y1_ = y;
        return y;
    }

private:
    double b0_, b2_, a1_, a2_;
    double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

/// RT60 of an impulse response in the 1 kHz octave band: Schroeder's backward integration,
/// the slope between −5 and −25 dB, extended to 60 dB. -1 when the decay never gets there.
double MeasureRt60(const std::vector<float>& response, int rate) {
    // Two objects, since each pass needs its own filter history.
    BandPass first(1000.0, 1.41, rate), second(1000.0, 1.41, rate);
    std::vector<double> energy(response.size());
    for (size_t i = 0; i < response.size(); ++i) {
        const double y = second.process(first.process(response[i]));
        energy[i] = y * y;
    }
    // The extra last element stays zero and starts the backward sum. Energies 4, 2, 1 give tails
    // 7, 3, 1, 0.
    std::vector<double> tail(energy.size() + 1, 0.0);
    // The index is unsigned, so it is tested before the decrement; a condition of i >= 0 would
    // never end.
    for (size_t i = energy.size(); i-- > 0;) {
        tail[i] = tail[i + 1] + energy[i];
    }
    // A silent or empty response has no energy to normalise by, and the division below would fail.
    if (tail[0] <= 0.0) {
        return -1.0;
    }
    double t5 = -1.0, t25 = -1.0;
    for (size_t i = 0; i < energy.size(); ++i) {
        // The small offset keeps the logarithm finite once the tail reaches zero. The tail never
        // rises, so the first sample at or below a threshold marks the crossing for good.
        const double db = 10.0 * std::log10(tail[i] / tail[0] + 1e-300);
        if (t5 < 0 && db <= -5.0) {
            t5 = static_cast<double>(i) / rate;
        }
        if (db <= -25.0) {
            t25 = static_cast<double>(i) / rate;
            break;
        }
    }
    // The 20 dB between the two points is a third of 60 dB: crossings at 0.1 s and 0.9 s give 2.4
    // s. Both thresholds crossed at the same sample leave no slope, which also returns -1.
    return t5 >= 0 && t25 > t5 ? 3.0 * (t25 - t5) : -1.0;
}

TEST(PresetReverbsTest, EveryPresetDecaysFinitelyInItsDecayTime) {
    const double decay[6] = {2.4, 1.2, 1.0, 0.6, 1.0, 0.6};
    for (int preset = 0; preset < 6; ++preset) {
        SCOPED_TRACE(preset);
        auto dsp = Make(preset);
        // Two and a half decay times plus half a second: 6.5 s for the 2.4 s hall, so the last
        // quarter second lies far down the tail.
        const int n = static_cast<int>((decay[preset] * 2.5 + 0.5) * kReverbRate);
        std::vector<float> left(static_cast<size_t>(n), 0.0f), right(static_cast<size_t>(n), 0.0f);
        left[0] = right[0] = 1.0f;
        dsp->process(left.data(), right.data(), left.data(), right.data(), static_cast<unsigned>(n));
        bool finite = true;
        float early = 0.0f;
        float late = 0.0f;
        for (int i = 0; i < n; ++i) {
            const auto at = static_cast<size_t>(i);
            finite = finite && std::isfinite(left[at]) && std::isfinite(right[at]);
            if (i < kReverbRate / 4) {
                early = std::max(early, std::fabs(left[at]));
            } else if (i >= n - kReverbRate / 4) {
                late = std::max(late, std::fabs(left[at]));
            }
        }
        EXPECT_TRUE(finite);
        EXPECT_GT(early, 0.0f);
        EXPECT_LT(late, early * 0.01f);  // the tail has died away by the end
        const double rt60 = MeasureRt60(left, kReverbRate);
        // A quarter either way: 2.4 s accepts 1.8 to 3.0 s. The -1 of a failed measurement falls
        // outside the range for every preset.
        EXPECT_NEAR(rt60, decay[preset], decay[preset] * 0.25) << "measured " << rt60;
    }
}

TEST(PresetReverbsTest, AFreshReverbRendersItsFirstPresetAndReloadingChangesNothing) {
    audio::hall::HallDSP hall(kReverbRate);
    std::vector<float> l(64, 0.0f), r(64, 0.0f);
    hall.process(l.data(), r.data(), l.data(), r.data(), 64);
    for (unsigned i = 0; i < audio::hall::HallDSP::kParameters; ++i) {
        EXPECT_EQ(hall.currentValue(i), audio::hall::HallDSP::kPresets[0].values[i]) << i;
    }
    // The same variant again leaves the output exactly as an untouched twin's.
    audio::hall::HallDSP twin(kReverbRate);
    // The twin renders 64 samples too, so both halls are equally far along before only one of them
    // reloads.
    twin.process(l.data(), r.data(), l.data(), r.data(), 64);
    hall.loadPreset(0);
    auto a = Noise(256), b = Noise(256);
    hall.process(a.getReadPointer(0), a.getReadPointer(1), a.getWritePointer(0), a.getWritePointer(1), 256);
    twin.process(b.getReadPointer(0), b.getReadPointer(1), b.getWritePointer(0), b.getWritePointer(1), 256);
    EXPECT_TRUE(SameSamples(a, b));
}

// The kinds render block-wise (delay lines read and written in runs, filter state carried from
// block to block): however the audio is cut, and across many turns of every ring buffer, the
// output is the same as in one pass, bit for bit. Denormals are flushed only while a reverb
// renders; the caller's floating-point mode comes back unchanged.
TEST(PresetReverbsTest, AnyCutOfTheBlocksRendersTheSameSamples) {
    const int total = 3 * kReverbRate;
    std::vector<float> inputL(static_cast<size_t>(total), 0.0f), inputR(static_cast<size_t>(total), 0.0f);
    std::mt19937 random(11);
    std::uniform_real_distribution<float> value(-0.5f, 0.5f);
    for (int i = 0; i < kReverbRate; ++i) {  // a second of noise, then the tails
        inputL[static_cast<size_t>(i)] = value(random);
        inputR[static_cast<size_t>(i)] = value(random);
    }
    // One round of cuts is 10015 samples, so piece boundaries fall at shifting positions in later
    // rounds. After 13 rounds and four more cuts 1252 samples remain, and the min below shortens
    // the next 4096 to that.
    const unsigned cuts[] = {1, 7, 512, 333, 4096, 5000, 64, 2};
    for (int preset = 0; preset < 6; ++preset) {
        SCOPED_TRACE(preset);
        auto whole = Make(preset);
        auto pieces = Make(preset);
        auto wl = inputL, wr = inputR;
        whole->process(wl.data(), wr.data(), wl.data(), wr.data(), static_cast<unsigned>(total));
        std::vector<float> pl(static_cast<size_t>(total)), pr(static_cast<size_t>(total));
#if defined(__SSE__) || defined(__x86_64__)
        // Read after the one-pass render, so the check covers the calls on pieces. This register
        // holds the sticky exception flags as well as the rounding and flush modes, and all of
        // them are compared.
        const unsigned mode = _mm_getcsr();
#endif
        unsigned at = 0;
        for (size_t k = 0; at < static_cast<unsigned>(total); ++k) {
            const unsigned n = std::min(cuts[k % std::size(cuts)], static_cast<unsigned>(total) - at);
            // Separate input and output buffers here; the whole pass above ran in place.
            pieces->process(inputL.data() + at, inputR.data() + at, pl.data() + at, pr.data() + at, n);
            at += n;
        }
#if defined(__SSE__) || defined(__x86_64__)
        EXPECT_EQ(_mm_getcsr(), mode);
#endif
        EXPECT_EQ(std::memcmp(wl.data(), pl.data(), sizeof(float) * wl.size()), 0);
        EXPECT_EQ(std::memcmp(wr.data(), pr.data(), sizeof(float) * wr.size()), 0);
    }
}

TEST(PresetReverbsTest, PlateSwitchesTanksAndKeepsItsOutputDampingHigh) {
    audio::plate::PlateDSP plate(kReverbRate);
    plate.loadPreset(1);  // Clear Plate: the second comb tank
    std::vector<float> l(128, 0.0f), r(128, 0.0f);
    plate.process(l.data(), r.data(), l.data(), r.data(), 128);
    EXPECT_EQ(plate.currentTank(), 1);
    EXPECT_EQ(plate.plateTank().outputDamp(), 16000.0f);  // 2 x 7000 is below the floor
    plate.loadPreset(0);  // Phat Tank: the plate tank, damping 5050 -> 16000
    // A block is rendered after each change and before the values are read, so the checks see the
    // state as it is after rendering.
    plate.process(l.data(), r.data(), l.data(), r.data(), 128);
    EXPECT_EQ(plate.currentTank(), 2);
    EXPECT_EQ(plate.plateTank().outputDamp(), 16000.0f);
    // Twice 9000 is above the 16000 floor, so here the doubled value itself comes through as
    // 18000.
    plate.setParameter(8, 9000.0f);
    plate.setParameter(99, 1.0f);  // ignored
    plate.process(l.data(), r.data(), l.data(), r.data(), 128);
    EXPECT_EQ(plate.plateTank().outputDamp(), 18000.0f);
}

}  // namespace
