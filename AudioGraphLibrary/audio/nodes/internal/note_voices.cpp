/*
 * Mixes 128 note voices into a block, each a recorded sample or an oscillator tone shaped by the
 * voice's own envelope. Control threads hand events over through Push; on the audio thread
 * ApplyEvents drains them, then the offs that found no room, and Render mixes the voices still
 * active. A note-off only starts the release, so a voice is skipped once its envelope has run out.
 * Prepare changes the voices without a lock and must not overlap the audio thread's calls.
 */
#include "audio/nodes/internal/note_voices.h"

#include <glog/logging.h>

#include <algorithm>
#include <cmath>

#include "audio/nodes/piano_sample_table.h"

namespace audio {
namespace {
constexpr int kDefaultBlock = 512;
}  // namespace

NoteVoices::NoteVoices(int firstSampled, int lastSampled, double sampleRate)
    : firstSampled_(firstSampled), lastSampled_(lastSampled), voices_(std::make_unique<Voice[]>(kVoices)) {
    // Slow envelopes until the graph prepares the node.
    const juce::ADSR::Parameters envelope{0.1f, 0.1f, 1.0f, 0.1f};
    for (int n = 0; n < kVoices; ++n) {
        Voice& v = voices_[static_cast<size_t>(n)];
        // A sine with a step at its zero crossings: the positive half runs from 0.25 to 0.5 and
        // the other from -0.25 to -0.5, so a voice peaks at half of full scale.
        v.oscillator.initialise([](float x) {
            const float s = std::sin(x);
            return s > 0.0f ? 0.25f * (s + 1.0f) : 0.25f * (s - 1.0f);
        });
        // Equal temperament around note 69 at 440 Hz: note 81 gives 880 Hz and note 57 gives 220
        // Hz.
        v.oscillator.setFrequency(440.0f * std::pow(2.0f, static_cast<float>(n - 69) / 12.0f));
        v.envelope.setSampleRate(sampleRate);
        v.envelope.setParameters(envelope);
    }
    scratch_.setSize(2, kDefaultBlock);
    const juce::dsp::ProcessSpec spec{sampleRate, static_cast<juce::uint32>(kDefaultBlock), 2};
    for (int n = 0; n < kVoices; ++n) {
        voices_[static_cast<size_t>(n)].oscillator.prepare(spec);
    }
}

NoteVoices::~NoteVoices() = default;

void NoteVoices::Prepare(double sampleRate, int blockSize) {
    const int block = blockSize > 0 ? blockSize : kDefaultBlock;
    scratch_.setSize(2, block);
    const juce::dsp::ProcessSpec spec{sampleRate, static_cast<juce::uint32>(block), 2};
    const juce::ADSR::Parameters envelope{0.01f, 0.02f, 1.0f, 0.03f};
    for (int n = 0; n < kVoices; ++n) {
        Voice& v = voices_[static_cast<size_t>(n)];
        v.oscillator.prepare(spec);
        v.envelope.setSampleRate(sampleRate);
        v.envelope.setParameters(envelope);
    }
}

void NoteVoices::Push(Action action, int note) {
    // The FIFO supports a single writer, so the lock makes several control threads act as one. The
    // audio thread does not take it.
    std::lock_guard<std::mutex> lock(writers_);
    const auto scope = fifo_.write(1);
    if (scope.blockSize1 + scope.blockSize2 == 0) {
        if (action == Action::off) {
            // One bit per note, 64 to a word: note 70 sets bit 6 of word 1. A repeated off for the
            // same note sets the same bit again and needs no further room.
            overflowOffs_[static_cast<size_t>(note / 64)].fetch_or(uint64_t{1} << (note % 64),
                                                                   std::memory_order_release);
            return;
        }
        if (action == Action::allOff) {
            overflowAllOff_.store(true, std::memory_order_release);
            return;
        }
        LOG(WARNING) << "Note queue full, note " << note << " dropped";
        return;
    }
    // The slot is filled before scope is destroyed; its destructor is what makes the event visible
    // to the reader.
    events_[static_cast<size_t>(scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)] = {action, note};
}

void NoteVoices::ApplyOverflowedOffs() {
    // Exchanging with false takes the request and clears it in one step, so an all-off stored
    // meanwhile is kept for the next block rather than lost.
    if (overflowAllOff_.exchange(false, std::memory_order_acquire)) {
        Apply({Action::allOff, 0});
    }
    for (size_t word = 0; word < overflowOffs_.size(); ++word) {
        uint64_t bits = overflowOffs_[word].exchange(0, std::memory_order_acquire);
        while (bits != 0) {
            // Takes the lowest set bit and then clears it: bits 0b101000 yields 3, then 5. The
            // loop condition matters because the builtin is undefined for 0.
            const int bit = __builtin_ctzll(bits);
            bits &= bits - 1;
            Apply({Action::off, static_cast<int>(word * 64) + bit});
        }
    }
}

void NoteVoices::Apply(const Event& e) {
    switch (e.action) {
        case Action::on: {
            Voice& v = voices_[static_cast<size_t>(e.note)];
            v.envelope.noteOn();
            v.position = 0;
            break;
        }
        case Action::off:
            voices_[static_cast<size_t>(e.note)].envelope.noteOff();
            break;
        case Action::allOff:
            for (int n = 0; n < kVoices; ++n) {
                voices_[static_cast<size_t>(n)].envelope.noteOff();
            }
            break;
        // ApplyEvents handles key events itself, so there is nothing to do for them here.
        case Action::key:
            break;
    }
}

void NoteVoices::Render(juce::AudioBuffer<float>& buffer) {
    const PianoSampleTable::ReadScope reading;
    const int total = buffer.getNumSamples();
    const int chunk = scratch_.getNumSamples();
    const int channels = std::min(buffer.getNumChannels(), 2);
    for (int offset = 0; offset < total;) {
        // Blocks longer than the scratch buffer are played in pieces: 1200 samples with a
        // 512-sample scratch go as 512, 512 and 176.
        const int n = std::min(total - offset, chunk);
        for (int note = 0; note < kVoices; ++note) {
            Voice& v = voices_[static_cast<size_t>(note)];
            if (!v.envelope.isActive()) {
                continue;
            }
            if (note >= firstSampled_ && note <= lastSampled_) {
                RenderSampled(v, note, buffer, offset, n);
                continue;
            }
            // The oscillator adds its tone to what the block already holds, so without this clear
            // the previous voice would be mixed in again.
            scratch_.clear(0, n);
            juce::dsp::AudioBlock<float> block =
                juce::dsp::AudioBlock<float>(scratch_).getSubBlock(0, static_cast<size_t>(n));
            v.oscillator.process(juce::dsp::ProcessContextReplacing<float>(block));
            v.envelope.applyEnvelopeToBuffer(scratch_, 0, n);
            for (int ch = 0; ch < channels; ++ch) {
                buffer.addFrom(ch, offset, scratch_, ch, 0, n);
            }
        }
        offset += n;
    }
}

void NoteVoices::RenderSampled(Voice& voice, int note, juce::AudioBuffer<float>& buffer, int offset, int n) {
    const PianoSampleTable::Note sample = PianoSampleTable::Instance().Get(note);
    // Silent, with position and envelope held, once less than a block of the note remains, and
    // until its decode has got far enough.
    if (sample.samples == nullptr || !sample.Readable(voice.position, n)) {
        return;
    }
    // Frames are interleaved stereo pairs, so position 100 starts at value 200.
    const int16_t* frames = sample.samples + 2 * static_cast<int64_t>(voice.position);
    float* left = buffer.getWritePointer(0, offset);
    float* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer(1, offset) : nullptr;
    constexpr float kScale = PianoSampleTable::kScale;
    for (int j = 0; j < n; ++j) {
        // The envelope advances once per frame, not per channel, so both sides get the same gain.
        // A one-channel buffer receives the left samples only.
        const float e = voice.envelope.getNextSample();
        left[j] += static_cast<float>(frames[2 * j]) * kScale * e;
        if (right != nullptr) {
            right[j] += static_cast<float>(frames[2 * j + 1]) * kScale * e;
        }
    }
    voice.position += n;
}

}  // namespace audio
