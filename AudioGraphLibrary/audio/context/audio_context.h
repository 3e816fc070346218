#pragma once
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

#include "audio/sdk/song_timing.h"

namespace audio {

class AISingerPattern;
class AudioDevices;
class EngineGraph;
class ExportRunner;
class FileWriterNode;
class Fragment;
class MetronomeNode;
class MidiInputs;
class MixControls;
class PianoKeys;
class PianoNode;
class RawAudioPatterns;
class SingingPatterns;
class Transport;

/// The audio engine's single object. It owns the parts that do the work and wires them
/// together: the processing graph with its player and track chains, the devices, MIDI input, the
/// transport, the export, and the controls of patterns, mixing and the piano. Reached only
/// through the flat interface. Its thread is the GUI thread, which it makes JUCE's message thread
/// so that every graph change is rebuilt at once; graph, transport and device calls from any
/// other thread are refused with a log line. addFragment, removeFragment and clearFragments may
/// also come from rendering threads.
class AudioContext {
public:
    static constexpr const char* kNullDeviceSetting = "ZERLIN_AUDIO_DEVICE";

    /// Replaces, for engines constructed afterwards, the device types (ALSA, then the null
    /// device) with one made by `factory`, and the MIDI input list with `midiInputs`. Empty
    /// functions restore the system's. For tests and for running without any sound system.
    static void useDeviceType(std::function<std::unique_ptr<juce::AudioIODeviceType>()> factory);
    static void useMidiInputs(std::function<juce::Array<juce::MidiDeviceInfo>()> midiInputs);

    /// Constructs the instance on first use (GUI thread); null when that fails.
    static AudioContext* getInstance();
    static bool exists();
    /// Calls that may come from other threads hold this shared while they use the instance;
    /// destroy() holds it exclusively, so it never deletes the engine under such a call.
    static std::shared_mutex& lifetimeMutex();

    //==========================================================================
    // Lifetime and devices
    /// Builds the graph on the opened device; false when no device is open.
    bool create();
    /// Sets the engine-stopped flag, waits for calls from other threads to leave, tears the
    /// engine down and deletes the instance.
    void destroy();
    /// Attaches the graph to the device callback and clears the engine-stopped flag.
    bool start();
    /// Detaches it; false when it was not attached.
    bool stop();
    int getSampleRate() const;
    std::string getCurrentOutputAudioDeviceName() const;
    /// The default device first, then the others, leaving out "WeMeet" devices unless default.
    std::vector<std::string> getOutputAudioDeviceNames();
    void setOutputAudioDevice(const std::string& name);

    //==========================================================================
    // MIDI input and keyboard
    std::vector<std::string> getMidiInputDeviceNames() const;
    void SetMIDIInput(int index);
    /// A singing track's head node when the id names one, else the piano node.
    void noteOn(int trackId, int note);
    void noteOff(int trackId, int note);
    void allNotesOff();
    int playPianoKey(int key);
    /// Any thread (the samples are decoded on a worker): the caller holds lifetimeMutex shared.
    bool loadPianoPitch(const std::vector<char>& bytes, int note);
    /// Any thread, holding lifetimeMutex shared: a note's encoded sample, decoded when first used
    /// or warmed.
    bool setPianoPitchSource(std::vector<char> bytes, int note);
    /// Any thread, holding lifetimeMutex shared: decodes every piano note not decoded yet, on a worker.
    void warmPianoPitches();
    void setAISingerPianoMode(int mode);
    /// MIDI input thread: note messages go to the note hook, machine control to its hook.
    void handleIncomingMidiMessage(juce::MidiInput* source, const juce::MidiMessage& message);

    //==========================================================================
    // Transport, metronome and tempo
    void startBeat();
    void stopBeat();
    bool isPlaying() const;
    void seek(double seconds);
    double getCurrentTime() const;
    void startMetronome();
    void stopMetronome();
    void SetSongTempos(TempoList tempos);
    void SetSongBeats(TimeSignatureList beats);

    //==========================================================================
    // Export (GUI thread)
    /// A single id equal to the master id exports the mix to the first path; otherwise each id
    /// with a track chain gets its own file. False for a start or duration outside 0..3600 s,
    /// while another export runs, or when any file could not be opened (none is written then).
    /// Each file replaces its target only once complete; a failed or cancelled one leaves it.
    bool exportTracks(std::vector<int> trackIds, std::vector<std::string> paths,
                      std::map<std::string, std::string> metadata, int channels, int sampleRate, int bits,
                      double start, double duration);
    bool exportAudio(const std::string& path, const std::map<std::string, std::string>& metadata, int channels,
                     int sampleRate, int bits, double start, double duration, bool writeMix);
    /// False when a file of the export could not be written whole (it is removed).
    bool exportEnd();
    void cancelExport();
    /// The export writer reached the end (`ok` false: it stopped on a write error): ends the
    /// export and fires the end hook with the result on the engine thread (posted there when
    /// called from the writer's thread).
    void notifyExportEnd(bool ok);
    bool isExporting() const;
    FileWriterNode& getFileWriter() { return *fileWriter_; }

