/*
 * Delays interleaved audio by attack_ frames and scales it by a gain worked out from the peaks
 * still to come. For each frame, process records the peak, finds the maximum of the last attack_ +
 * 1 entries, moves the gain towards what that maximum needs, and then swaps the frame with the
 * oldest one in the delay ring. The window maximum combines the running section with a cached
 * maximum of the others. configure sizes the window and reset clears it; the delay line keeps its
 * constructed size, which is why higher rates are refused.
 */
#include "audio/nodes/internal/peak_limiter.h"

#include <algorithm>
#include <cmath>

namespace audio {

PeakLimiter::PeakLimiter(float attackMs, float releaseMs, float threshold, int channels, int sampleRate)
    : attackTime_(attackMs),
      releaseTime_(releaseMs),
      threshold_(threshold),
      channels_(std::max(1, channels)),
      maxChannels_(std::max(1, channels)),
      sampleRate_(sampleRate),
      maxSampleRate_(sampleRate) {
    // Truncated to whole frames: 5 ms at 44100 Hz is 220.5, so 220.
    const int attack = static_cast<int>(static_cast<float>(sampleRate) * attackMs / 1000.0f);
    configure(std::max(1, attack), sampleRate);
    // The delay line is sized once for the largest look-ahead the unit accepts.
    delay_.assign(static_cast<size_t>(maxChannels_) * static_cast<size_t>(attack_), 0.0f);
    reset();
}

void PeakLimiter::configure(int attack, int rate) {
    attack_ = attack;
    sectionLength_ = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(attack_ + 1))));
    sections_ = (attack_ + 1) / sectionLength_;
    // Rounds the section count up. An attack of 220 needs 221 entries: sections of 14, 16 of them,
    // 224 entries in total. The last section uses 11; its 3 spare entries stay 0 and cannot win a
    // rescan.
    if (sectionLength_ * sections_ < attack_ + 1) {
        ++sections_;
    }
    peaks_.assign(static_cast<size_t>(sectionLength_) * static_cast<size_t>(sections_), 0.0f);
    sectionMax_.assign(static_cast<size_t>(sections_), 0.0f);
    sectionArgmax_.assign(static_cast<size_t>(sections_), 0);
    // With this factor the distance to the target shrinks to a tenth over attack_ + 1 frames. The
    // release factor does the same over its own time.
    attackCoeff_ = static_cast<float>(std::pow(0.1, 1.0 / (attack_ + 1)));
    const float releaseFrames = static_cast<float>(rate) * releaseTime_ / 1000.0f + 1.0f;
    releaseCoeff_ = static_cast<float>(std::pow(0.1, 1.0 / static_cast<double>(releaseFrames)));
    sampleRate_ = rate;
}

void PeakLimiter::reset() {
    std::fill(peaks_.begin(), peaks_.end(), 0.0f);
    std::fill(sectionMax_.begin(), sectionMax_.end(), 0.0f);
    std::fill(sectionArgmax_.begin(), sectionArgmax_.end(), 0);
    std::fill(delay_.begin(), delay_.end(), 0.0f);
    peakIndex_ = 0;
    delayIndex_ = 0;
    section_ = 0;
    sectionStart_ = 0;
    inSection_ = 0;
    currentMax_ = 0.0f;
    completedMax_ = 0.0f;
    completedSection_ = 0;
    smoothedGain_ = 1.0f;
    correction_ = 1.0f;
}

int PeakLimiter::setSampleRate(int rate) {
    if (rate > maxSampleRate_) {
        return kRefused;
    }
    // Worked out before anything is changed, so a refusal leaves the running state intact.
    const int attack = static_cast<int>(static_cast<float>(rate) * attackTime_ / 1000.0f);
    if (attack <= 0) {
        return kRefused;
    }
    configure(attack, rate);
    // The ring indices may lie beyond the new, shorter window, and the delay line still holds
    // audio at the old rate.
    reset();
    return 0;
}

