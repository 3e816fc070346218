#include "audio/nodes/ai_singer_node.h"

#include <glog/logging.h>

#include <algorithm>
#include <cmath>

#include "audio/nodes/piano_sample_table.h"
#include "audio/nodes/sample_time.h"

namespace audio {
namespace {

constexpr int kFirstSampledNote = 24;
constexpr int kLastSampledNote = 95;
constexpr int kDefaultBlock = 512;

}  // namespace

struct AISingerNode::Voice {
    juce::dsp::Oscillator<float> oscillator;
    juce::ADSR envelope;
    int position = 0;  // frames into the sampled note
};

AISingerNode::AISingerNode() : voices_(std::make_unique<Voice[]>(kVoices)) {
    juce::ADSR::Parameters envelope{0.1f, 0.1f, 1.0f, 0.1f};
    for (int n = 0; n < kVoices; ++n) {
        Voice& v = voices_[static_cast<size_t>(n)];
        v.oscillator.initialise([](float x) {
            const float s = std::sin(x);
            return s > 0.0f ? 0.25f * (s + 1.0f) : 0.25f * (s - 1.0f);
        });
        v.oscillator.setFrequency(440.0f * std::pow(2.0f, static_cast<float>(n - 69) / 12.0f));
        v.envelope.setSampleRate(44100.0);
        v.envelope.setParameters(envelope);
    }
    // Ready for blocks before the graph prepares the node.
    prepareVoices(44100.0, kDefaultBlock);
    publishLocked();
}

AISingerNode::~AISingerNode() = default;

void AISingerNode::prepareVoices(double sampleRate, int blockSize) {
    const int block = blockSize > 0 ? blockSize : kDefaultBlock;
    scratch_.setSize(2, block);
    const juce::dsp::ProcessSpec spec{sampleRate, static_cast<juce::uint32>(block), 2};
    for (int n = 0; n < kVoices; ++n) {
        voices_[static_cast<size_t>(n)].oscillator.prepare(spec);
    }
}

void AISingerNode::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) {
    ProcessorBase::prepareToPlay(sampleRate, maximumExpectedSamplesPerBlock);
    prepareVoices(sampleRate, maximumExpectedSamplesPerBlock);
    const juce::ADSR::Parameters envelope{0.01f, 0.02f, 1.0f, 0.03f};
    for (int n = 0; n < kVoices; ++n) {
        Voice& v = voices_[static_cast<size_t>(n)];
        v.envelope.setSampleRate(sampleRate);
        v.envelope.setParameters(envelope);
    }
}

//==============================================================================
// Patterns (control threads)

void AISingerNode::publishLocked() {
    state_.Publish(std::make_unique<const State>(State{staged_, muted_}));
}

std::shared_ptr<AISingerPattern> AISingerNode::findLocked(int64_t patternId) const {
    for (const auto& p : staged_) {
        if (p->id() == patternId) {
            return p;
        }
    }
    return nullptr;
}

std::shared_ptr<AISingerPattern> AISingerNode::find(int64_t patternId) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return findLocked(patternId);
}

std::shared_ptr<AISingerPattern> AISingerNode::addPattern(double realStart, double realEnd, double playStart,
                                                          double playEnd) {
    auto pattern = std::make_shared<AISingerPattern>(realStart, realEnd, playStart, playEnd, getNodeSampleRate());
    std::lock_guard<std::mutex> lock(mutex_);
    staged_.push_back(pattern);
    std::sort(staged_.begin(), staged_.end(),
              [](const auto& a, const auto& b) { return a->getPlayStart() < b->getPlayStart(); });
    publishLocked();
    return pattern;
}

bool AISingerNode::removePattern(int64_t patternId) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto gone = std::remove_if(staged_.begin(), staged_.end(), [&](const auto& p) { return p->id() == patternId; });
    if (gone == staged_.end()) {
        LOG(INFO) << "Cannot find pattern " << patternId;
        return false;
    }
    staged_.erase(gone, staged_.end());
    LOG(INFO) << "patternID " << patternId << ", index " << staged_.size();
    muted_.erase(std::remove(muted_.begin(), muted_.end(), patternId), muted_.end());
    publishLocked();
    return true;
}

