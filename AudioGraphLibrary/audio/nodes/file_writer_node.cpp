#include "audio/nodes/file_writer_node.h"

#include <glog/logging.h>

#include <algorithm>
#include <system_error>

#include "audio/nodes/processor_base.h"
#include "audio/sdk/audio_sdk.h"
#include "audio/sdk/engine_hooks.h"

namespace audio {

FileWriterNode::FileWriterNode() : encoder_(std::make_shared<media::FFmpegAudioEncoder>()) {}

FileWriterNode::~FileWriterNode() {
    if (const int state = state_.load(); state == starting || state == running) {
        stop();
    }
    if (thread_.joinable()) {
        thread_.join();
    }
    finishEncoding();
}

bool FileWriterNode::open(const std::string& path) {
    if (!encoderEnabled_) {
        return false;
    }
    if (!encoder_->open(path, input_, output_)) {
        LOG(ERROR) << "FFmpeg open audio file " << path << " failed";
        return false;
    }
    return true;
}

void FileWriterNode::setPosition(double seconds) {
    position_.store(static_cast<double>(static_cast<int64_t>(input_.sampleRate * seconds)));
}

void FileWriterNode::setEnd(double seconds) { end_.store(static_cast<int64_t>(input_.sampleRate * seconds)); }

void FileWriterNode::start() {
    LOG(INFO) << "audio::FileWriterNode::start";
    const int state = state_.load();
    if (state == starting || state == running) {
        return;
    }
    state_.store(starting);
    stopRequested_.store(false);
    if (source_ != nullptr) {
        source_->setPlayConfigDetails(0, 2, input_.sampleRate, kBlock);
        source_->prepareToPlay(input_.sampleRate, kBlock);
        // Hand the freshly built render sequence over here, on the engine thread, as the device
        // player does when it starts: left to the writer's thread, the graph at times kept
        // rendering silence for the whole export (every node skipped, empty track files).
        const ProcessorBase::DryRunScope dryRun;
        source_->processBlock(block_, midi_);
        midi_.clear();
    }
    if (thread_.joinable()) {
        if (thread_.get_id() == std::this_thread::get_id()) {
            throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
        }
        thread_.join();
    }
    startPosition_.store(position_.load());
    if (encoderEnabled_) {
        startEncoding();
    }
    try {
        thread_ = std::thread([this] { run(); });
    } catch (...) {
        finishEncoding();
        throw;
    }
    int expected = starting;
    state_.compare_exchange_strong(expected, running);
}

void FileWriterNode::startEncoding() {
    finishEncoding();  // never drop a thread still joinable
    queue_.reset();
    encodeThread_ = std::thread([this] {
        const juce::AudioBuffer<float>* block = nullptr;
        bool last = false;
        while (queue_.pop(block, last)) {
            encoder_->write(*block, last);
        }
    });
}

void FileWriterNode::finishEncoding() {
    if (encodeThread_.joinable()) {
        queue_.close();
        encodeThread_.join();
    }
}

void FileWriterNode::run() {
    if (stopRequested_.load()) {
        finishEncoding();
        return;
    }
    for (int state = state_.load(); state == starting || state == running; state = state_.load()) {
        block_.clear();
        if (source_ != nullptr) {
            source_->processBlock(block_, midi_);
            midi_.clear();
        }
        const double position = position_.load();
        const int64_t end = end_.load();
        const bool last = position >= static_cast<double>(end);
        if (encoderEnabled_ && block_.getNumSamples() > 0) {
            queue_.push(block_, last);
        }
        if (last) {
            // The end is reported only once the file holds every block.
            finishEncoding();
        }
        // A full disk or an I/O error: rendering on would only feed a file that is lost.
        if (encoderEnabled_ && encoder_->failed()) {
            finishEncoding();
            LOG(ERROR) << "Export writing failed";
            sdk::notifyExportEnd(false);
            return;
        }
        if (last) {
            sdk::notifyExportEnd(true);
            return;
        }
        position_.store(position + kBlock);
        // Progress of this export, 0 at its start and 1 at its end.
        const double from = startPosition_.load();
        const double span = static_cast<double>(end) - from;
        HookExportProgress(span > 0.0 ? std::clamp((position + kBlock - from) / span, 0.0, 1.0) : 1.0);
        if (stopRequested_.load()) {
            // What was rendered still reaches the encoder before stop closes it.
            finishEncoding();
            return;
        }
    }
    finishEncoding();
    LOG(INFO) << "Exit";
}

void FileWriterNode::stop() {
    LOG(INFO) << "audio::FileWriterNode::stop";
    const int state = state_.load();
    if (state == stopping || state == stopped) {
        return;
    }
    stopRequested_.store(true);
    state_.store(stopping);
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
        thread_.join();
    }
    if (source_ != nullptr) {
        source_->releaseResources();
    }
    if (encoderEnabled_) {
        encoder_->close();
    }
    position_.store(0.0);
    end_.store(0);
    state_.store(stopped);
}

void FileWriterNode::cancel(bool cancelled) {
    stopRequested_.store(true);
    if (encoderEnabled_) {
        encoder_->setCancelled(cancelled);
    }
}

}  // namespace audio
