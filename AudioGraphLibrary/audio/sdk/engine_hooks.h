#pragma once
// Process-wide hook slots through which the engine reports to its client, and the flag that
// turns the rendering threads' calls into no-ops once the engine is destroyed. Both exist before
// the engine object and outlive it.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace audio {

template <typename Signature>
class HookSlot;

/// One hook: assigning a callable installs it, assigning an empty one removes it. Any thread may
/// assign; the engine invokes from its own threads (the audio thread among them), so invoking
/// neither locks nor allocates, and a replaced callable is kept until process exit. An assignment
/// returns only once no thread is still running the replaced callable, so the object it captured
/// may be destroyed right after. Never assign a slot from inside its own callable.
template <typename... Args>
class HookSlot<void(Args...)> {
public:
    using Function = std::function<void(Args...)>;

    constexpr HookSlot() = default;
    HookSlot(const HookSlot&) = delete;
    HookSlot& operator=(const HookSlot&) = delete;
    ~HookSlot() { delete current_.load(std::memory_order_acquire); }

    HookSlot& operator=(Function fn) {
        Function* next = fn ? new Function(std::move(fn)) : nullptr;
        std::lock_guard<std::mutex> lock(mutex_);
        if (Function* old = current_.exchange(next)) {
            retired_.emplace_back(old);
        }
        // Sequentially consistent with Invoke: a call that begins after this sees `next`, so only
        // calls already inside can still be running the old callable. Waits about one call.
        while (active_.load() != 0) {
            std::this_thread::yield();
        }
        return *this;
    }

    void Invoke(Args... args) const {
        active_.fetch_add(1);
        if (const Function* fn = current_.load()) {
            (*fn)(args...);
        }
        active_.fetch_sub(1, std::memory_order_release);
    }

    bool IsSet() const { return current_.load(std::memory_order_acquire) != nullptr; }

private:
    std::atomic<Function*> current_{nullptr};
    mutable std::atomic<int> active_{0};  // calls running now
    std::mutex mutex_;
    std::vector<std::unique_ptr<Function>> retired_;
};

namespace hooks {
// Installed by the transport control unless noted; the thread is where the engine fires them.
extern HookSlot<void(double seconds)> position;                     // audio thread, after each played block
extern HookSlot<void(int nodeId, float left, float right)> level;   // thread running the graph
extern HookSlot<void(double fraction)> exportProgress;              // export writer thread
extern HookSlot<void(bool ok)> exportEnd;                           // export writer thread; false: a file was lost
extern HookSlot<void(int note, bool on)> midiNote;                  // MIDI input thread
extern HookSlot<void(int command)> midiControl;                     // MIDI input thread
extern HookSlot<void()> deviceListChanged;                          // GUI thread
// An output device that would not open: the device that plays instead ("" when none could).
extern HookSlot<void(std::string requested, std::string inUse)> outputDeviceFailed;  // GUI thread
extern HookSlot<void()> sampleRateReset;                            // GUI thread; installed by the audio bridge
extern HookSlot<void(bool connected)> dawConnection;                // GUI thread
extern HookSlot<void()> dawPlay;                                    // GUI thread
extern HookSlot<void()> dawStop;                                    // GUI thread
extern HookSlot<void(double seconds)> dawSeek;                      // GUI or audio thread
}  // namespace hooks

// Invokers: each does nothing when its slot is empty.
void HookPosition(double seconds);
/// Skips node ids below 0.
void HookLevel(int nodeId, float left, float right);
void HookExportProgress(double fraction);
/// Fired only through audio::sdk::notifyExportEnd; `ok` false when a file could not be written.
void HookExportEnd(bool ok);
void HookMidiNote(int note, bool on);
void HookMidiControl(int command);
void HookDeviceListChanged();
void HookOutputDeviceFailed(const std::string& requested, const std::string& inUse);
void HookSampleRateReset();
void HookDawConnection(bool connected);
void HookDawPlay();
void HookDawStop();
void HookDawSeek(double seconds);

/// True from the engine's destroy until its next start.
bool EngineStopped();
/// Returns the previous value.
bool SetEngineStopped(bool stopped);

}  // namespace audio