bool AISingerNode::setPatternRange(int64_t patternId, double realStart, double realEnd, double playStart,
                                   double playEnd) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto pattern = findLocked(patternId);
    if (pattern == nullptr) {
        LOG(ERROR) << "Pattern not found " << patternId;
        return false;
    }
    pattern->setRange(realStart, realEnd, playStart, playEnd);
    return true;
}

void AISingerNode::mutePattern(int64_t patternId, bool mute) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto at = std::find(muted_.begin(), muted_.end(), patternId);
    if (mute && at == muted_.end()) {
        muted_.push_back(patternId);
    } else if (!mute && at != muted_.end()) {
        muted_.erase(at);
    } else {
        return;
    }
    publishLocked();
}

int64_t AISingerNode::addFragment(int64_t patternId, std::shared_ptr<const Fragment> fragment) {
    const auto pattern = find(patternId);
    if (pattern == nullptr) {
        LOG(ERROR) << "Pattern not found " << patternId;
        return -1;
    }
    return pattern->addFragment(std::move(fragment));
}

bool AISingerNode::removeFragment(int64_t patternId, int64_t fragmentId) {
    const auto pattern = find(patternId);
    if (pattern == nullptr) {
        LOG(ERROR) << "Pattern not found " << patternId;
        return false;
    }
    return pattern->removeFragment(fragmentId);
}

void AISingerNode::clearFragments(int64_t patternId) {
    if (patternId >= 0) {
        return;
    }
    std::vector<std::shared_ptr<AISingerPattern>> patterns;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        patterns = staged_;
    }
    for (const auto& p : patterns) {
        p->clearFragments();
    }
}

void AISingerNode::SetVolumeCurve(int64_t patternId, int index, const std::vector<float>& values) {
    const auto pattern = find(patternId);
    if (pattern == nullptr) {
        LOG(INFO) << "Pattern not found " << patternId;
        return;
    }
    pattern->SetVolumeCurve(index, values);
}

void AISingerNode::setSourceVolume(float volume) {
    LOG(INFO) << "audio::AISingerNode::setSourceVolume" << ", volume " << volume;
    if (volume != volume) {
        return;
    }
    sourceVolume_.store(std::clamp(volume, 0.0f, 2.0f), std::memory_order_relaxed);
}

void AISingerNode::setPianoMode(int mode) { playMode_.store(mode, std::memory_order_relaxed); }

void AISingerNode::releaseRetired() {
    std::vector<std::shared_ptr<AISingerPattern>> patterns;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        patterns = staged_;
    }
    state_.Collect();
    for (const auto& p : patterns) {
        p->releaseRetired();
    }
}

void AISingerNode::resetSampleRate(int rate) {
    setPosition(RescalePosition(getPosition(), getNodeSampleRate(), rate));
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& p : staged_) {
        p->setSampleRate(rate);
    }
}

//==============================================================================
// Notes

void AISingerNode::noteOn(int note) {
    if (note >= 0 && note < kVoices) {
        pushNote(NoteAction::on, note);
    }
}

void AISingerNode::noteOff(int note) {
    if (note >= 0 && note < kVoices) {
        pushNote(NoteAction::off, note);
    }
}

void AISingerNode::allNotesOff() { pushNote(NoteAction::allOff, 0); }

void AISingerNode::pushNote(NoteAction action, int note) {
    std::lock_guard<std::mutex> lock(noteWriters_);
    const auto scope = noteFifo_.write(1);
    if (scope.blockSize1 + scope.blockSize2 == 0) {
        LOG(WARNING) << "Note queue full, note " << note << " dropped";
        return;
    }
    noteEvents_[static_cast<size_t>(scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)] = {action, note};
}

