#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>

namespace zerlin {

/// Latest meter levels per engine node, written by the thread that runs the graph and read by a
/// GUI-thread timer. Publishing takes no lock and allocates nothing, so the device callback can
/// report every block; the reader sees only the newest pair of each node.
class LevelBoard {
public:
    static constexpr int kSlots = 512;
    /// Polls a slot may stay silent before its node id is forgotten (the track is gone).
    static constexpr int kIdlePollsBeforeReuse = 200;

    /// Any thread that runs the graph. Dropped when every slot is taken.
    void Publish(int node_id, float left, float right) {
        if (node_id < 0) {
            return;
        }
        const auto start = static_cast<uint32_t>(node_id) % kSlots;
        for (uint32_t i = 0; i < kSlots; ++i) {
            Slot& slot = slots_[(start + i) % kSlots];
            int key = slot.key.load(std::memory_order_acquire);
            if (key == kEmpty &&
                slot.key.compare_exchange_strong(key, node_id, std::memory_order_acq_rel)) {
                key = node_id;
            }
            if (key == node_id) {
                slot.levels.store(Pack(left, right), std::memory_order_relaxed);
                slot.stamp.fetch_add(1, std::memory_order_release);
                return;
            }
        }
    }

    /// GUI thread only: calls `fn(node_id, left, right)` once for every node that published
    /// since the last drain.
    template <typename Fn>
    void Drain(Fn&& fn) {
        for (int i = 0; i < kSlots; ++i) {
            Slot& slot = slots_[i];
            const int key = slot.key.load(std::memory_order_acquire);
            if (key == kEmpty) {
                continue;
            }
            const uint32_t stamp = slot.stamp.load(std::memory_order_acquire);
            if (stamp == seen_[i]) {
                // A removed track's slot goes back to the pool once it has long been silent.
                if (++idle_[i] >= kIdlePollsBeforeReuse) {
                    int expected = key;
                    slot.key.compare_exchange_strong(expected, kEmpty, std::memory_order_acq_rel);
                    idle_[i] = 0;
                }
                continue;
            }
            seen_[i] = stamp;
            idle_[i] = 0;
            float left = 0.0f;
            float right = 0.0f;
            Unpack(slot.levels.load(std::memory_order_relaxed), left, right);
            fn(key, left, right);
        }
    }

private:
    static constexpr int kEmpty = -1;

    struct Slot {
        std::atomic<int> key{kEmpty};
        std::atomic<uint64_t> levels{0};
        std::atomic<uint32_t> stamp{0};
    };

    static uint64_t Pack(float left, float right) {
        uint32_t l = 0;
        uint32_t r = 0;
        std::memcpy(&l, &left, sizeof l);
        std::memcpy(&r, &right, sizeof r);
        return (static_cast<uint64_t>(l) << 32) | r;
    }
    static void Unpack(uint64_t packed, float& left, float& right) {
        const auto l = static_cast<uint32_t>(packed >> 32);
        const auto r = static_cast<uint32_t>(packed);
        std::memcpy(&left, &l, sizeof left);
        std::memcpy(&right, &r, sizeof right);
    }

    std::array<Slot, kSlots> slots_{};
    std::array<uint32_t, kSlots> seen_{};
    std::array<int, kSlots> idle_{};
};

}  // namespace zerlin
