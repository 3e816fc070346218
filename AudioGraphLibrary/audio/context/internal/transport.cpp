/*
 * Drives track heads, limiter and metronome as one clock by passing each start, stop or seek to
 * all of them in turn. start and stop join the graph player to the device and part them again,
 * while startBeat and stopBeat only move the nodes, so playing is a separate state from being
 * attached. Limiter and metronome may be absent and are tested at each use. The calls that attach,
 * play or seek first ask OnEngineThread and do nothing if it says no.
 */
#include "audio/context/internal/transport.h"

#include <glog/logging.h>

#include <cstdio>

#include "audio/context/internal/audio_devices.h"
#include "audio/context/internal/engine_graph.h"
#include "audio/context/internal/engine_thread.h"
#include "audio/context/internal/graph_player.h"
#include "audio/nodes/file_writer_node.h"
#include "audio/nodes/metronome_node.h"
#include "audio/nodes/peak_limiter_node.h"
#include "audio/nodes/processor_base.h"
#include "audio/sdk/engine_hooks.h"

namespace audio {

Transport::Transport(EngineGraph& graph, AudioDevices& devices, FileWriterNode& writer)
    : graph_(graph), devices_(devices), writer_(writer) {}

bool Transport::start() {
    if (!OnEngineThread("audio::AudioContext::start")) {
        return false;
    }
    LOG(INFO) << "audio::AudioContext::start";
    // Cleared on each accepted call, even when the graph is already attached; only the attaching
    // below is done once.
    SetEngineStopped(false);
    if (!started_) {
        devices_.manager().addAudioCallback(&graph_.player());
        graph_.player().setGraph(&graph_.graph());
        started_ = true;
    }
    return true;
}

bool Transport::stop() {
    if (!OnEngineThread("audio::AudioContext::stop")) {
        return false;
    }
    LOG(INFO) << "audio::AudioContext::stop";
    if (!started_) {
        return false;
    }
    devices_.manager().removeAudioCallback(&graph_.player());
    graph_.player().setGraph(nullptr);
    started_ = false;
    // Detaching also ends the playing state, but the nodes themselves are not told to stop here;
    // that is stopBeat's work.
    playing_ = false;
    return true;
}

void Transport::release() {
    // The audio thread goes first: a hook it is running may still be inside a flat call.
    graph_.player().setGraph(nullptr);
    // The player is emptied above whether or not it was started, but the callback is removed only
    // if start added it.
    if (started_) {
        devices_.manager().removeAudioCallback(&graph_.player());
        started_ = false;
    }
}

void Transport::startBeat() {
    if (!OnEngineThread("audio::AudioContext::startBeat")) {
        return;
    }
    LOG(INFO) << "audio::AudioContext::startBeat";
    for (auto* head : graph_.tracks().heads()) {
        head->start();
    }
    // During an export the writer keeps the position, and no position reaches the client.
    if (auto* limiter = graph_.limiter(); limiter != nullptr && !exporting_) {
        limiter->start();
    }
    if (auto* metronome = graph_.metronome()) {
        metronome->start();
    }
    playing_ = true;
}

void Transport::stopBeat() {
    if (!OnEngineThread("audio::AudioContext::stopBeat")) {
        return;
    }
    LOG(INFO) << "audio::AudioContext::stopBeat";
    for (auto* head : graph_.tracks().heads()) {
        head->stop();
    }
    // Stopped without looking at exporting_, unlike in startBeat, so a limiter started before an
    // export began is stopped too.
    if (auto* limiter = graph_.limiter()) {
        limiter->stop();
    }
    if (auto* metronome = graph_.metronome()) {
        metronome->stop();
    }
    playing_ = false;
}

void Transport::seek(double seconds) {
    if (!OnEngineThread("audio::AudioContext::seek")) {
        return;
    }
    LOG(INFO) << "audio::AudioContext::seek " << seconds;
    for (auto* head : graph_.tracks().heads()) {
        head->seek(seconds);
    }
    // Just one of the two keeps the position: the writer during an export, the limiter otherwise.
    // The metronome follows in both cases.
    if (exporting_) {
        writer_.setPosition(seconds);
    } else if (auto* limiter = graph_.limiter()) {
        limiter->seek(seconds);
    }
    if (auto* metronome = graph_.metronome()) {
        metronome->seek(seconds);
    }
}

double Transport::getCurrentTime() const {
    auto* limiter = graph_.limiter();
    return limiter != nullptr ? limiter->getPositionSeconds() : 0.0;
}

void Transport::startMetronome() {
    LOG(INFO) << "audio::AudioContext::startMetronome";
    if (auto* metronome = graph_.metronome()) {
        // The metronome is moved to the transport's position before it is enabled, so its first
        // clicks fall in step with the song.
        metronome->seek(getCurrentTime());
        metronome->setEnabled(true);
    }
}

void Transport::stopMetronome() {
    LOG(INFO) << "audio::AudioContext::stopMetronome";
    if (auto* metronome = graph_.metronome()) {
        metronome->setEnabled(false);
    }
}

void Transport::SetSongTempos(TempoList tempos) {
    std::string line = "audio::AudioContext::SetSongTempos";
    line += ": ";
    char number[64];
    for (const auto& [start, bpm] : tempos) {
        std::snprintf(number, sizeof number, "[%f, %f], ", start, bpm);
        line += number;
    }
    // Drops the trailing ", " of the last pair. With an empty list it drops the ": " added above
    // instead, so the length never falls below two.
    line.resize(line.size() - 2);
    LOG(INFO) << line;
    if (auto* metronome = graph_.metronome()) {
        // The list is moved away here, so the log line has to be built first.
        metronome->SetSongTempos(std::move(tempos));
    }
}

void Transport::SetSongBeats(TimeSignatureList beats) {
    if (auto* metronome = graph_.metronome()) {
        metronome->SetSongBeats(std::move(beats));
    }
}

void Transport::applySampleRate(int rate) {
    if (auto* limiter = graph_.limiter()) {
        const int old = limiter->getNodeSampleRate();
        // A rate of zero would divide by zero below; with no usable old rate the position is left
        // alone and only the new rate is set.
        if (old > 0) {
            // Keeps the time while changing the unit: sample 96000 at 48000 Hz becomes 96000 *
            // 44100 / 48000 = 88200 at 44100 Hz, both 2 seconds. The product, 4233600000, is too
            // big for a 32-bit int, hence the 64-bit step. The old rate must be read before
            // setSampleRate replaces it.
            limiter->setPosition(static_cast<int>(static_cast<int64_t>(limiter->getPosition()) * rate / old));
        }
        limiter->setSampleRate(rate);
    }
}

}  // namespace audio
