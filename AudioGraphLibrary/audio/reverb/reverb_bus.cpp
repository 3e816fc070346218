/*
 * Sums scaled sends from many callers into one pair of buffers per preset and turns each pair into
 * a reverb return. prepare() builds a preset's Path under a mutex and publishes its pointer
 * atomically, so send() and render() reach it without locking and pass over presets that are not
 * built. A block consists of its send() calls followed by one render(), which processes the
 * buffers in place, adds them to the output and zeroes them for the next block. A small state in
 * each Path decides when its reverb may rest.
 */
#include "audio/reverb/reverb_bus.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "audio/reverb/preset_reverbs.h"

namespace audio {
namespace {

// A reverb whose input has been silent and whose output stayed below −140 dBFS for half a
// second has rung out: longer than any of its delays, so nothing inside can still come out.
constexpr float kSilence = 1e-7f;
constexpr double kRingOutSeconds = 0.5;

float Peak(const float* samples, int n) {
    float peak = 0.0f;
    for (int i = 0; i < n; ++i) {
        peak = std::max(peak, std::fabs(samples[i]));
    }
    return peak;
}

}  // namespace

struct ReverbBus::Path {
    explicit Path(int preset, int rate) : reverb(MakePresetReverb(preset, rate)), sendL(kMaxBlock), sendR(kMaxBlock) {}

    std::unique_ptr<AbstractDSP> reverb;
    std::vector<float> sendL, sendR;  // zero between blocks
    // Thread rendering the graph.
    bool sent = false;      // something was added this block
    bool running = false;   // rendering: fed, or its tail still sounds
    int64_t quiet = 0;      // samples since the input and the output fell silent
};

ReverbBus::ReverbBus(int sampleRate) : rate_(sampleRate > 0 ? sampleRate : 44100) {}

ReverbBus::~ReverbBus() = default;

void ReverbBus::prepare(int preset) {
    if (preset < 0 || preset >= kPresets) {
        return;
    }
    const auto at = static_cast<size_t>(preset);
    std::lock_guard<std::mutex> lock(prepareMutex_);
    if (owned_[at] != nullptr) {
        return;
    }
    owned_[at] = std::make_unique<Path>(preset, rate_.load());
    // Stored once the Path is complete. The release pairs with the acquire in path(), so a
    // rendering thread that sees the pointer also sees the finished reverb and buffers.
    presets_[at].store(owned_[at].get(), std::memory_order_release);
}

void ReverbBus::setSampleRate(int rate) {
    if (rate <= 0) {
        return;
    }
    // The same lock as in prepare(): a Path is either built before this loop and retuned by it, or
    // built afterwards with the new rate.
    std::lock_guard<std::mutex> lock(prepareMutex_);
    rate_.store(rate);
    for (const auto& preset : owned_) {
        if (preset != nullptr) {
            SetPresetReverbRate(*preset->reverb, rate);
        }
    }
}

ReverbBus::Path* ReverbBus::path(int preset) const {
    if (preset < 0 || preset >= kPresets) {
        return nullptr;
    }
    return presets_[static_cast<size_t>(preset)].load(std::memory_order_acquire);
}

void ReverbBus::send(int preset, const float* left, const float* right, int n, float leftGain, float rightGain) {
    n = std::min(n, kMaxBlock);
    Path* p = path(preset);
    if (p == nullptr || n <= 0 || (leftGain == 0.0f && rightGain == 0.0f)) {
        return;
    }
    float* l = p->sendL.data();
    float* r = p->sendR.data();
    for (int i = 0; i < n; ++i) {
        l[i] += left[i] * leftGain;
        r[i] += right[i] * rightGain;
    }
    p->sent = true;
}

void ReverbBus::render(float* left, float* right, int n) {
    n = std::clamp(n, 0, kMaxBlock);
    int running = 0;
    for (int preset = 0; preset < kPresets; ++preset) {
        if (Path* p = path(preset)) {
            running += renderPath(*p, left, right, n);
        }
    }
    running_.store(running, std::memory_order_relaxed);
}

int ReverbBus::renderPath(Path& path, float* left, float* right, int n) {
    float* l = path.sendL.data();
    float* r = path.sendR.data();
    // Sends that cancel to exact zero do not count as input, so they cannot wake a resting reverb.
    const bool fed = path.sent && std::max(Peak(l, n), Peak(r, n)) > 0.0f;
    if (!fed && !path.running) {
        if (path.sent) {
            std::fill(l, l + n, 0.0f);
            std::fill(r, r + n, 0.0f);
            path.sent = false;
        }
        return 0;
    }
    path.reverb->process(l, r, l, r, static_cast<unsigned>(n));
    for (int i = 0; i < n; ++i) {
        left[i] += l[i];
        right[i] += r[i];
    }
    if (fed || std::max(Peak(l, n), Peak(r, n)) >= kSilence) {
        path.quiet = 0;
        path.running = true;
    } else {
        path.quiet += n;
        // At 48000 Hz the limit is 24000 samples. With blocks of 512, 46 silent ones make 23552
        // and the reverb goes on; the 47th makes 24064 and stops it.
        path.running = static_cast<double>(path.quiet) < kRingOutSeconds * rate_.load(std::memory_order_relaxed);
    }
    std::fill(l, l + n, 0.0f);
    std::fill(r, r + n, 0.0f);
    path.sent = false;
    return 1;
}

}  // namespace audio
