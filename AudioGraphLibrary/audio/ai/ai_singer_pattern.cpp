/*
 * Mixes a pattern's decoded fragments into audio blocks while other threads edit them. Edits
 * change a private list under a mutex and publish a fresh copy of it; the audio thread takes the
 * latest copy once per block and leaves the mutex alone. A block is cut to the play range, the
 * fragments over it are summed into a scratch buffer, the cut edges are faded, and the volume
 * curve is applied as the result is added to the output. The ranges are engine timeline positions,
 * while fragments and the curve count from the real start.
 */
#include "audio/ai/ai_singer_pattern.h"

#include <glog/logging.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "audio/nodes/sample_time.h"

namespace audio {
namespace {

// Saturates instead of wrapping: setRange() shifts by the difference of two int32 positions, which
// can carry a sum past the int32 limits.
int32_t ClampToInt(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// Fourth root rises steeply into the fragment; fourth power falls steeply out of it, so the two
// meet well above half level in the middle of a cross-fade.
float FadeInWeight(const Fragment& f, int64_t p) {
    if (f.fadeStart1 == 0 && f.fadeEnd1 == 0) {
        return 1.0f;
    }
    if (p <= f.fadeStart1) {
        return 0.0f;
    }
    // Here fadeStart1 < p, so the divisor cannot be zero. For a window from 100 to 200, p = 150
    // gives x = 0.5 and a weight of about 0.84.
    if (p < f.fadeEnd1) {
        const float x = static_cast<float>(p - f.fadeStart1) / static_cast<float>(f.fadeEnd1 - f.fadeStart1);
        return std::sqrt(std::sqrt(x));
    }
    return 1.0f;
}

float FadeOutWeight(const Fragment& f, int64_t p) {
    if (f.fadeStart2 == 0 && f.fadeEnd2 == 0) {
        return 1.0f;
    }
    if (p <= f.fadeStart2) {
        return 1.0f;
    }
    // For a window from 100 to 200, p = 150 gives 0.5 to the fourth power, 0.0625. At fadeStart2
    // itself the weight is still 1, which mixFragments() relies on.
    if (p < f.fadeEnd2) {
        const float x = static_cast<float>(f.fadeEnd2 - p) / static_cast<float>(f.fadeEnd2 - f.fadeStart2);
        return x * x * x * x;
    }
    return 0.0f;
}

// Raised cosine over `length` samples: 0 at x = 0, rising without a corner to 1 at x = length.
float EdgeGain(int64_t x, int64_t length) {
    if (x >= length) {
        return 1.0f;
    }
    const double phase = juce::MathConstants<double>::pi * static_cast<double>(x) / static_cast<double>(length);
    return 0.5f - 0.5f * static_cast<float>(std::cos(phase));
}

}  // namespace

AISingerPattern::AISingerPattern(double realStart, double realEnd, double playStart, double playEnd, int sampleRate)
    : output_(2, kMaxBlock), render_(kMaxBlock, 0.0f) {
    const int rs = SecondsToSamples(sampleRate, realStart);
    const int ps = SecondsToSamples(sampleRate, playStart);
    realStart_ = rs;
    realEnd_ = std::max(rs, SecondsToSamples(sampleRate, realEnd));
    playStart_ = ps;
    playEnd_ = std::max(ps, SecondsToSamples(sampleRate, playEnd));
    sampleRate_ = sampleRate;

    // (realEnd - realStart) x 100 points, rounded; no more than the int32 positions can span.
    const double points = std::round((realEnd - realStart) * 100.0);
    const double most = sampleRate > 0 ? std::ceil(static_cast<double>(std::numeric_limits<int32_t>::max()) /
                                                    sampleRate * 100.0)
                                       : 0.0;
    // A length of 2.5 s gives 250 points. A zero, negative or NaN length fails the comparison and
    // leaves no curve, which addWithVolume() treats as gain 1.
    curveSize_ = points > 0.0 ? static_cast<size_t>(std::min(points, most)) : 0;
    curve_ = std::make_unique<std::atomic<float>[]>(curveSize_);
    for (size_t i = 0; i < curveSize_; ++i) {
        curve_[i].store(1.0f, std::memory_order_relaxed);
    }
    output_.clear();
}

// The caller holds mutex_. The copy duplicates only the shared pointers, not the samples, and is
// not altered after publishing, so the audio thread can walk it while staged_ changes. It also
// keeps removed fragments alive until the list itself is freed.
void AISingerPattern::publishLocked() { fragments_.Publish(std::make_unique<const FragmentList>(staged_)); }

int64_t AISingerPattern::addFragment(std::shared_ptr<const Fragment> fragment) {
    if (fragment == nullptr) {
        return -1;
    }
    const int64_t fragmentId = fragment->id();
    std::lock_guard<std::mutex> lock(mutex_);
    // mixFragments() stops at the first fragment starting past its span, so the list has to stay
    // sorted. upper_bound puts an equal start last: adding 100 to starts 0, 100, 200 places it
    // between 100 and 200.
    const auto at = std::upper_bound(staged_.begin(), staged_.end(), fragment->startSample,
                                     [](int32_t start, const auto& f) { return start < f->startSample; });
    staged_.insert(at, std::move(fragment));
    publishLocked();
    return fragmentId;
}

// Goes through the whole list, as the same fragment may have been added more than once and each
// entry has to go. An unknown id publishes nothing.
bool AISingerPattern::removeFragment(int64_t fragmentId) {
    std::lock_guard<std::mutex> lock(mutex_);
    bool removed = false;
    for (auto it = staged_.begin(); it != staged_.end();) {
        if ((*it)->id() == fragmentId) {
            LOG(INFO) << "Remove fragment " << fragmentId << ": (" << (*it)->startSample << ", " << (*it)->endSample
                      << ")";
            it = staged_.erase(it);
            removed = true;
        } else {
            ++it;
        }
    }
    if (!removed) {
        LOG(INFO) << "Remove fragment " << fragmentId << " error";
        return false;
    }
    publishLocked();
    return true;
}

std::vector<std::shared_ptr<const Fragment>> AISingerPattern::fragments() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return staged_;
}

void AISingerPattern::clearFragments() {
    std::lock_guard<std::mutex> lock(mutex_);
    staged_.clear();
    publishLocked();
}

void AISingerPattern::setRange(double realStart, double realEnd, double playStart, double playEnd) {
    const int rate = getSampleRate();
    const int64_t rs = SecondsToSamples(rate, realStart);
    const int64_t re = SecondsToSamples(rate, realEnd);
    const int64_t ps = SecondsToSamples(rate, playStart);
    const int64_t pe = SecondsToSamples(rate, playEnd);
    const int64_t curRs = getRealStart();
    const int64_t curRe = getRealEnd();
    const int64_t curPs = getPlayStart();
    const int64_t curPe = getPlayEnd();
    if (std::max(rs, re) - rs == curRe - curRs && std::max(ps, pe) - ps == curPe - curPs) {
        // The play start alone sets the shift, and all four positions move by it, so the play
        // range keeps its place within the real range. From a play start of 44100 to 88200,
        // everything moves by 44100.
        const int64_t d = ps - curPs;
        const int32_t newRs = ClampToInt(curRs + d);
        const int32_t newPs = ClampToInt(curPs + d);
        realStart_ = newRs;
        realEnd_ = std::max(newRs, ClampToInt(curRe + d));
        playStart_ = newPs;
        playEnd_ = std::max(newPs, ClampToInt(curPe + d));
        return;
    }
    // A reversed range collapses onto its end here, while the constructor collapses it onto its
    // start: 5 s to 3 s becomes empty at 3 s. The curve keeps the size it was built with, whatever
    // the new length.
    realEnd_ = static_cast<int32_t>(re);
    realStart_ = static_cast<int32_t>(std::min(rs, re));
    playEnd_ = static_cast<int32_t>(pe);
    playStart_ = static_cast<int32_t>(std::min(ps, pe));
}

void AISingerPattern::setSampleRate(int rate) {
    const int old = getSampleRate();
    if (rate <= 0 || old <= 0) {
        return;
    }
    // The ends are converted first so each start can be held at or before its end. The curve needs
    // no change, since its points are 10 ms apart at whatever rate addWithVolume() is given.
    const int re = RescalePosition(getRealEnd(), old, rate);
    const int pe = RescalePosition(getPlayEnd(), old, rate);
    realStart_ = std::min(RescalePosition(getRealStart(), old, rate), re);
    realEnd_ = re;
    playStart_ = std::min(RescalePosition(getPlayStart(), old, rate), pe);
    playEnd_ = pe;
    sampleRate_ = rate;
}

void AISingerPattern::SetVolumeCurve(int index, const std::vector<float>& values) {
    LOG(INFO) << "audio::AISingerPattern::SetVolumeCurve" << ", index " << index << ", volume curve size "
              << curveSize_;
    // A negative index names no point; treat it like one past the end.
    if (curveSize_ == 0 || index < 0 || static_cast<size_t>(index) >= curveSize_) {
        LOG(WARNING) << "audio::AISingerPattern::SetVolumeCurve" << " error: index " << index << ", size "
                     << curveSize_;
        return;
    }
    // With 250 points, index 240 and 20 values, only the first 10 are stored. No lock is taken:
    // each point is atomic, and a block mixed meanwhile may see old and new points side by side.
    const size_t n = std::min(values.size(), curveSize_ - static_cast<size_t>(index));
    for (size_t i = 0; i < n; ++i) {
        curve_[static_cast<size_t>(index) + i].store(values[i], std::memory_order_relaxed);
    }
}

void AISingerPattern::addWithVolume(const float* in, float* out, int64_t from, int64_t to, int rate) const {
    if (curveSize_ == 0 || rate <= 0) {
        juce::FloatVectorOperations::add(out, in, static_cast<int>(to - from));
        return;
    }
    // Point lo sits at h = 100 k / rate = lo; between two points the gain is a straight line, so
    // each stretch loads its two points once and runs a plain loop.
    const int64_t last = static_cast<int64_t>(curveSize_) - 1;
    const double perSample = 100.0 / rate;
    int64_t k = from;
    while (k < to) {
        int64_t lo = 0;
        int64_t end = to;
        if (k < 0) {
            end = std::min<int64_t>(to, 0);  // before the real start: the first point
        } else {
            // At 22050 Hz points lie 220.5 samples apart: k = 220 gives lo = 0 and the stretch
            // ends at 221, the first sample past point 1. Rounding that end down would give 220
            // again and the loop would not advance.
            lo = std::min(k * 100 / rate, last);
            if (lo < last) {
                // The first sample at or past the next point: ceil((lo + 1) rate / 100).
                end = std::min<int64_t>(to, ((lo + 1) * rate + 99) / 100);
            }
        }
        const double a = curve_[static_cast<size_t>(lo)].load(std::memory_order_relaxed);
        // Before the first point and from the last one on there is no slope, so b repeats a and
        // the gain stays level.
        const double b =
            k >= 0 && lo < last ? curve_[static_cast<size_t>(lo + 1)].load(std::memory_order_relaxed) : a;
        const float* src = in + (k - from);
        float* o = out + (k - from);
        const int n = static_cast<int>(end - k);
        if (a == 1.0 && b == 1.0) {
            // The untouched curve: a gain of exactly 1 all along.
            juce::FloatVectorOperations::add(o, src, n);
        } else {
            // How far k lies past point lo. At 44100 Hz, k = 1000 gives lo = 2 and x0 of about
            // 0.27; with a = 1 and b = 0.5 the gain there is about 0.87.
            const double x0 = static_cast<double>(k) * perSample - static_cast<double>(lo);
            const double d = b - a;
            for (int i = 0; i < n; ++i) {
                const float gain = static_cast<float>((x0 + static_cast<double>(i) * perSample) * d + a);
                o[i] += src[i] * gain;
            }
        }
        k = end;
    }
}

const juce::AudioBuffer<float>& AISingerPattern::process(int position, int numSamples) {
    const int n = std::clamp(numSamples, 0, kMaxBlock);
    output_.clear(0, 0, n);
    mixInto(output_.getWritePointer(0), position, n);
    output_.copyFrom(1, 0, output_, 0, 0, n);
    return output_;
}

void AISingerPattern::mixInto(float* out, int position, int numSamples) {
    const FragmentList* fragments = fragments_.Acquire();
    const int n = std::clamp(numSamples, 0, kMaxBlock);
    const int rate = getSampleRate();
    const int64_t rs = getRealStart();
    const int64_t re = getRealEnd();
    // Sums are done in 64 bits, as position + n can pass the int32 limit near the end of the
    // timeline. Whatever the play range, [a, b) stays within the block, so render_ is large
    // enough.
    const int64_t blockStart = position;
    const int64_t a = std::max<int64_t>(blockStart, getPlayStart());
    const int64_t b = std::min<int64_t>(blockStart + n, getPlayEnd());
    if (a >= b || fragments == nullptr || fragments->empty() || rate <= 0) {
        return;
    }
    const int span = static_cast<int>(b - a);
    // render_[0] stands for engine sample a. With the real start at 44100 and a at 48000, mixing
    // begins at pattern position 3900.
    mixFragments(*fragments, a - rs, span);
    // A fragment reaching past the play range, or before the song's start, would begin or end
    // in mid-wave: one step, heard as a click. The cut fades instead.
    FadeCutEdges(a, span, std::max<int64_t>(getPlayStart(), 0), getPlayEnd(), rate);
    float* o = out + (a - blockStart);
    // Only the played span carries sound, so the curve is applied there (and stops at the real
    // end, past which samples keep gain 1).
    const int64_t gainEnd = std::max(a, std::min(b, re));
    if (gainEnd > a) {
        addWithVolume(render_.data(), o, a - rs, gainEnd - rs, rate);
    }
    if (gainEnd < b) {
        juce::FloatVectorOperations::add(o + (gainEnd - a), render_.data() + (gainEnd - a),
                                         static_cast<int>(b - gainEnd));
    }
}

void AISingerPattern::FadeCutEdges(int64_t from, int n, int64_t cutStart, int64_t cutEnd, int rate) {
    const int64_t length = std::max<int64_t>(1, static_cast<int64_t>(rate) * kCutFadeMs / 1000);
    const int64_t to = from + n;
    // The gain follows the distance from the cut, not from the block, so a fade spread over
    // several blocks continues smoothly. A range shorter than two fades gets both gains
    // multiplied.
    for (int64_t p = from; p < std::min(to, cutStart + length); ++p) {
        render_[static_cast<size_t>(p - from)] *= EdgeGain(p - cutStart, length);
    }
    for (int64_t p = std::max(from, cutEnd - length); p < to; ++p) {
        render_[static_cast<size_t>(p - from)] *= EdgeGain(cutEnd - 1 - p, length);
    }
}

void AISingerPattern::mixFragments(const FragmentList& fragments, int64_t start, int n) {
    std::fill(render_.begin(), render_.begin() + n, 0.0f);
    const int64_t end = start + n;
    const Fragment* selected[2] = {nullptr, nullptr};
    int count = 0;
    for (const auto& f : fragments) {
        if (f->startSample > end) {
            break;  // sorted by start: nothing further reaches the span
        }
        // Borders count as overlap, so a fragment ending exactly at start is selected as well; the
        // from >= to test below then skips it.
        if (std::min<int64_t>(f->endSample, end) >= std::max<int64_t>(start, f->startSample)) {
            if (count == 2) {
                return;  // more than two fragments over one block: the block stays silent
            }
            selected[count++] = f.get();
        }
    }
    for (int k = 0; k < count; ++k) {
        const Fragment& f = *selected[k];
        const float* src = f.samples.get();
        const int64_t from = std::max<int64_t>(start, f.startSample);
        const int64_t to = std::min<int64_t>(end, f.endSample);
        if (src == nullptr || from >= to) {
            continue;  // touches the span without a sample inside it
        }
        // Outside the two fade windows the weight is exactly 1: those samples are added as they
        // are, and only the windows are weighted sample by sample.
        const bool hasIn = !(f.fadeStart1 == 0 && f.fadeEnd1 == 0);
        const bool hasOut = !(f.fadeStart2 == 0 && f.fadeEnd2 == 0);
        // Fades at 0 to 100 and 800 to 1000 with a span of 0 to 512 give weighted samples 0 to 99
        // and a plain run from 100 to 511. The + 1 takes in fadeStart2 itself, where the weight is
        // still 1.
        const int64_t plainFrom = hasIn ? std::max<int64_t>(from, f.fadeEnd1) : from;
        const int64_t plainTo = hasOut ? std::min<int64_t>(to, int64_t{f.fadeStart2} + 1) : to;
        auto weighted = [&](int64_t p0, int64_t p1) {
            for (int64_t p = p0; p < p1; ++p) {
                render_[static_cast<size_t>(p - start)] +=
                    src[p - f.startSample] * FadeInWeight(f, p) * FadeOutWeight(f, p);
            }
        };
        // The windows overlap or reach across the span, leaving no plain run. Without this branch
        // the calls below could weight samples outside the span or count some twice.
        if (plainFrom >= plainTo) {
            weighted(from, to);
            continue;
        }
        weighted(from, plainFrom);
        juce::FloatVectorOperations::add(render_.data() + (plainFrom - start), src + (plainFrom - f.startSample),
                                         static_cast<int>(plainTo - plainFrom));
        weighted(plainTo, to);
    }
}

}  // namespace audio
