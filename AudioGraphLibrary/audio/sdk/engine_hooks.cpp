/*
 * Holds the process-wide slots the engine reports through and passes each report to the callable
 * installed in the matching slot. The callable runs on the thread that calls the invoker, before
 * the invoker returns, so a slow one holds that thread up. The stop flag is separate: setting it
 * silences no slot.
 */
#include "audio/sdk/engine_hooks.h"

namespace audio {
namespace hooks {
// constinit rejects a slot that would need start-up code, so static constructors in other files
// can already install or invoke one.
constinit HookSlot<void(double)> position;
constinit HookSlot<void(int, float, float)> level;
constinit HookSlot<void(double)> exportProgress;
constinit HookSlot<void(bool)> exportEnd;
constinit HookSlot<void(int, bool)> midiNote;
constinit HookSlot<void(int)> midiControl;
constinit HookSlot<void()> deviceListChanged;
constinit HookSlot<void(std::string requested, std::string inUse)> outputDeviceFailed;
constinit HookSlot<void()> sampleRateReset;
constinit HookSlot<void(bool)> dawConnection;
constinit HookSlot<void()> dawPlay;
constinit HookSlot<void()> dawStop;
constinit HookSlot<void(double)> dawSeek;
}  // namespace hooks

namespace {
constinit std::atomic<bool> engineStopped{false};
}  // namespace

void HookPosition(double seconds) { hooks::position.Invoke(seconds); }

void HookLevel(int nodeId, float left, float right) {
    if (nodeId >= 0) {
        hooks::level.Invoke(nodeId, left, right);
    }
}

void HookExportProgress(double fraction) { hooks::exportProgress.Invoke(fraction); }
void HookExportEnd(bool ok) { hooks::exportEnd.Invoke(ok); }
void HookMidiNote(int note, bool on) { hooks::midiNote.Invoke(note, on); }
void HookMidiControl(int command) { hooks::midiControl.Invoke(command); }
void HookDeviceListChanged() { hooks::deviceListChanged.Invoke(); }
void HookOutputDeviceFailed(const std::string& requested, const std::string& inUse) {
    hooks::outputDeviceFailed.Invoke(requested, inUse);
}
void HookSampleRateReset() { hooks::sampleRateReset.Invoke(); }
void HookDawConnection(bool connected) { hooks::dawConnection.Invoke(connected); }
void HookDawPlay() { hooks::dawPlay.Invoke(); }
void HookDawStop() { hooks::dawStop.Invoke(); }
void HookDawSeek(double seconds) { hooks::dawSeek.Invoke(seconds); }

bool EngineStopped() { return engineStopped.load(std::memory_order_acquire); }
// The exchange sets the flag and fetches the old value in one step: of two threads passing true
// while it is false, exactly one gets false back.
bool SetEngineStopped(bool stopped) { return engineStopped.exchange(stopped, std::memory_order_acq_rel); }

}  // namespace audio
