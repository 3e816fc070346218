/*
 * Keeps a track's singing patterns and mixes them, or the note voices, into the graph's buffer.
 * Control threads edit a staged pattern list and a mute list under one mutex, then publish both as
 * an immutable snapshot that the audio thread acquires without taking that mutex. Pattern objects
 * are shared between the staged list and the snapshots, so changes inside a pattern need no new
 * snapshot. Notes take a separate path: they are pushed to the voices and applied at the start of
 * a block.
 */
#include "audio/nodes/ai_singer_node.h"

#include <glog/logging.h>

#include <algorithm>
#include <cmath>

#include "audio/nodes/internal/note_voices.h"
#include "audio/nodes/sample_time.h"

namespace audio {
namespace {

constexpr int kFirstSampledNote = 24;
constexpr int kLastSampledNote = 95;

}  // namespace

AISingerNode::AISingerNode()
    : voices_(std::make_unique<NoteVoices>(kFirstSampledNote, kLastSampledNote, 44100.0)) {
    // No other thread can hold the node yet, so the mutex is not needed here.
    publishLocked();
}

// Defined here because the header only forward-declares NoteVoices, and unique_ptr needs the
// complete type to delete it.
AISingerNode::~AISingerNode() = default;

void AISingerNode::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) {
    ProcessorBase::prepareToPlay(sampleRate, maximumExpectedSamplesPerBlock);
    voices_->Prepare(sampleRate, maximumExpectedSamplesPerBlock);
}

//==============================================================================
// Patterns (control threads)

void AISingerNode::publishLocked() {
    // The caller holds mutex_, except in the constructor. Both vectors are copied, so later edits
    // to the staged lists cannot disturb a snapshot being read; the copied shared_ptrs also keep a
    // removed pattern alive while a snapshot still lists it.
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
    // Drops the mute entry too, so muted_ does not keep ids of removed patterns.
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
    // Nothing is published: the snapshot points to this same pattern object.
    pattern->setRange(realStart, realEnd, playStart, playEnd);
    return true;
}

// The id is not checked against the patterns. A call that changes nothing returns before
// publishing, which saves a needless snapshot.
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
    // find releases mutex_ before the pattern is used; the shared_ptr keeps the pattern valid even
    // if another thread removes it meanwhile.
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
    // Works on a copy of the list so that mutex_ is not held while the patterns do their own work.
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
    // Only NaN differs from itself. std::clamp would let it through, and it would then spoil each
    // sample it multiplies.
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
    // Runs before the patterns' own clean-up and outside mutex_.
    state_.Collect();
    for (const auto& p : patterns) {
        p->releaseRetired();
    }
}

void AISingerNode::resetSampleRate(int rate) {
    // Must use the node's old rate, which is still in place here, to convert the position.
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
        voices_->Push(NoteVoices::Action::on, note);
    }
}

void AISingerNode::noteOff(int note) {
    if (note >= 0 && note < kVoices) {
        voices_->Push(NoteVoices::Action::off, note);
    }
}

void AISingerNode::allNotesOff() { voices_->Push(NoteVoices::Action::allOff, 0); }

//==============================================================================
// Audio thread

void AISingerNode::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) {
    if (SkipDryRun(buffer)) {
        return;
    }
    // Done in both modes, so notes sent during singing do not pile up in the queue.
    voices_->ApplyEvents([](int) {});
    // This branch returns without moving the position, whereas singing advances it.
    if (getPianoMode() == 1) {
        buffer.clear();
        voices_->Render(buffer);
        return;
    }
    // Acquired before the playing check, so stopped blocks pick up new snapshots too.
    const State* state = state_.Acquire();
    buffer.clear();
    if (!isPlaying()) {
        return;
    }
    renderSinging(buffer, state);
}

void AISingerNode::renderSinging(juce::AudioBuffer<float>& buffer, const State* state) {
    const int total = buffer.getNumSamples();
    // The patterns are mono: they are summed into channel 0 in place, which the other channel
    // copies at the end.
    float* mono = buffer.getWritePointer(0);
    for (int offset = 0; offset < total;) {
        const int n = std::min(total - offset, AISingerPattern::kMaxBlock);
        // Read again for each chunk, so advancePosition must run before the next pass or the same
        // stretch would be mixed twice.
        const int p = getPosition();
        if (state != nullptr) {
            for (const auto& pattern : state->patterns) {
                if (std::find(state->muted.begin(), state->muted.end(), pattern->id()) != state->muted.end()) {
                    continue;
                }
                // Widened to 64 bits so that a position near the int limit cannot overflow.
                const int64_t blockEnd = static_cast<int64_t>(p) + n;
                // Overlap test. With p = 1000 and n = 256 the block ends at 1256: a pattern
                // starting at 1200 and ending later gives 1256 < 1200, false, and is mixed; one
                // starting at 1300 gives 1256 < 1300 and is skipped.
                if (std::min<int64_t>(pattern->getPlayEnd(), blockEnd) < std::max(pattern->getPlayStart(), p)) {
                    continue;
                }
                pattern->mixInto(mono + offset, p, n);
            }
        }
        advancePosition(p, n);
        offset += n;
    }
    // Read once per buffer, so one gain holds for the whole of it; 0 and 1 avoid the
    // multiplication.
    const float gain = getSourceVolume();
    if (gain == 0.0f) {
        juce::FloatVectorOperations::clear(mono, total);
    } else if (gain != 1.0f) {
        juce::FloatVectorOperations::multiply(mono, gain, total);
    }
    // Comes after the gain, so the copy already carries it.
    if (buffer.getNumChannels() > 1) {
        buffer.copyFrom(1, 0, buffer, 0, 0, total);
    }
}

}  // namespace audio
