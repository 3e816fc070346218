#pragma once
// The flat audio-engine interface: the only way into the engine for the client and the rendering
// pipeline. Every call runs on the GUI thread except addFragment, removeFragment, clearFragments
// and getSampleRate, which rendering threads make. Once destroy() has run, every call gives its
// "stopped" answer (-1, 0, false or nothing) and builds no engine, until create() and start().
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "audio/sdk/song_timing.h"

namespace audio {

class Fragment;

namespace sdk {

// Lifetime
bool create();
bool start();
bool stop();
void destroy();
bool exists();

// Tracks and singing patterns. Track ids are int32 (-1 none), pattern ids int64 (-1 none);
// times are seconds.
int addTrack(int type);
bool removeTrack(int trackId);
void removeAllTracks();
void setTrackMute(int trackId, bool mute);
/// -1 when no singing track has the id, 0 for a negative track id.
int64_t addAISingerPattern(int trackId, double realStart, double realEnd, double playStart, double playEnd);
bool removeAISingerPattern(int trackId, int64_t patternId);
bool setAISingerPatternRange(int trackId, int64_t patternId, double realStart, double realEnd, double playStart,
                             double playEnd);
void MuteAISingerPattern(int trackId, int64_t patternId, bool mute);
/// One linear factor per 10 ms from `index` (in 10 ms steps from the pattern's real start).
void SetVolumeCurve(int trackId, int64_t patternId, int index, std::vector<float> curve);

// Audio-track clips. A clip is decoded when added; unknown ids give -1, false, 0 or nothing.
/// -1 for a negative or unknown track id, or a path that names no regular file (missing, a FIFO,
/// a device, a folder), which is refused without being opened.
int64_t addRawAudioPattern(int trackId, double realStart, double realEnd, double playStart, double playEnd,
                           std::string path);
bool removeRawAudioPattern(int trackId, int64_t patternId);
/// The range changes only when apply is true.
bool setRawAudioPatternRange(int trackId, int64_t patternId, double realStart, double realEnd, double playStart,
                             double playEnd, bool apply);
void MuteRawAudioPattern(int trackId, int64_t patternId, bool mute);
/// Semitones, held within [-6, 6].
void SetRawAudioPatternPitch(int trackId, int64_t patternId, float semitones);
double getRawAudioPatternRealDuration(int trackId, int64_t patternId);
/// Channel 0 of the clip's audio and, for a file with more channels, channel 1; the duration
/// and the rate of those samples through the outputs (untouched for an unknown id).
std::vector<std::vector<float>> getRawAudioPatternWaveform(int trackId, int64_t patternId, double& duration,
                                                           int& sampleRate);

// Rendered fragments (rendering threads)
int64_t addFragment(int trackId, int64_t patternId, std::shared_ptr<Fragment> fragment);
bool removeFragment(int trackId, int64_t patternId, int64_t fragmentId);
/// Negative ids reach every singing track / every pattern.
void clearFragments(int trackId, int64_t patternId);
int getSampleRate();

/// The loudness outline of one rendered fragment a singing pattern holds: the largest absolute
/// sample of each step, from the fragment's start. Times are seconds from the pattern's real start.
struct FragmentOutline {
    int64_t id = -1;
    double startSeconds = 0.0;
    double endSeconds = 0.0;
    double stepSeconds = 0.0;
    std::vector<float> peaks;  // empty for a fragment listed in `known`
};
/// One outline per fragment of the pattern, by start; empty for an unknown pattern or a stopped
/// engine. Any thread: the samples are read outside the engine's locks, so it may take a while.
std::vector<FragmentOutline> getFragmentOutlines(int trackId, int64_t patternId, double stepSeconds,
                                                 const std::vector<int64_t>& known);

// Mixing. Volumes are linear gains (0..2), pans -10..10.
void setMasterVolume(float volume);
void setPeakLimiterEnabled(bool enabled);
int getMasterNodeId();
void setAISingerTrackVolume(int trackId, float volume);
void setAISingerSourceVolume(int trackId, float volume);
void setAISingerPanorama(int trackId, float pan);
void setRawAudioUserVolume(int trackId, float volume);
void setRawAudioPanorama(int trackId, float pan);
/// Singing tracks: 0..5 pick hall, plate or room in two variants; any other type changes only
/// the wet level (dB).
void setPresetReverb(int trackId, int type, float db);
void SetPresetReverbSwitch(int trackId, bool on);
/// Seconds a reverb preset (0..5) rings on after the song's last sound; 0 for other types. Any thread.
double getReverbTailSeconds(int type);

// Transport, metronome and tempo (GUI thread)
void startBeat();
void stopBeat();
bool isPlaying();
void seek(double seconds);
void startMetronome();
void stopMetronome();
void SetSongTempos(TempoList tempos);
void SetSongBeats(TimeSignatureList beats);

// Piano, MIDI and devices (GUI thread)
bool loadPianoPitch(std::vector<char> bytes, int note);
/// Any thread: hands a piano note's encoded sample (24..96) to the engine without decoding it;
/// the note is decoded on a worker when first played or when warmPianoPitches asks.
bool setPianoPitchSource(std::vector<char> bytes, int note);
/// Any thread: decodes every piano note not decoded yet, one after another on a worker.
void warmPianoPitches();
int playPianoKey(int key);
/// A singing track's id sounds the note on that track, any other id on the piano.
void noteOn(int trackId, int note);
void noteOff(int trackId, int note);
void allNotesOff();
void setAISingerPianoMode(int mode);
std::vector<std::string> getMidiInputDeviceNames();
void SetMIDIInput(int index);
std::vector<std::string> getOutputAudioDeviceNames();
std::string getCurrentOutputAudioDeviceName();
/// The name of the engine's silent output, used when there is no sound card. Any thread.
std::string nullOutputDeviceName();
void setOutputAudioDevice(std::string name);

// Export (GUI thread; the end may be reported from the export thread)
/// A single id equal to getMasterNodeId() exports the mix to paths[0]; otherwise one file per
/// track. bits: the WAV bit depth, or the MP3/M4A bit rate.
bool exportTracks(std::vector<int> trackIds, std::vector<std::string> paths,
                  std::map<std::string, std::string> metadata, int channels, int sampleRate, int bits, double start,
                  double duration);
void cancelExport();
/// Ends the running export and then fires the export-end hook with whether every file was
/// written whole: false when the writer says so (`ok`) or a file failed at its close.
void notifyExportEnd(bool ok);

/// Puts the clip in front of every file, each keeping its own format; true when all succeeded.
/// Each file is replaced only once its new content is complete.
bool prependAudio(std::string clipPath, std::vector<std::string> paths);
/// Stops the prepends running now (quit): they fail and leave their files as they were. Any thread.
void cancelPrepends();

// Message pump (GUI thread): a Qt program calls it from a timer, about every 10 ms, because
// JUCE's message loop does not run by itself there (see qt_message_pump.h).
void dispatchMessages();

// Audio files
/// Why an audio file gave no duration.
enum class AudioFileProblem { none, missing, notRegular, unreadable };
/// Seconds, and the stream's channel count through `channels` when given; 0 (channels
/// untouched) when the file cannot be opened, and then why through `problem` when given. Only a
/// regular file is opened: a FIFO, a device or a folder is refused at once.
double getAudioFileDuration(std::string path, int* channels, AudioFileProblem* problem = nullptr);

}  // namespace sdk
}  // namespace audio