    //==========================================================================
    // Message pump (engine thread)
    /// Runs JUCE's pending messages (device-change notices, the graph's release of old render
    /// sequences) and frees what the audio thread has let go of. A Qt program calls it from a
    /// timer on the GUI thread, because no JUCE loop runs there.
    void dispatchMessages();

    //==========================================================================
    // Tracks
    /// Type 0: a singing track (singer, reverb, panorama), type 1 an audio track (raw audio,
    /// panorama). Returns the track id (the head node's id) or -1.
    int addTrack(int type);
    bool removeTrack(int trackId);
    void removeAllTracks();
    int getMasterNodeId() const;
    void setTrackMute(int trackId, bool mute);

    //==========================================================================
    // Singing patterns and fragments
    int64_t addAISingerPattern(int trackId, double realStart, double realEnd, double playStart, double playEnd);
    bool removeAISingerPattern(int trackId, int64_t patternId);
    bool setAISingerPatternRange(int trackId, int64_t patternId, double realStart, double realEnd, double playStart,
                                 double playEnd);
    void MuteAISingerPattern(int trackId, int64_t patternId, bool mute);
    void SetVolumeCurve(int trackId, int64_t patternId, int index, const std::vector<float>& curve);
    int64_t addFragment(int trackId, int64_t patternId, std::shared_ptr<const Fragment> fragment);
    bool removeFragment(int trackId, int64_t patternId, int64_t fragmentId);
    /// A negative track id reaches every singing track; only a negative pattern id clears.
    void clearFragments(int trackId, int64_t patternId);
    /// The singing pattern with these ids, or null. Any thread.
    std::shared_ptr<AISingerPattern> findAISingerPattern(int trackId, int64_t patternId) const;

    //==========================================================================
    // Audio-track patterns (GUI thread). Unknown ids: -1, false, 0 or nothing.
    int64_t addRawAudioPattern(int trackId, double realStart, double realEnd, double playStart, double playEnd,
                               const std::string& path);
    bool removeRawAudioPattern(int trackId, int64_t patternId);
    bool setRawAudioPatternRange(int trackId, int64_t patternId, double realStart, double realEnd,
                                 double playStart, double playEnd, bool apply);
    void MuteRawAudioPattern(int trackId, int64_t patternId, bool mute);
    void SetRawAudioPatternPitch(int trackId, int64_t patternId, float semitones);
    double getRawAudioPatternRealDuration(int trackId, int64_t patternId);
    std::vector<std::vector<float>> getRawAudioPatternWaveform(int trackId, int64_t patternId, double& duration,
                                                               int& sampleRate);
    void setRawAudioUserVolume(int trackId, float volume);
    void setRawAudioPanorama(int trackId, float pan);

    //==========================================================================
    // Reverb of singing tracks
    void setPresetReverb(int trackId, int type, float db);
    void SetPresetReverbSwitch(int trackId, bool on);

    /// Puts the clip in front of every file; true when every file succeeded.
    bool prependAudio(const std::string& clipPath, const std::vector<std::string>& paths);

    //==========================================================================
    // Mixing
    void setMasterVolume(float volume);
    void setPeakLimiterEnabled(bool enabled);
    void setAISingerTrackVolume(int trackId, float volume);
    void setAISingerSourceVolume(int trackId, float volume);
    void setAISingerPanorama(int trackId, float pan);

    /// The graph itself, for rendering it outside the device (export, tests). GUI thread.
    juce::AudioProcessorGraph& getGraph();
    MetronomeNode* getMetronome() const;
    PianoNode* getPiano() const;

private:
    AudioContext();
    ~AudioContext();

    /// Hands a new device rate to every part that depends on it, the limiter's clock included.
    void applySampleRate(int rate);

    static std::atomic<AudioContext*> instance;

    // Declared in the order they are built; each part keeps references to the ones before it.
    std::unique_ptr<EngineGraph> graph_;
    std::unique_ptr<AudioDevices> devices_;
    std::unique_ptr<FileWriterNode> fileWriter_;
    std::unique_ptr<MidiInputs> midi_;
    std::unique_ptr<Transport> transport_;
    std::unique_ptr<ExportRunner> export_;
    std::unique_ptr<SingingPatterns> singing_;
    std::unique_ptr<RawAudioPatterns> rawAudio_;
    std::unique_ptr<MixControls> mixing_;
    std::unique_ptr<PianoKeys> piano_;
};

}  // namespace audio
