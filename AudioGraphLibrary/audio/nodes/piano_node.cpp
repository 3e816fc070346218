#include "audio/nodes/piano_node.h"

#include <glog/logging.h>

#include <utility>
#include <vector>

#include "audio/nodes/internal/note_voices.h"
#include "audio/nodes/piano_sample_table.h"
#include "media/codec/ffmpeg_audio_decoder.h"

namespace audio {

PianoNode::PianoNode(int sampleRate)
    : voices_(std::make_unique<NoteVoices>(kFirstKey, kLastKey, sampleRate > 0 ? sampleRate : 44100)) {
    setSampleRate(sampleRate);
}

PianoNode::~PianoNode() {
    cancel_.store(true);
    waitForDecoding();
}

void PianoNode::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) {
    voices_->Prepare(sampleRate, maximumExpectedSamplesPerBlock);
}

//==============================================================================
// Samples (control threads)

void PianoNode::decodeInto(const std::vector<char>& bytes, int note, int rate, bool* ok) {
    *ok = false;
    media::FFmpegAudioDecoder decoder;
    const media::AudioFormat format{2, rate, 3};
    if (bytes.empty() ||
        !decoder.openBuffer(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &format)) {
        LOG(ERROR) << "audio::PianoNode::LoadPitch" << ", index " << note << ", decode failed";
        return;
    }
    // Decoded straight into the table's block: a copy would touch every page of it twice.
    std::vector<float> samples;
    const int64_t count = decoder.decode(samples, kSampleSeconds);
    decoder.close();
    if (count <= 0) {
        LOG(ERROR) << "audio::PianoNode::LoadPitch" << ", index " << note << ", no samples";
        return;
    }
    PianoSampleTable::Instance().Store(note, std::move(samples));
    *ok = true;
}

bool PianoNode::LoadPitch(const std::vector<char>& bytes, int note) {
    if (note < kFirstKey || note > kLastKey) {
        LOG(INFO) << "audio::PianoNode::LoadPitch" << ", index " << note;
        return false;
    }
    std::lock_guard<std::mutex> lock(decodeMutex_);
    bool ok = false;
    decodeInto(bytes, note, getNodeSampleRate(), &ok);
    if (ok) {
        encoded_[static_cast<size_t>(note)] = bytes;
    }
    return ok;
}

void PianoNode::resetSampleRate(int rate) {
    if (rate <= 0 || rate == getNodeSampleRate()) {
        return;
    }
    std::lock_guard<std::mutex> workerLock(workerMutex_);
    cancel_.store(true);
    if (worker_.joinable()) {
        worker_.join();
    }
    cancel_.store(false);
    {
        // A load that starts from here on decodes at the new rate itself.
        std::lock_guard<std::mutex> lock(decodeMutex_);
        setSampleRate(rate);
    }
    LOG(INFO) << "audio::PianoNode::resetSampleRate" << ", rate " << rate;
    worker_ = std::thread([this, rate] {
        for (int note = kFirstKey; note <= kLastKey && !cancel_.load(); ++note) {
            std::lock_guard<std::mutex> lock(decodeMutex_);
            const auto& bytes = encoded_[static_cast<size_t>(note)];
            if (!bytes.empty() && getNodeSampleRate() == rate) {
                bool ok = false;
                decodeInto(bytes, note, rate, &ok);
            }
        }
        PianoSampleTable::Instance().Collect();
    });
}

void PianoNode::waitForDecoding() {
    std::lock_guard<std::mutex> workerLock(workerMutex_);
    if (worker_.joinable()) {
        worker_.join();
    }
}

//==============================================================================
// Notes (GUI and MIDI threads)

void PianoNode::noteOn(int note) {
    if (note >= 0 && note < 128) {
        held_[static_cast<size_t>(note)].store(true, std::memory_order_relaxed);
        voices_->Push(NoteVoices::Action::on, note);
    }
}

void PianoNode::noteOff(int note) {
    if (note >= 0 && note < 128) {
        held_[static_cast<size_t>(note)].store(false, std::memory_order_relaxed);
        voices_->Push(NoteVoices::Action::off, note);
    }
}

void PianoNode::allNotesOff() {
    for (auto& held : held_) {
        held.store(false, std::memory_order_relaxed);
    }
    voices_->Push(NoteVoices::Action::allOff, 0);
}

bool PianoNode::isNoteOn(int note) const {
    return note >= 0 && note < 128 && held_[static_cast<size_t>(note)].load(std::memory_order_relaxed);
}

int PianoNode::playKey(int key) {
    if (key < kFirstKey || key > kLastKey || lastKey_.exchange(key, std::memory_order_relaxed) == key) {
        return 0;
    }
    voices_->Push(NoteVoices::Action::key, key);
    return 1;
}

//==============================================================================
// Audio thread

void PianoNode::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) {
    if (SkipDryRun(buffer)) {
        return;
    }
    voices_->ApplyEvents([this](int note) { keys_[static_cast<size_t>(note)] = true; });
    buffer.clear();
    if (buffer.getNumChannels() < 2) {
        return;
    }
    const PianoSampleTable::ReadScope reading;
    voices_->Render(buffer);
    renderKeys(buffer);
}

void PianoNode::renderKeys(juce::AudioBuffer<float>& buffer) {
    const int n = buffer.getNumSamples();
    float* left = buffer.getWritePointer(0);
    float* right = buffer.getWritePointer(1);
    for (int note = kFirstKey; note <= kLastKey; ++note) {
        if (!keys_[static_cast<size_t>(note)]) {
            continue;
        }
        const PianoSampleTable::Note sample = PianoSampleTable::Instance().Get(note);
        const auto length = static_cast<int32_t>(sample.length);
        int& s = voices_->Position(note);
        const int32_t fade = length / 4;  // half the note's frames
        if (sample.samples == nullptr || fade <= 0 || 2 * (static_cast<int64_t>(s) + n) > length / 2) {
            // The preview has reached the middle of its sample (or has none).
            keys_[static_cast<size_t>(note)] = false;
            int started = note;
            lastKey_.compare_exchange_strong(started, -1, std::memory_order_relaxed);
            continue;
        }
        const float* frames = sample.samples + 2 * static_cast<int64_t>(s);
        for (int j = 0; j < n; ++j) {
            const float gain = static_cast<float>(fade - s - j) / static_cast<float>(fade);
            left[j] += gain * frames[2 * j];
            right[j] += gain * frames[2 * j + 1];
        }
        s += n;
    }
}

}  // namespace audio
