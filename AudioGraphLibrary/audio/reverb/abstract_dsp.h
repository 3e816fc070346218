#pragma once
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>

/// One preset reverb kind. Targets and the rate may be set from any thread; process() applies
/// them at its start on the thread that renders, so the reverb's state is only ever touched
/// there. reset() belongs to that thread too (or to a reverb nobody renders yet).
class AbstractDSP {
public:
    virtual void setParameter(unsigned index, float value) = 0;
    /// Inputs and outputs may be the same buffers.
    virtual void process(const float* inL, const float* inR, float* outL, float* outR, unsigned count) = 0;
    virtual void reset() = 0;
    virtual ~AbstractDSP() = default;
};

namespace audio::reverb {

/// Longest chunk a kind renders at once; longer calls are cut into chunks of this size. The
/// units keep a chunk's intermediate signals on the stack rather than in buffers of their own,
/// so with many reverbs the same few kilobytes stay cached for all of them.
constexpr unsigned kChunk = 1024;

/// One chunk's worth of an intermediate signal, on the stack of the rendering thread.
using ChunkBuffer = std::array<float, kChunk>;

constexpr float kChangeEpsilon = 1.1920929e-7f;

/// A kind's numbered parameters: targets written by control threads, current values (−1 at
/// start, so everything is applied on the first process) owned by the rendering thread.
template <size_t N>
class ParameterSet {
public:
    ParameterSet() {
        current_.fill(-1.0f);
        for (auto& t : target_) {
            t.store(0.0f, std::memory_order_relaxed);
        }
    }
    static constexpr size_t size() { return N; }
    void setTarget(unsigned index, float value) {
        if (index < N) {
            target_[index].store(value, std::memory_order_relaxed);
        }
    }
    template <size_t M>
    void loadRow(const std::array<float, M>& row) {
        static_assert(M >= N);
        for (size_t i = 0; i < N; ++i) {
            target_[i].store(row[i], std::memory_order_relaxed);
        }
    }
    float target(size_t index) const { return target_[index].load(std::memory_order_relaxed); }
    float current(size_t index) const { return current_[index]; }
    /// Rendering thread: every parameter applies again at the next apply().
    void invalidate() { current_.fill(-1.0f); }
    /// Rendering thread: calls apply(index, value) for every changed parameter, in index order.
    template <typename F>
    void apply(F&& applyOne) {
        for (size_t i = 0; i < N; ++i) {
            const float t = target(i);
            if (std::fabs(current_[i] - t) >= kChangeEpsilon) {
                current_[i] = t;
                applyOne(i, t);
            }
        }
    }

private:
    std::array<std::atomic<float>, N> target_;
    std::array<float, N> current_{};
};

/// Runs `render(offset, n)` over `count` samples in chunks of at most kChunk.
template <typename F>
void InChunks(unsigned count, F&& render) {
    for (unsigned at = 0; at < count; at += kChunk) {
        render(at, std::min(kChunk, count - at));
    }
}

}  // namespace audio::reverb
