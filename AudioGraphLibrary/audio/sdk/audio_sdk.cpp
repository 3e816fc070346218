/*
 * Drives the audio engine, AudioContext, through free functions for tracks, clips, mixing,
 * transport, MIDI, devices and export. Most of them are thin wrappers around WithEngine, which
 * takes a shared lock on the engine's lifetime, checks that the engine may be used, forwards the
 * call and otherwise returns a neutral value such as false, -1 or an empty list. create(), start()
 * and destroy() bypass that helper because they manage the stopped flag's states themselves; after
 * destroy() the wrappers stay inert while the flag is set. Work that needs no engine, such as
 * reading a file's duration or a reverb's tail, runs without the lock.
 */
#include "audio/sdk/audio_sdk.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include "audio/ai/ai_singer_pattern.h"
#include "audio/ai/fragment.h"
#include "audio/context/audio_context.h"
#include "audio/prepend/audio_prepend.h"
#include "audio/context/internal/null_audio_io_device_type.h"
#include "audio/reverb/preset_reverbs.h"
#include "audio/sdk/engine_hooks.h"
#include "media/codec/ffmpeg_audio_decoder.h"

namespace audio::sdk {
namespace {

// Says what a call may do when there is no engine yet: allowed lets getInstance() build one,
// existingOnly gives up with the fallback value. Use existingOnly for anything a worker or
// rendering thread can call.
enum class Creation { allowed, existingOnly };

// Runs `call` on the engine unless it has been stopped, holding the engine alive meanwhile;
// otherwise returns `stopped`. Calls from rendering threads never create the engine: it must be
// built on the GUI thread.
template <typename Result, typename Call>
Result WithEngine(Result stopped, Creation creation, Call&& call) {
    // Held until the call returns, so the checks below and the call see the same engine, provided
    // teardown takes this mutex exclusively. Shared holders do not block one another. A thread
    // must not lock a std::shared_mutex it already holds, so `call` must not come back into
    // another wrapper that locks here.
    std::shared_lock<std::shared_mutex> lock(AudioContext::lifetimeMutex());
    // The existence test has to come before getInstance(), which could otherwise build the engine
    // on the calling thread.
    if (EngineStopped() || (creation == Creation::existingOnly && !AudioContext::exists())) {
        return stopped;
    }
    AudioContext* context = AudioContext::getInstance();
    if (context == nullptr) {
        return stopped;
    }
    return call(*context);
}

// Overload for calls without a result, chosen by its two arguments instead of three. It wraps the
// call so that it returns a dummy 0 and drops that value, so the caller cannot tell whether the
// engine ran the call or was stopped.
template <typename Call>
void WithEngine(Creation creation, Call&& call) {
    WithEngine(0, creation, [&](AudioContext& c) {
        call(c);
        return 0;
    });
}

}  // namespace

//==============================================================================
// Lifetime

bool create() {
    // The one call that builds a fresh engine after destroy().
    AudioContext* context = AudioContext::getInstance();
    // WithEngine is no use here: once destroy() has set the stopped flag it would return its
    // fallback before reaching getInstance().
    return context != nullptr && context->create();
}

bool start() {
    // A set flag with no instance is the state destroy() leaves behind, and getInstance() would
    // build a new engine from it; only create() may do that. With the flag clear, start() may
    // still build the engine itself.
    if (EngineStopped() && !AudioContext::exists()) {
        return false;
    }
    AudioContext* context = AudioContext::getInstance();
    return context != nullptr && context->start();
}

bool stop() { return WithEngine(false, Creation::allowed, [](AudioContext& c) { return c.stop(); }); }

// The flag is set even when there was no engine to tear down. Without it, the next wrapper using
// Creation::allowed, even a plain query such as isPlaying(), would bring an engine back during
// shutdown.
void destroy() {
    if (AudioContext::exists()) {
        AudioContext::getInstance()->destroy();
    }
    SetEngineStopped(true);
}

// Looks at the instance only, not at the stopped flag, so true does not promise that the wrappers
// will reach the engine.
bool exists() { return AudioContext::exists(); }

//==============================================================================
// Tracks and patterns

int addTrack(int type) {
    return WithEngine(-1, Creation::allowed, [&](AudioContext& c) { return c.addTrack(type); });
}

bool removeTrack(int trackId) {
    // false covers both a stopped engine and a refusal by the engine itself; the bool wrappers
    // here do not tell the two apart.
    return WithEngine(false, Creation::allowed, [&](AudioContext& c) { return c.removeTrack(trackId); });
}

void removeAllTracks() {
    WithEngine(Creation::allowed, [](AudioContext& c) { c.removeAllTracks(); });
}

void setTrackMute(int trackId, bool mute) {
    WithEngine(Creation::allowed, [&](AudioContext& c) { c.setTrackMute(trackId, mute); });
}

int64_t addAISingerPattern(int trackId, double realStart, double realEnd, double playStart, double playEnd) {
    // Result is spelled out because a bare -1 would deduce int and narrow the 64-bit id on its way
    // back: 4294967297 would arrive as 1.
    return WithEngine<int64_t>(-1, Creation::allowed, [&](AudioContext& c) {
        return c.addAISingerPattern(trackId, realStart, realEnd, playStart, playEnd);
    });
}

bool removeAISingerPattern(int trackId, int64_t patternId) {
    return WithEngine(false, Creation::allowed,
                      [&](AudioContext& c) { return c.removeAISingerPattern(trackId, patternId); });
}

bool setAISingerPatternRange(int trackId, int64_t patternId, double realStart, double realEnd, double playStart,
                             double playEnd) {
    return WithEngine(false, Creation::allowed, [&](AudioContext& c) {
        return c.setAISingerPatternRange(trackId, patternId, realStart, realEnd, playStart, playEnd);
    });
}

void MuteAISingerPattern(int trackId, int64_t patternId, bool mute) {
    WithEngine(Creation::allowed, [&](AudioContext& c) { c.MuteAISingerPattern(trackId, patternId, mute); });
}

void SetVolumeCurve(int trackId, int64_t patternId, int index, std::vector<float> curve) {
    WithEngine(Creation::allowed, [&](AudioContext& c) { c.SetVolumeCurve(trackId, patternId, index, curve); });
}

//==============================================================================
// Fragments

int64_t addFragment(int trackId, int64_t patternId, std::shared_ptr<Fragment> fragment) {
    // existingOnly because fragments can arrive from a rendering thread. With no engine the result
    // is -1 and this function's reference to the fragment is released on return.
    return WithEngine<int64_t>(-1, Creation::existingOnly, [&](AudioContext& c) {
        return c.addFragment(trackId, patternId, std::move(fragment));
    });
}

bool removeFragment(int trackId, int64_t patternId, int64_t fragmentId) {
    return WithEngine(false, Creation::existingOnly,
                      [&](AudioContext& c) { return c.removeFragment(trackId, patternId, fragmentId); });
}

void clearFragments(int trackId, int64_t patternId) {
    WithEngine(Creation::existingOnly, [&](AudioContext& c) { c.clearFragments(trackId, patternId); });
}

// 0 means there is no usable engine, so check the result before dividing by it.
int getSampleRate() {
    return WithEngine(0, Creation::existingOnly, [](AudioContext& c) { return c.getSampleRate(); });
}

std::vector<FragmentOutline> getFragmentOutlines(int trackId, int64_t patternId, double stepSeconds,
                                                 const std::vector<int64_t>& known) {
    // Only the lookup runs under the lifetime lock. The peak scan below can be long, and doing it
    // after the lock is released keeps it from delaying a thread that waits for the mutex
    // exclusively.
    const auto pattern = WithEngine(std::shared_ptr<AISingerPattern>(), Creation::existingOnly, [&](AudioContext& c) {
        return c.findAISingerPattern(trackId, patternId);
    });
    std::vector<FragmentOutline> outlines;
    if (pattern == nullptr) {
        return outlines;
    }
    // The pattern and its fragments stay alive through the shared pointers, engine or not.
    const double rate = pattern->getSampleRate();
    // Peak width in whole samples, at least 1 so that the scan always advances. A step of 0.001 s
    // at 44100 Hz is 44.1 samples and becomes 44. Without a valid rate the step is 0, which turns
    // peaks off and avoids the divisions below.
    const int64_t step = rate > 0.0 ? std::max<int64_t>(1, std::llround(stepSeconds * rate)) : 0;
    for (const auto& fragment : pattern->fragments()) {
        FragmentOutline outline;
        outline.id = fragment->id();
        outline.startSeconds = rate > 0.0 ? fragment->startSample / rate : 0.0;
        outline.endSeconds = rate > 0.0 ? (fragment->startSample + fragment->sampleCount) / rate : 0.0;
        // The width really used after rounding, not the one requested: 44 samples at 44100 Hz is
        // about 0.000998 s. Placing peaks by the requested step would make them drift along a long
        // fragment.
        outline.stepSeconds = rate > 0.0 ? static_cast<double>(step) / rate : 0.0;
        // Ids in `known` still get an outline with current times, but no peaks, so the caller must
        // keep the peaks it already has. Empty peaks therefore do not mean silence.
        const bool listed = std::find(known.begin(), known.end(), outline.id) != known.end();
        if (!listed && step > 0 && fragment->samples != nullptr) {
            const float* samples = fragment->samples.get();
            // Rounds up so that a partial last step is counted: 1000 samples with a step of 441
            // give (1000 + 440) / 441 = 3 peaks.
            outline.peaks.reserve(static_cast<size_t>((fragment->sampleCount + step - 1) / step));
            for (int64_t from = 0; from < fragment->sampleCount; from += step) {
                // Cuts the last window at the end of the samples: with 1000 samples and a step of
                // 441 the third window is 882 to 1000, not 1323.
                const int64_t to = std::min(fragment->sampleCount, from + step);
                float peak = 0.0F;
                for (int64_t i = from; i < to; ++i) {
                    // The running peak must stay the first argument: std::max returns it when the
                    // comparison fails, so a NaN sample is passed over instead of spoiling the
                    // window.
                    peak = std::max(peak, std::abs(samples[i]));
                }
                outline.peaks.push_back(peak);
            }
        }
        outlines.push_back(std::move(outline));
    }
    return outlines;
}

//==============================================================================
// Mixing

void setMasterVolume(float volume) {
    WithEngine(Creation::allowed, [&](AudioContext& c) { c.setMasterVolume(volume); });
}

void setPeakLimiterEnabled(bool enabled) {
    WithEngine(Creation::allowed, [&](AudioContext& c) { c.setPeakLimiterEnabled(enabled); });
}

int getMasterNodeId() {
    return WithEngine(0, Creation::allowed, [](AudioContext& c) { return c.getMasterNodeId(); });
}

void setAISingerTrackVolume(int trackId, float volume) {
    WithEngine(Creation::allowed, [&](AudioContext& c) { c.setAISingerTrackVolume(trackId, volume); });
}

void setAISingerSourceVolume(int trackId, float volume) {
    WithEngine(Creation::allowed, [&](AudioContext& c) { c.setAISingerSourceVolume(trackId, volume); });
}

void setAISingerPanorama(int trackId, float pan) {
    WithEngine(Creation::allowed, [&](AudioContext& c) { c.setAISingerPanorama(trackId, pan); });
}

void setRawAudioUserVolume(int trackId, float volume) {
    WithEngine(Creation::allowed, [&](AudioContext& c) { c.setRawAudioUserVolume(trackId, volume); });
}

void setRawAudioPanorama(int trackId, float pan) {
    WithEngine(Creation::allowed, [&](AudioContext& c) { c.setRawAudioPanorama(trackId, pan); });
}

void setPresetReverb(int trackId, int type, float db) {
    WithEngine(Creation::allowed, [&](AudioContext& c) { c.setPresetReverb(trackId, type, db); });
}

void SetPresetReverbSwitch(int trackId, bool on) {
    WithEngine(Creation::allowed, [&](AudioContext& c) { c.SetPresetReverbSwitch(trackId, on); });
}

// Depends on the preset type alone, so it takes no lock and also answers when the engine is
// stopped.
double getReverbTailSeconds(int type) { return reverb::PresetTailSeconds(type); }

//==============================================================================
// Audio-track clips

int64_t addRawAudioPattern(int trackId, double realStart, double realEnd, double playStart, double playEnd,
                           std::string path) {
    return WithEngine<int64_t>(-1, Creation::allowed, [&](AudioContext& c) {
        return c.addRawAudioPattern(trackId, realStart, realEnd, playStart, playEnd, path);
    });
}

bool removeRawAudioPattern(int trackId, int64_t patternId) {
    return WithEngine(false, Creation::allowed,
                      [&](AudioContext& c) { return c.removeRawAudioPattern(trackId, patternId); });
}

bool setRawAudioPatternRange(int trackId, int64_t patternId, double realStart, double realEnd, double playStart,
                             double playEnd, bool apply) {
    return WithEngine(false, Creation::allowed, [&](AudioContext& c) {
        return c.setRawAudioPatternRange(trackId, patternId, realStart, realEnd, playStart, playEnd, apply);
    });
}

void MuteRawAudioPattern(int trackId, int64_t patternId, bool mute) {
    WithEngine(Creation::allowed, [&](AudioContext& c) { c.MuteRawAudioPattern(trackId, patternId, mute); });
}

void SetRawAudioPatternPitch(int trackId, int64_t patternId, float semitones) {
    // NaN stays NaN through the clamp; the pattern ignores it.
    const float held = std::clamp(semitones, -6.0f, 6.0f);
    WithEngine(Creation::allowed, [&](AudioContext& c) { c.SetRawAudioPatternPitch(trackId, patternId, held); });
}

double getRawAudioPatternRealDuration(int trackId, int64_t patternId) {
    return WithEngine(0.0, Creation::allowed,
                      [&](AudioContext& c) { return c.getRawAudioPatternRealDuration(trackId, patternId); });
}

std::vector<std::vector<float>> getRawAudioPatternWaveform(int trackId, int64_t patternId, double& duration,
                                                           int& sampleRate) {
    // `duration` and `sampleRate` are handed to the engine by reference. When it is stopped they
    // keep whatever the caller put in them, so initialise them and check for an empty result
    // first.
    return WithEngine(std::vector<std::vector<float>>{}, Creation::allowed, [&](AudioContext& c) {
        return c.getRawAudioPatternWaveform(trackId, patternId, duration, sampleRate);
    });
}

bool prependAudio(std::string clipPath, std::vector<std::string> paths) {
    return WithEngine(false, Creation::allowed, [&](AudioContext& c) { return c.prependAudio(clipPath, paths); });
}

// Without the engine's lock: a quit cancels while a prepend holds it.
void cancelPrepends() { audio::cancelPrepends(); }

//==============================================================================
// Transport, metronome and tempo

void startBeat() {
    WithEngine(Creation::allowed, [](AudioContext& c) { c.startBeat(); });
}

void stopBeat() {
    WithEngine(Creation::allowed, [](AudioContext& c) { c.stopBeat(); });
}

bool isPlaying() {
    return WithEngine(false, Creation::allowed, [](AudioContext& c) { return c.isPlaying(); });
}

void seek(double seconds) {
    WithEngine(Creation::allowed, [&](AudioContext& c) { c.seek(seconds); });
}

void startMetronome() {
    WithEngine(Creation::allowed, [](AudioContext& c) { c.startMetronome(); });
}

void stopMetronome() {
    WithEngine(Creation::allowed, [](AudioContext& c) { c.stopMetronome(); });
}

void SetSongTempos(TempoList tempos) {
    // Moving from a by-reference capture is valid because WithEngine runs the lambda at most once
    // and before it returns, while the parameter still exists.
    WithEngine(Creation::allowed, [&](AudioContext& c) { c.SetSongTempos(std::move(tempos)); });
}

void SetSongBeats(TimeSignatureList beats) {
    WithEngine(Creation::allowed, [&](AudioContext& c) { c.SetSongBeats(std::move(beats)); });
}

//==============================================================================
// Piano, MIDI and devices

bool loadPianoPitch(std::vector<char> bytes, int note) {
    // Called from a worker: never builds an engine, only feeds the one that exists.
    return WithEngine(false, Creation::existingOnly, [&](AudioContext& c) { return c.loadPianoPitch(bytes, note); });
}

bool setPianoPitchSource(std::vector<char> bytes, int note) {
    return WithEngine(false, Creation::existingOnly,
                      [&](AudioContext& c) { return c.setPianoPitchSource(std::move(bytes), note); });
}

void warmPianoPitches() {
    WithEngine(Creation::existingOnly, [](AudioContext& c) { c.warmPianoPitches(); });
}

int playPianoKey(int key) {
    return WithEngine(0, Creation::allowed, [&](AudioContext& c) { return c.playPianoKey(key); });
}

void noteOn(int trackId, int note) {
    WithEngine(Creation::allowed, [&](AudioContext& c) { c.noteOn(trackId, note); });
}

void noteOff(int trackId, int note) {
    WithEngine(Creation::allowed, [&](AudioContext& c) { c.noteOff(trackId, note); });
}

void allNotesOff() {
    WithEngine(Creation::allowed, [](AudioContext& c) { c.allNotesOff(); });
}

void setAISingerPianoMode(int mode) {
    WithEngine(Creation::allowed, [&](AudioContext& c) { c.setAISingerPianoMode(mode); });
}

std::vector<std::string> getMidiInputDeviceNames() {
    return WithEngine(std::vector<std::string>{}, Creation::allowed,
                      [](AudioContext& c) { return c.getMidiInputDeviceNames(); });
}

void SetMIDIInput(int index) {
    WithEngine(Creation::allowed, [&](AudioContext& c) { c.SetMIDIInput(index); });
}

std::vector<std::string> getOutputAudioDeviceNames() {
    // An empty list can also mean a stopped engine, not just a system without outputs.
    return WithEngine(std::vector<std::string>{}, Creation::allowed,
                      [](AudioContext& c) { return c.getOutputAudioDeviceNames(); });
}

std::string getCurrentOutputAudioDeviceName() {
    return WithEngine(std::string{}, Creation::allowed,
                      [](AudioContext& c) { return c.getCurrentOutputAudioDeviceName(); });
}

// A constant, so it can be asked for without an engine.
std::string nullOutputDeviceName() { return NullAudioIODeviceType::kDeviceName; }

void setOutputAudioDevice(std::string name) {
    WithEngine(Creation::allowed, [&](AudioContext& c) { c.setOutputAudioDevice(name); });
}

//==============================================================================
// Export

bool exportTracks(std::vector<int> trackIds, std::vector<std::string> paths,
                  std::map<std::string, std::string> metadata, int channels, int sampleRate, int bits, double start,
                  double duration) {
    // The shared lock is held for as long as the engine's export call runs, so a thread that needs
    // the mutex exclusively waits until then.
    return WithEngine(false, Creation::allowed, [&](AudioContext& c) {
        return c.exportTracks(std::move(trackIds), std::move(paths), std::move(metadata), channels, sampleRate, bits,
                              start, duration);
    });
}

void cancelExport() {
    // Takes the lock in shared mode too, so another thread's exportTracks() holding it does not by
    // itself keep the cancel out.
    WithEngine(Creation::allowed, [](AudioContext& c) { c.cancelExport(); });
}

// Reports the end even with no engine, by calling the hook directly; WithEngine would silently
// drop it. The stopped flag is deliberately not consulted. Since it locks the lifetime mutex
// itself, it must not be called from inside a WithEngine call on the same thread.
void notifyExportEnd(bool ok) {
    std::shared_lock<std::shared_mutex> lock(AudioContext::lifetimeMutex());
    if (!AudioContext::exists()) {
        HookExportEnd(ok);
        return;
    }
    AudioContext::getInstance()->notifyExportEnd(ok);
}

//==============================================================================
// Message pump

void dispatchMessages() {
    // Never builds an engine just to pump messages, and holds no lifetime lock of its own while
    // they are handled.
    if (AudioContext::exists()) {
        AudioContext::getInstance()->dispatchMessages();
    }
}

//==============================================================================
// Audio files

double getAudioFileDuration(std::string path, int* channels, AudioFileProblem* problem) {
    // A local decoder does all the work, so this needs neither the engine nor its lock. A result
    // of 0.0 means failure or unknown length; `problem`, if given, tells why.
    media::FFmpegAudioDecoder decoder;
    const bool opened = decoder.openFile(path, nullptr);
    if (problem != nullptr) {
        switch (decoder.refusal()) {
            // No refusal only means the file itself was accepted. If opening still failed, the
            // decoder could not make sense of the content, which counts as unreadable.
            case media::FileRefusal::none: *problem = opened ? AudioFileProblem::none : AudioFileProblem::unreadable; break;
            case media::FileRefusal::missing: *problem = AudioFileProblem::missing; break;
            case media::FileRefusal::notRegular: *problem = AudioFileProblem::notRegular; break;
            case media::FileRefusal::openFailed: *problem = AudioFileProblem::unreadable; break;
        }
    }
    if (!opened) {
        decoder.close();
        return 0.0;
    }
    // Written only after a successful open, but before the length is checked, so a file of unknown
    // length still reports its channels while returning 0.0.
    if (channels != nullptr) {
        *channels = decoder.getChannels();
    }
    // In microseconds: 1500000 becomes 1.5 seconds below.
    const int64_t duration = decoder.getDuration();
    decoder.close();
    // A container that does not know its length reports a negative duration.
    if (duration <= 0 && problem != nullptr) {
        *problem = AudioFileProblem::unreadable;
    }
    return duration > 0 ? static_cast<double>(duration) / 1000000.0 : 0.0;
}

}  // namespace audio::sdk
