#include "audio/nodes/piano_node.h"

#include <glog/logging.h>

#include <cstdlib>

#include "audio/nodes/piano_sample_table.h"
#include "media/codec/ffmpeg_audio_decoder.h"

namespace audio {

PianoNode::PianoNode(int sampleRate) { setSampleRate(sampleRate); }

bool PianoNode::LoadPitch(const std::vector<char>& bytes, int note) {
    if (note < kFirstKey || note > kLastKey) {
        LOG(INFO) << "audio::PianoNode::LoadPitch" << ", index " << note;
        return false;
    }
    media::FFmpegAudioDecoder decoder;
    const media::AudioFormat format{2, getNodeSampleRate(), 3};
    if (bytes.empty() ||
        !decoder.openBuffer(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &format)) {
        LOG(ERROR) << "audio::PianoNode::LoadPitch" << ", index " << note << ", decode failed";
        return false;
    }
    float* samples = nullptr;
    const int64_t count = decoder.decode(samples, kSampleSeconds);
    decoder.close();
    if (samples == nullptr || count <= 0) {
        std::free(samples);
        return false;
    }
    PianoSampleTable::Instance().Store(note, std::vector<float>(samples, samples + count));
    std::free(samples);
    return true;
}

void PianoNode::noteOn(int note) {
    if (note >= 0 && note < 128) {
        held_[static_cast<size_t>(note)].store(true, std::memory_order_relaxed);
    }
}

void PianoNode::noteOff(int note) {
    if (note >= 0 && note < 128) {
        held_[static_cast<size_t>(note)].store(false, std::memory_order_relaxed);
    }
}

void PianoNode::allNotesOff() {
    for (auto& held : held_) {
        held.store(false, std::memory_order_relaxed);
    }
}

bool PianoNode::isNoteOn(int note) const {
    return note >= 0 && note < 128 && held_[static_cast<size_t>(note)].load(std::memory_order_relaxed);
}

int PianoNode::playKey(int key) {
    if (key < kFirstKey || key > kLastKey || lastKey_.exchange(key, std::memory_order_relaxed) == key) {
        return 0;
    }
    return 1;
}

void PianoNode::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) {
    if (SkipDryRun(buffer)) {
        return;
    }
    // Silent until the piano's voices are built.
    buffer.clear();
}

}  // namespace audio
