/*
 * Plays the clips of an audio track from a published snapshot. Control calls edit staged_ and
 * muted_ under mutex_, then sortAndPublishLocked copies both into a new State, which processBlock
 * acquires without waiting. The snapshot copies the lists but shares the clip objects, so a change
 * made on a clip itself does not go through the exchange. Calls that may take long on a clip run
 * outside the mutex, on a shared pointer that keeps the clip alive.
 */
#include "audio/nodes/raw_audio_node.h"

#include <glog/logging.h>

#include <algorithm>

#include "audio/nodes/sample_time.h"

namespace audio {

// Publishes an empty state, so the first block normally has one to adopt. No lock is needed while
// the node is being constructed.
RawAudioNode::RawAudioNode() { sortAndPublishLocked(); }

RawAudioNode::~RawAudioNode() = default;

void RawAudioNode::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) {
    ProcessorBase::prepareToPlay(sampleRate, maximumExpectedSamplesPerBlock);
    LOG(INFO) << "audio::RawAudioNode::prepareToPlay" << ", sample rate " << sampleRate;
}

// Callers hold mutex_, which keeps the lists steady while they are copied and publishes in the
// order of the edits. The sort order decides what is heard: processBlock copies clips in turn, and
// a later copy overwrites an earlier one.
void RawAudioNode::sortAndPublishLocked() {
    // Stable, so clips starting together keep the order they were added in.
    std::stable_sort(staged_.begin(), staged_.end(),
                     [](const auto& a, const auto& b) { return a->getPlayStart() < b->getPlayStart(); });
    state_.Publish(std::make_unique<const State>(State{staged_, muted_}));
}

std::shared_ptr<RawAudioPattern> RawAudioNode::findLocked(int64_t patternId) const {
    for (const auto& p : staged_) {
        if (p->id() == patternId) {
            return p;
        }
    }
    return nullptr;
}

std::shared_ptr<RawAudioPattern> RawAudioNode::find(int64_t patternId) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return findLocked(patternId);
}

std::shared_ptr<RawAudioPattern> RawAudioNode::addPattern(double realStart, double realEnd, double playStart,
                                                          double playEnd, const std::string& path) {
    // The clip is built before the lock is taken, so decoding a long file does not hold up other
    // pattern calls.
    auto pattern = std::make_shared<RawAudioPattern>(realStart, realEnd, playStart, playEnd, path,
                                                     getNodeSampleRate());
    std::lock_guard<std::mutex> lock(mutex_);
    staged_.push_back(pattern);
    sortAndPublishLocked();
    return pattern;
}

bool RawAudioNode::removePattern(int64_t patternId) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto gone = std::remove_if(staged_.begin(), staged_.end(), [&](const auto& p) { return p->id() == patternId; });
    if (gone == staged_.end()) {
        return false;
    }
    staged_.erase(gone, staged_.end());
    // The mute entry goes with the clip, so muted_ does not gather ids of removed clips.
    muted_.erase(std::remove(muted_.begin(), muted_.end(), patternId), muted_.end());
    sortAndPublishLocked();
    return true;
}

bool RawAudioNode::setPatternRange(int64_t patternId, double realStart, double realEnd, double playStart,
                                   double playEnd, bool apply) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto pattern = findLocked(patternId);
    if (pattern == nullptr) {
        LOG(INFO) << "Pattern " << patternId << " not found";
        return false;
    }
    pattern->setRange(realStart, realEnd, playStart, playEnd, apply);
    // A moved clip changes which one wins an overlap: the list stays ordered by play start.
    sortAndPublishLocked();
    return true;
}

void RawAudioNode::mutePattern(int64_t patternId, bool mute) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto at = std::find(muted_.begin(), muted_.end(), patternId);
    if (mute && at == muted_.end()) {
        muted_.push_back(patternId);
    } else if (!mute && at != muted_.end()) {
        muted_.erase(at);
    } else {
        // Nothing changed, for instance on muting a clip twice, so no new state is published. This
        // also keeps each id in the list at most once.
        return;
    }
    sortAndPublishLocked();
}