void PeakLimiter::process(float* samples, int frames) {
    const float t = threshold_;
    for (int f = 0; f < frames; ++f) {
        float* x = samples + static_cast<size_t>(f) * static_cast<size_t>(channels_);

        // Peak entry and the running maximum of the current section.
        float peak = t;
        for (int j = 0; j < channels_; ++j) {
            peak = std::max(peak, std::fabs(x[j]));
        }
        // The search for the peak starts at the threshold, so quieter frames are stored as the
        // threshold and ask for no reduction.
        peaks_[static_cast<size_t>(peakIndex_)] = peak;
        int& argmax = sectionArgmax_[static_cast<size_t>(section_)];
        if (argmax == peakIndex_) {
            // The overwritten entry held the section's maximum: rescan the section.
            currentMax_ = peaks_[static_cast<size_t>(sectionStart_)];
            argmax = sectionStart_;
            for (int i = sectionStart_ + 1; i < sectionStart_ + sectionLength_; ++i) {
                if (peaks_[static_cast<size_t>(i)] > currentMax_) {
                    currentMax_ = peaks_[static_cast<size_t>(i)];
                    argmax = i;
                }
            }
        } else if (peak > currentMax_) {
            currentMax_ = peak;
            argmax = peakIndex_;
        }
        ++peakIndex_;
        ++inSection_;
        const float windowPeak = std::max(currentMax_, completedMax_);

        // A section ends when full, or early at the end of the window: with 221 entries the last
        // one closes after 11.
        if (inSection_ == sectionLength_ || peakIndex_ == attack_ + 1) {
            inSection_ = 0;
            const int left = section_;
            sectionMax_[static_cast<size_t>(left)] = currentMax_;
            section_ = (section_ + 1) % sections_;
            // The next section's old entries are still inside the window, so its former maximum
            // becomes the running one. Its stored value is zeroed to keep it out of completedMax_.
            currentMax_ = sectionMax_[static_cast<size_t>(section_)];
            sectionMax_[static_cast<size_t>(section_)] = 0.0f;
            // The cached maximum came from a section whose value has just changed, so it is
            // searched for again; otherwise comparing with the section just left is enough.
            if (completedSection_ == left || completedSection_ == section_) {
                completedMax_ = 0.0f;
                for (int i = 0; i < sections_; ++i) {
                    if (sectionMax_[static_cast<size_t>(i)] > completedMax_) {
                        completedMax_ = sectionMax_[static_cast<size_t>(i)];
                        completedSection_ = i;
                    }
                }
            } else if (sectionMax_[static_cast<size_t>(left)] > completedMax_) {
                completedMax_ = sectionMax_[static_cast<size_t>(left)];
                completedSection_ = left;
            }
            sectionStart_ += sectionLength_;
        }
        if (peakIndex_ == attack_ + 1) {
            peakIndex_ = 0;
            sectionStart_ = 0;
        }

        // Gain smoothing: fall fast enough to meet the peak when it leaves the delay line.
        const float g = windowPeak > t ? t / windowPeak : 1.0f;
        float& s = smoothedGain_;
        float& c = correction_;
        if (g < s) {
            // Aims below g so that the gain reaches g when a tenth of the distance is left. From s
            // = 1 to g = 0.5 the target is (0.5 - 0.1) / 0.9 = 0.444, and 0.444 + 0.1 * 0.556 =
            // 0.5. The minimum keeps a deeper target already set.
            c = std::min(c, (g - 0.1f * s) * 1.1111112f);
        } else {
            c = g;
        }
        if (c < s) {
            s = (s - c) * attackCoeff_ + c;
            // The target lies below the gain needed, so the fall is stopped at g.
            s = std::max(s, g);
        } else {
            s = (s - c) * releaseCoeff_ + c;
        }

        // Delay and apply.
        for (int j = 0; j < channels_; ++j) {
            float& slot = delay_[static_cast<size_t>(delayIndex_) * static_cast<size_t>(channels_) + static_cast<size_t>(j)];
            const float delayed = slot;
            slot = x[j];
            // The clamp bounds the output even where the smoothed gain has not yet come down to g.
            x[j] = std::clamp(delayed * s, -t, t);
        }
        if (++delayIndex_ >= attack_) {
            delayIndex_ = 0;
        }
    }
}

}  // namespace audio
