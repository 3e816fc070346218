#pragma once
#include <atomic>

#include "audio/sdk/song_timing.h"

namespace audio {

class AudioDevices;
class EngineGraph;
class FileWriterNode;

/// Moves the graph's nodes together in time: attaching the graph to the device, play, stop and
/// seek, the position (the limiter's), the metronome with the song's tempos and time signatures.
/// While an export runs the file writer keeps the position instead and the limiter stays stopped,
/// so no position reaches the client. Owned by AudioContext; engine thread, except the state
/// queries, which any thread may make.
class Transport {
public:
    Transport(EngineGraph& graph, AudioDevices& devices, FileWriterNode& writer);
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;

    /// Attaches the graph to the device callback and clears the engine-stopped flag.
    bool start();
    /// Detaches it; false when it was not attached.
    bool stop();
    /// Lets go of the device for good, the player first (engine teardown).
    void release();
    bool isStarted() const { return started_.load(); }

    void startBeat();
    void stopBeat();
    bool isPlaying() const { return playing_.load(); }
    void seek(double seconds);
    double getCurrentTime() const;

    void startMetronome();
    void stopMetronome();
    void SetSongTempos(TempoList tempos);
    void SetSongBeats(TimeSignatureList beats);

    /// Set from the start of an export to its end.
    void setExporting(bool exporting) { exporting_ = exporting; }
    bool isExporting() const { return exporting_.load(); }

    /// The limiter keeps the transport clock: without the new rate every position, loop and
    /// count-in would drift by the ratio of the two rates.
    void applySampleRate(int rate);

private:
    EngineGraph& graph_;
    AudioDevices& devices_;
    FileWriterNode& writer_;

    std::atomic<bool> started_{false};
    std::atomic<bool> playing_{false};
    std::atomic<bool> exporting_{false};
};

}  // namespace audio