void RawAudioNode::SetPitch(int64_t patternId, float semitones) {
    // find returns a shared pointer and releases the lock, so the clip survives a removal made
    // during the pitch change.
    const auto pattern = find(patternId);
    if (pattern == nullptr) {
        LOG(INFO) << "Not found pattern!";
        return;
    }
    pattern->SetPitch(semitones);
}

std::vector<std::vector<float>> RawAudioNode::getWaveform(int64_t patternId, double& duration,
                                                          int& sampleRate) const {
    const auto pattern = find(patternId);
    return pattern != nullptr ? pattern->getWaveform(duration, sampleRate) : std::vector<std::vector<float>>{};
}

double RawAudioNode::getRealDuration(int64_t patternId) const {
    const auto pattern = find(patternId);
    if (pattern == nullptr) {
        LOG(INFO) << "Pattern " << patternId << " not found";
        return 0.0;
    }
    return pattern->getRealDuration();
}

void RawAudioNode::resetSampleRate(int rate) {
    // Must come before setSampleRate below, because the rescaling needs the old rate from
    // getNodeSampleRate.
    setPosition(RescalePosition(getPosition(), getNodeSampleRate(), rate));
    std::vector<std::shared_ptr<RawAudioPattern>> patterns;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Works on a copy of the list, so the mutex is free while the clips are decoded again.
        patterns = staged_;
    }
    for (const auto& p : patterns) {
        p->setSampleRate(rate);
    }
    setSampleRate(rate);
}

void RawAudioNode::releaseRetired() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Drops the old snapshot first, and with it the references that may be the last ones to
    // removed clips.
    state_.Collect();
    for (const auto& p : staged_) {
        p->releaseRetired();
    }
}

size_t RawAudioNode::patternCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return staged_.size();
}

void RawAudioNode::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) {
    if (SkipDryRun(buffer)) {
        return;
    }
    // Acquired even while stopped, so a stopped node still adopts new states and Collect can free
    // the old ones.
    const State* state = state_.Acquire();
    buffer.clear();
    if (!isPlaying() || state == nullptr) {
        return;
    }
    const int p = getPosition();
    const int n = buffer.getNumSamples();
    // Widened to 64 bits so that the end of the block cannot overflow near the top of the int
    // range.
    const int64_t blockStart = p;
    const int64_t blockEnd = blockStart + n;
    const int outChannels = std::min(buffer.getNumChannels(), 2);
    for (const auto& pattern : state->patterns) {
        if (std::find(state->muted.begin(), state->muted.end(), pattern->id()) != state->muted.end()) {
            continue;
        }
        const int64_t playStart = pattern->getPlayStart();
        const int64_t playEnd = pattern->getPlayEnd();
        // Rejects clips clear of the block before their buffer is acquired. A clip that only
        // touches the block's edge passes here and is dropped by the empty-range test below.
        if (std::min(playEnd, blockEnd) < std::max(playStart, blockStart)) {
            continue;
        }
        const auto& source = pattern->acquireBuffer();
        const int64_t realStart = pattern->getRealStart();
        // The copied span is where play range, block and decoded samples all meet. For a block at
        // 1000 of 512 samples and a long clip with real start 1100 and play start 1200, from is
        // 1200 and to is 1512: offset 200, count 312, source index 100.
        const int64_t from = std::max({playStart, blockStart, realStart});
        const int64_t to = std::min({playEnd, blockEnd, realStart + source.getNumSamples()});
        if (to <= from) {
            continue;
        }
        const int offset = static_cast<int>(from - blockStart);
        const int count = static_cast<int>(to - from);
        const int index = static_cast<int>(from - realStart);
        for (int c = 0; c < outChannels; ++c) {
            // A silent clip still has to overwrite: it wins the overlap, so what an earlier clip
            // wrote here is cleared.
            if (source.hasBeenCleared()) {
                buffer.clear(c, offset, count);
            } else {
                // A mono source has only channel 0, so the min sends it to both outputs.
                buffer.copyFrom(c, offset, source, std::min(c, source.getNumChannels() - 1), index, count);
            }
        }
    }
    // Passes the position read at the start, so a seek made while the block was rendered is kept.
    advancePosition(p, n);
}

}  // namespace audio
