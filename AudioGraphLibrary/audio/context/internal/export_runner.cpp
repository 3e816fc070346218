/*
 * Runs an export as one sequence: check the request, save the transport state, stop playback, open
 * the output files, then start the writer over the chosen range. The mix goes through the file
 * writer's own encoder, while separate tracks go through encoders held by their panorama nodes.
 * The exporting flag lives in the transport, and exportEnd clears it and restores the saved state,
 * whether the export finished, was cancelled or failed to open its files.
 */
#include "audio/context/internal/export_runner.h"

#include <glog/logging.h>

#include <algorithm>

#include "audio/context/internal/audio_devices.h"
#include "audio/context/internal/engine_graph.h"
#include "audio/context/internal/engine_thread.h"
#include "audio/context/internal/transport.h"
#include "audio/nodes/file_writer_node.h"
#include "audio/nodes/metronome_node.h"
#include "audio/nodes/panorama_node.h"
#include "audio/nodes/peak_limiter_node.h"
#include "audio/nodes/preset_reverb_node.h"
#include "media/codec/ffmpeg_audio_encoder.h"

namespace audio {
namespace {

// Limits start and duration separately, so a start of 3600 with a duration of 3600 passes and ends
// at 7200 seconds.
constexpr double kMaxExportSeconds = 3600.0;

}  // namespace

ExportRunner::ExportRunner(EngineGraph& graph, Transport& transport, AudioDevices& devices, FileWriterNode& writer)
    : graph_(graph), transport_(transport), devices_(devices), writer_(writer) {}

bool ExportRunner::isExporting() const { return transport_.isExporting(); }

bool ExportRunner::exportTracks(std::vector<int> trackIds, std::vector<std::string> paths,
                                std::map<std::string, std::string> metadata, int channels, int sampleRate, int bits,
                                double start, double duration) {
    LOG(INFO) << "Export audio " << "Channel count " << channels << ", sample rate " << sampleRate << ", bits "
              << bits << ", start " << start << ", duration " << duration;
    // A duration of exactly 0 passes this test and is turned down by exportAudio instead.
    if (duration < 0.0 || duration > kMaxExportSeconds || start < 0.0 || start > kMaxExportSeconds ||
        paths.empty()) {
        return false;
    }
    // Refused before anything is opened: the running export's files stay untouched.
    if (isExporting()) {
        LOG(ERROR) << "Export audio failed";
        return false;
    }
    // The master node's id, given alone, selects the mix; paths after the first are then ignored.
    if (trackIds.size() == 1 && trackIds.front() == graph_.masterNodeId()) {
        return exportAudio(paths.front(), metadata, channels, sampleRate, bits, start, duration, true);
    }
    trackExports_.clear();
    // Ids and paths pair up by index and the shorter list decides: three ids with two paths queue
    // two files. With no ids nothing is queued, and the export fails when nothing opens.
    for (size_t i = 0; i < trackIds.size() && i < paths.size(); ++i) {
        trackExports_.emplace_back(trackIds[i], paths[i]);
    }
    trackExportMetadata_ = metadata;
    const std::string first = paths.front();
    return exportAudio(first, metadata, channels, sampleRate, bits, start, duration, false);
}

// Each early return empties trackExports_, so a refused request leaves no queued tracks behind.
bool ExportRunner::exportAudio(const std::string& path, const std::map<std::string, std::string>& metadata,
                               int channels, int sampleRate, int bits, double start, double duration,
                               bool writeMix) {
    const double from = std::max(start, 0.0);
    if (duration <= 0.0) {
        trackExports_.clear();
        return false;
    }
    LOG(INFO) << "audio::AudioContext::exportAudio" << ", path " << path << ", channel count " << channels
              << ", sample rate " << sampleRate << ", sample format " << bits << ", start " << from
              << ", duration " << duration;
    if (!OnEngineThread("audio::AudioContext::exportAudio")) {
        trackExports_.clear();
        return false;
    }
    if (isExporting()) {
        LOG(ERROR) << "Export audio failed";
        trackExports_.clear();
        return false;
    }
    transport_.setExporting(true);
    // A new number per export makes an end still on its way from the previous one fail the
    // comparison in finish.
    ++serial_;
    // Saved before the transport is stopped below, because exportEnd restores playback from these
    // values.
    resumePlaying_ = transport_.isPlaying();
    resumeStarted_ = transport_.isStarted();
    resumePosition_ = transport_.getCurrentTime();
    resumeMetronome_ = graph_.metronome() != nullptr && graph_.metronome()->isEnabled();
    if (transport_.isPlaying()) {
        transport_.stopBeat();
    }
    transport_.stop();
    if (auto* limiter = graph_.limiter()) {
        limiter->resetLimiters();
    }
    graph_.setMetering(false);
    writer_.setSource(&graph_.graph());
    writer_.setEncoderEnabled(writeMix);

    bool opened = false;
    if (writeMix) {
        // For formats that use a bit rate, `bits` carries that rate and the sample size is passed
        // as 0; otherwise `bits` is the sample size.
        if (media::FFmpegAudioEncoder::UsesBitRate(path)) {
            writer_.setBitRate(bits);
        }
        writer_.setBitsPerSample(media::FFmpegAudioEncoder::UsesBitRate(path) ? 0 : bits);
        writer_.setOutputSpec(channels, sampleRate, media::FFmpegAudioEncoder::SampleFormatFor(path, channels, bits));
        writer_.setOptions(metadata);
        opened = writer_.open(path);
    } else {
        // Opened only now that the device no longer runs the graph, so no device block reaches
        // a track's file. A file that cannot be opened fails the export: the others would be
        // reported done without it.
        for (const auto& [trackId, trackPath] : trackExports_) {
            // A track's own file carries its own reverb, which the shared bus cannot give apart.
            if (auto* reverb = graph_.tracks().findReverb(trackId)) {
                reverb->useOwnReverb(true);
            }
            auto* panorama = graph_.tracks().findPanorama(trackId);
            if (panorama == nullptr) {
                continue;  // a track removed meanwhile has nothing to write
            }
            if (!panorama->openEncoder(trackPath, trackExportMetadata_, channels, sampleRate, bits,
                                       devices_.sampleRate())) {
                // If the third of three files fails, the first two are already open, so they are
                // cancelled before exportEnd closes them.
                cancelTrackEncoders();
                opened = false;
                break;
            }
            opened = true;
        }
        trackExports_.clear();
    }
    // Also reached when no queued track had a panorama node. exportEnd is needed here because the
    // transport is already stopped and marked as exporting.
    if (!opened) {
        LOG(ERROR) << "Export audio failed";
        exportEnd();
        return false;
    }
    transport_.seek(from);
    // The end is a song position, not a length: from 10 with duration 5 gives 15.
    writer_.setEnd(from + duration);
    transport_.startBeat();
    transport_.stopMetronome();
    // Started last, once position, end and beat are set, since the writer runs the graph on its
    // own thread.
    writer_.start();
    return true;
}

bool ExportRunner::exportEnd() {
    LOG(INFO) << "audio::AudioContext::exportEnd";
    transport_.setExporting(false);
    transport_.stopBeat();
    // Stopped before its failure state is read and before the track encoders are closed.
    writer_.stop();
    bool written = !writer_.failed();
    for (const auto& node : graph_.tracks().ends(TrackChains::End::panorama, TrackChains::Scope::all)) {
        if (auto* panorama = dynamic_cast<PanoramaNode*>(node->getProcessor())) {
            // closeEncoder stands left of &&, so every encoder is closed even after an earlier one
            // has failed.
            written = panorama->closeEncoder() && written;
        }
    }
    for (auto* reverb : graph_.tracks().reverbs()) {
        reverb->useOwnReverb(false);
    }
    graph_.setMetering(true);
    if (auto* limiter = graph_.limiter()) {
        limiter->resetLimiters();
    }
    // Back on the device only when it was there before (an engine rendered offline stays so).
    if (resumeStarted_) {
        transport_.start();
    }
    if (resumeMetronome_) {
        transport_.startMetronome();
    }
    // The old position is restored only if the song was playing, and before the beat restarts so
    // that it resumes from there.
    if (resumePlaying_) {
        transport_.seek(resumePosition_);
        transport_.startBeat();
    }
    return written;
}

void ExportRunner::cancelExport() {
    LOG(INFO) << "audio::AudioContext::cancelExport";
    if (!isExporting()) {
        return;
    }
    // Writer and track encoders are marked cancelled first, as exportEnd is what stops and closes
    // them.
    writer_.cancel(true);
    cancelTrackEncoders();
    exportEnd();
}

void ExportRunner::cancelTrackEncoders() {
    for (const auto& node : graph_.tracks().ends(TrackChains::End::panorama, TrackChains::Scope::all)) {
        if (auto* panorama = dynamic_cast<PanoramaNode*>(node->getProcessor())) {
            panorama->cancelEncoder();
        }
    }
}

std::optional<bool> ExportRunner::finish(uint64_t serial, bool ok) {
    // If export 4 is cancelled and export 5 starts, a late finish(4) returns nothing and leaves
    // export 5 running.
    if (!isExporting() || serial_.load() != serial) {
        return std::nullopt;
    }
    // exportEnd comes first so that the cleanup runs even when `ok` is false.
    return exportEnd() && ok;
}

}  // namespace audio