void AISingerNode::applyNoteEvents() {
    const auto scope = noteFifo_.read(noteFifo_.getNumReady());
    scope.forEach([this](int index) {
        const NoteEvent& e = noteEvents_[static_cast<size_t>(index)];
        switch (e.action) {
            case NoteAction::on: {
                Voice& v = voices_[static_cast<size_t>(e.note)];
                v.envelope.noteOn();
                v.position = 0;
                break;
            }
            case NoteAction::off:
                voices_[static_cast<size_t>(e.note)].envelope.noteOff();
                break;
            case NoteAction::allOff:
                for (int n = 0; n < kVoices; ++n) {
                    voices_[static_cast<size_t>(n)].envelope.noteOff();
                }
                break;
        }
    });
}

//==============================================================================
// Audio thread

void AISingerNode::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) {
    if (SkipDryRun(buffer)) {
        return;
    }
    applyNoteEvents();
    if (getPianoMode() == 1) {
        buffer.clear();
        renderVoices(buffer);
        return;
    }
    const State* state = state_.Acquire();
    buffer.clear();
    if (!isPlaying()) {
        return;
    }
    renderSinging(buffer, state);
}

void AISingerNode::renderSinging(juce::AudioBuffer<float>& buffer, const State* state) {
    const int total = buffer.getNumSamples();
    const int channels = std::min(buffer.getNumChannels(), 2);
    for (int offset = 0; offset < total;) {
        const int n = std::min(total - offset, AISingerPattern::kMaxBlock);
        const int p = getPosition();
        if (state != nullptr) {
            for (const auto& pattern : state->patterns) {
                if (std::find(state->muted.begin(), state->muted.end(), pattern->id()) != state->muted.end()) {
                    continue;
                }
                const int64_t blockEnd = static_cast<int64_t>(p) + n;
                if (std::min<int64_t>(pattern->getPlayEnd(), blockEnd) < std::max(pattern->getPlayStart(), p)) {
                    continue;
                }
                const juce::AudioBuffer<float>& block = pattern->process(p, n);
                for (int ch = 0; ch < channels; ++ch) {
                    buffer.addFrom(ch, offset, block, ch, 0, n);
                }
            }
        }
        advancePosition(p, n);
        offset += n;
    }
    buffer.applyGain(getSourceVolume());
}

void AISingerNode::renderVoices(juce::AudioBuffer<float>& buffer) {
    const int total = buffer.getNumSamples();
    const int chunk = scratch_.getNumSamples();
    for (int offset = 0; offset < total;) {
        const int n = std::min(total - offset, chunk);
        for (int note = 0; note < kVoices; ++note) {
            Voice& v = voices_[static_cast<size_t>(note)];
            if (!v.envelope.isActive()) {
                continue;
            }
            if (note >= kFirstSampledNote && note <= kLastSampledNote) {
                renderSampledVoice(v, note, buffer, offset, n);
                continue;
            }
            scratch_.clear(0, n);
            juce::dsp::AudioBlock<float> block = juce::dsp::AudioBlock<float>(scratch_).getSubBlock(0, static_cast<size_t>(n));
            v.oscillator.process(juce::dsp::ProcessContextReplacing<float>(block));
            v.envelope.applyEnvelopeToBuffer(scratch_, 0, n);
            for (int ch = 0; ch < std::min(buffer.getNumChannels(), 2); ++ch) {
                buffer.addFrom(ch, offset, scratch_, ch, 0, n);
            }
        }
        offset += n;
    }
}

void AISingerNode::renderSampledVoice(Voice& voice, int note, juce::AudioBuffer<float>& buffer, int offset, int n) {
    const PianoSampleTable::Note sample = PianoSampleTable::Instance().Get(note);
    // Silent, with position and envelope held, once less than a block of the note remains.
    if (sample.samples == nullptr || sample.length < 2 * (static_cast<int64_t>(voice.position) + n)) {
        return;
    }
    const float* frames = sample.samples + 2 * static_cast<int64_t>(voice.position);
    float* left = buffer.getWritePointer(0, offset);
    float* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer(1, offset) : nullptr;
    for (int j = 0; j < n; ++j) {
        const float e = voice.envelope.getNextSample();
        left[j] += frames[2 * j] * e;
        if (right != nullptr) {
            right[j] += frames[2 * j + 1] * e;
        }
    }
    voice.position += n;
}

}  // namespace audio
