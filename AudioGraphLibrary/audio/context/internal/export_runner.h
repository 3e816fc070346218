#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace audio {

class AudioDevices;
class EngineGraph;
class FileWriterNode;
class Transport;

/// Renders a range of the song into files faster than real time: the mix into one file, or each
/// chosen track into its own. Takes the graph off the device, lets the file writer run it on its
/// own thread, and afterwards puts the transport back as it was. Owned by AudioContext; engine
/// thread (the writer's end is brought there by AudioContext::notifyExportEnd).
class ExportRunner {
public:
    ExportRunner(EngineGraph& graph, Transport& transport, AudioDevices& devices, FileWriterNode& writer);
    ExportRunner(const ExportRunner&) = delete;
    ExportRunner& operator=(const ExportRunner&) = delete;

    /// See AudioContext::exportTracks.
    bool exportTracks(std::vector<int> trackIds, std::vector<std::string> paths,
                      std::map<std::string, std::string> metadata, int channels, int sampleRate, int bits,
                      double start, double duration);
    bool exportAudio(const std::string& path, const std::map<std::string, std::string>& metadata, int channels,
                     int sampleRate, int bits, double start, double duration, bool writeMix);
    /// False when a file of the export could not be written whole (it is removed).
    bool exportEnd();
    void cancelExport();
    bool isExporting() const;

    /// Tells one export from the next, so that an end posted by the writer's thread is dropped
    /// once a cancel or a newer export got there first.
    uint64_t serial() const { return serial_.load(); }
    /// Engine thread: the writer reached the end of the export `serial` (`ok` false: it stopped on
    /// a write error). Ends it and returns whether its files were written; nothing when that
    /// export is no longer running.
    std::optional<bool> finish(uint64_t serial, bool ok);

private:
    // Cancels every per-track file being written: each is removed at its close.
    void cancelTrackEncoders();

    EngineGraph& graph_;
    Transport& transport_;
    AudioDevices& devices_;
    FileWriterNode& writer_;

    std::atomic<uint64_t> serial_{0};
    bool resumePlaying_ = false;
    bool resumeStarted_ = false;
    double resumePosition_ = 0.0;
    bool resumeMetronome_ = false;
    // Per-track files waiting for the device to be detached: (track id, path).
    std::vector<std::pair<int, std::string>> trackExports_;
    std::map<std::string, std::string> trackExportMetadata_;
};

}  // namespace audio
