/*
 * Turns encoded piano samples into blocks in the shared sample table and plays them as voices and
 * key previews. A source is kept as bytes until a key, a note-on or warming queues it; a worker
 * then decodes it without holding a lock and publishes it only if source and rate are still
 * current. decodeMutex_ guards sources, rates and generations, queueMutex_ the queues and worker
 * state, and the two are never held together. Control threads reach the audio thread through the
 * events pushed to the voices, which processBlock applies before rendering.
 */
#include "audio/nodes/piano_node.h"

#include <glog/logging.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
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
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        // Set under the mutex, so a worker cannot test its wait condition and then sleep through
        // the notification. A decode already running is finished before its worker sees the flag
        // and can be joined.
        stopping_ = true;
        urgent_.clear();
        warm_.clear();
    }
    queueChanged_.notify_all();
    for (std::thread& worker : workers_) {
        if (worker.joinable()) {
            worker.join();
        }
    }
}

void PianoNode::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) {
    voices_->Prepare(sampleRate, maximumExpectedSamplesPerBlock);
}

//==============================================================================
// Samples (control threads)

bool PianoNode::Decode(const std::vector<char>& bytes, int note, int rate, DecodeBuffers& buffers,
                       const std::function<void(uint64_t)>& progress) {
    media::FFmpegAudioDecoder decoder;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    // Zero channels leaves the source's own count in place, which the branches below choose by.
    const media::AudioFormat own{0, rate, 3};
    const media::AudioFormat stereo{2, rate, 3};
    std::vector<float>& samples = buffers.stereo;
    int64_t count = 0;
    if (bytes.empty() || !decoder.openBuffer(data, bytes.size(), &own)) {
        count = -1;
    } else if (decoder.getChannels() == 1) {
        // A mono source is resampled as one channel and spread over two at the gain of the
        // resampler's own mono-to-stereo mix: the same samples for half the resampling.
        constexpr float kSpread = 0.70710678f;
        // Counts interleaved floats. At 44100 the product falls just short of 202860 in double
        // arithmetic, so this truncates to the odd 202859, and the frame count below has to round
        // up to 101430.
        const auto size = static_cast<uint64_t>(static_cast<double>(rate) * kSampleSeconds * 2);
        uint64_t spread = 0;
        const auto spreadTo = [&](uint64_t upTo) {
            // Stops at the reported progress, the block's end or the end of the mono data,
            // whichever is first. The position persists between calls, so each sample is written
            // once.
            for (upTo = std::min(upTo, std::min(size, 2 * static_cast<uint64_t>(buffers.mono.size()))); spread < upTo;
                 ++spread) {
                // Both sides of a frame read the same mono value: samples 6 and 7 both come from
                // mono[3].
                samples[spread] = kSpread * buffers.mono[spread / 2];
            }
        };
        // As many frames as the stereo block starts, the half frame a truncated block may end in too.
        const double seconds = (static_cast<double>((size + 1) / 2) + 0.5) / rate;
        count = decoder.decode(buffers.mono, seconds, [&](uint64_t filled) {
            if (filled == 0) {
                // Zeroing the whole block removes the previous note from a reused buffer and
                // leaves silence after a short source. It comes before the progress call, whose
                // receiver reads the block's size.
                samples.assign(size, 0.0f);
            }
            spreadTo(2 * filled);
            if (progress) {
                progress(spread);
            }
        });
        // The decoder's last samples (its flush) come without a progress call.
        spreadTo(size);
        // A source shorter than the block counts as a full one, its tail being the zeros assigned
        // above.
        count = count > 0 ? static_cast<int64_t>(size) : 0;
    } else if (decoder.getChannels() != 2 && !decoder.openBuffer(data, bytes.size(), &stereo)) {
        count = -1;
    } else {
        count = decoder.decode(samples, kSampleSeconds, progress);
    }
    decoder.close();
    if (count < 0) {
        LOG(ERROR) << "audio::PianoNode::LoadPitch" << ", index " << note << ", decode failed";
        return false;
    }
    if (count == 0) {
        LOG(ERROR) << "audio::PianoNode::LoadPitch" << ", index " << note << ", no samples";
        return false;
    }
    return true;
}

bool PianoNode::LoadPitch(const std::vector<char>& bytes, int note) {
    if (note < kFirstKey || note > kLastKey) {
        LOG(INFO) << "audio::PianoNode::LoadPitch" << ", index " << note;
        return false;
    }
    // Held through the decode, so SetPitchSource and resetSampleRate wait and cannot change the
    // source or rate before the block is stored.
    std::lock_guard<std::mutex> lock(decodeMutex_);
    const int rate = getNodeSampleRate();
    DecodeBuffers buffers;
    if (!Decode(bytes, note, rate, buffers)) {
        return false;
    }
    const auto at = static_cast<size_t>(note);
    PianoSampleTable::Instance().Store(note, buffers.stereo);
    encoded_[at] = bytes;
    decodedRate_[at] = rate;
    // Makes a worker still decoding the earlier bytes drop its result.
    ++generation_[at];
    return true;
}

bool PianoNode::SetPitchSource(std::vector<char> bytes, int note) {
    if (note < kFirstKey || note > kLastKey || bytes.empty()) {
        return false;
    }
    const auto at = static_cast<size_t>(note);
    std::lock_guard<std::mutex> lock(decodeMutex_);
    encoded_[at] = std::move(bytes);
    // Zero never equals a valid node rate, so RequestPitch and WarmPitches will treat the note as
    // still to be decoded.
    decodedRate_[at] = 0;
    ++generation_[at];
    // A block from an earlier source keeps playing until the new one is decoded.
    PianoSampleTable::Instance().SetPending(note, PianoSampleTable::Instance().Get(note).samples == nullptr);
    return true;
}

void PianoNode::WarmPitches() {
    std::vector<int> notes;
    {
        std::lock_guard<std::mutex> lock(decodeMutex_);
        for (int note = kFirstKey; note <= kLastKey; ++note) {
            const auto at = static_cast<size_t>(note);
            if (!encoded_[at].empty() && decodedRate_[at] != getNodeSampleRate()) {
                notes.push_back(note);
            }
        }
    }
    enqueueWarm(std::move(notes));
}

void PianoNode::RequestPitch(int note) {
    if (note < kFirstKey || note > kLastKey) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(decodeMutex_);
        const auto at = static_cast<size_t>(note);
        if (encoded_[at].empty() || decodedRate_[at] == getNodeSampleRate()) {
            return;
        }
    }
    enqueue(note, Queue::urgent);
}

void PianoNode::resetSampleRate(int rate) {
    if (rate <= 0 || rate == getNodeSampleRate()) {
        return;
    }
    std::vector<int> notes;
    {
        // A load that starts from here on decodes at the new rate itself.
        std::lock_guard<std::mutex> lock(decodeMutex_);
        setSampleRate(rate);
        for (int note = kFirstKey; note <= kLastKey; ++note) {
            const auto at = static_cast<size_t>(note);
            // Notes never decoded are left out: they are decoded at the new rate when first asked
            // for.
            if (decodedRate_[at] != 0 && !encoded_[at].empty()) {
                ++generation_[at];
                notes.push_back(note);
            }
        }
    }
    LOG(INFO) << "audio::PianoNode::resetSampleRate" << ", rate " << rate;
    enqueueWarm(std::move(notes));
}

void PianoNode::enqueueWarm(std::vector<int> notes) {
    constexpr int kMiddle = 60;
    // The notes arrive in ascending order and the sort is stable, so of two equally distant keys
    // the lower goes first: 60, 59, 61, 58, 62.
    std::stable_sort(notes.begin(), notes.end(),
                     [](int a, int b) { return std::abs(a - kMiddle) < std::abs(b - kMiddle); });
    for (int note : notes) {
        enqueue(note, Queue::warm);
    }
}

void PianoNode::enqueue(int note, Queue queue) {
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        if (!enqueueLocked(note, queue)) {
            return;
        }
    }
    // Wakes all waiters because their conditions differ: a single wake-up for a warm note could go
    // to the worker that takes urgent notes only.
    queueChanged_.notify_all();
}

bool PianoNode::enqueueLocked(int note, Queue queue) {
    const auto at = static_cast<size_t>(note);
    // One being decoded now is not decoded twice: a second decode would hold a worker a pressed
    // key may need. A source or rate that changes meanwhile queues it again when it ends.
    if (stopping_ || inDecode_[at]) {
        return false;
    }
    if (queued_[at]) {
        // Asked for while warming has it queued: it moves ahead.
        const auto waiting = std::find(warm_.begin(), warm_.end(), note);
        // A queued note can only move from warm to urgent; one already urgent is not found in
        // warm_ and stays where it is.
        if (queue == Queue::warm || waiting == warm_.end()) {
            return false;
        }
        warm_.erase(waiting);
    }
    queued_[at] = true;
    (queue == Queue::urgent ? urgent_ : warm_).push_back(note);
    // The caller holds queueMutex_, so the threads are started once, and each new worker waits for
    // that lock before looking at the queues.
    if (!workers_[0].joinable()) {
        for (int i = 0; i < kWorkers; ++i) {
            workers_[static_cast<size_t>(i)] = std::thread([this, i] { work(i == 0); });
        }
    }
    return true;
}

void PianoNode::work(bool urgentOnly) {
    DecodeBuffers scratch;
    std::unique_lock<std::mutex> lock(queueMutex_);
    for (;;) {
        queueChanged_.wait(lock, [&] { return stopping_ || !urgent_.empty() || (!urgentOnly && !warm_.empty()); });
        if (stopping_) {
            return;
        }
        auto& queue = !urgent_.empty() ? urgent_ : warm_;
        const int note = queue.front();
        queue.pop_front();
        const auto at = static_cast<size_t>(note);
        // Both flags change under one lock, so a note is seen as either queued or in decode and
        // cannot be taken by two workers.
        queued_[at] = false;
        inDecode_[at] = true;
        ++decoding_;
        lock.unlock();
        const std::optional<Queue> again = decodeQueued(note, scratch);
        PianoSampleTable::Instance().Collect();
        lock.lock();
        // Has to be cleared before the note is queued again, since enqueueLocked refuses a note in
        // decode. The count drops under this same lock, so waitForDecoding cannot see idle queues
        // between the two.
        inDecode_[at] = false;
        if (again) {
            enqueueLocked(note, *again);
        }
        --decoding_;
        queueChanged_.notify_all();
    }
}

std::optional<PianoNode::Queue> PianoNode::decodeQueued(int note, DecodeBuffers& buffers) {
    const auto at = static_cast<size_t>(note);
    std::vector<char> bytes;
    int rate = 0;
    uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> lock(decodeMutex_);
        rate = getNodeSampleRate();
        if (encoded_[at].empty() || decodedRate_[at] == rate) {
            return std::nullopt;
        }
        // Copied so the long decode runs unlocked while the source may be replaced; the generation
        // taken with it tells afterwards whether that happened.
        bytes = encoded_[at];
        generation = generation_[at];
    }
    // A note without a block yet is published as its decode goes, so a key waiting for it sounds
    // after its first moments are decoded; one replaced at a new rate keeps its old block until
    // the new one is whole.
    auto& table = PianoSampleTable::Instance();
    const bool first = table.Get(note).samples == nullptr;
    PianoSampleTable::Filling filling;
    const std::vector<float>& samples = buffers.stereo;
    const bool decoded = Decode(bytes, note, rate, buffers, [&](uint64_t filled) {
        if (first) {
            // The zero progress call comes once the buffer has its final size, which the table
            // needs to begin the block.
            if (filled == 0) {
                filling = table.Begin(note, static_cast<int64_t>(samples.size()));
            }
            filling.Advance(samples.data(), static_cast<int64_t>(filled));
        }
    });
    if (decoded) {
        filling.Finish(samples.data());
    } else {
        filling.Abandon();
    }
    {
        std::lock_guard<std::mutex> lock(decodeMutex_);
        // The rate is compared as well because resetSampleRate does not move the generation of a
        // note that has no decoded block yet.
        if (generation == generation_[at] && rate == getNodeSampleRate()) {
            if (decoded) {
                // A first block already reached the table through the filling; only a replacement
                // is stored whole here.
                if (!first) {
                    table.Store(note, samples);
                }
                decodedRate_[at] = rate;
            } else {
                // The note stays silent; a key waiting for it ends.
                PianoSampleTable::Instance().SetPending(note, false);
                // Without its bytes the note is no longer queued, so a bad source is not decoded
                // again at every key press.
                encoded_[at].clear();
            }
            return std::nullopt;
        }
        // A new source or rate came meanwhile: decoded for nothing, and still wanted.
        if (encoded_[at].empty() || decodedRate_[at] == getNodeSampleRate()) {
            return std::nullopt;
        }
    }
    // A note still waiting for its first block goes ahead of warming; one with an old block to
    // play can wait.
    return PianoSampleTable::Instance().IsPending(note) ? Queue::urgent : Queue::warm;
}

void PianoNode::waitForDecoding() {
    std::unique_lock<std::mutex> lock(queueMutex_);
    // Running decodes are counted because their notes have already left the queues; stopping_ ends
    // the wait too.
    queueChanged_.wait(lock, [&] { return stopping_ || (urgent_.empty() && warm_.empty() && decoding_ == 0); });
}

//==============================================================================
// Notes (GUI and MIDI threads)

void PianoNode::noteOn(int note) {
    if (note >= 0 && note < 128) {
        // Notes outside 24..96 are ignored by this request but still reach the voices and the held
        // state.
        RequestPitch(note);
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
    // The range is tested first, so a key out of range does not replace the last key. The exchange
    // makes a repeat of the same key return 0 until its preview ends or another key is started.
    if (key < kFirstKey || key > kLastKey || lastKey_.exchange(key, std::memory_order_relaxed) == key) {
        return 0;
    }
    RequestPitch(key);
    voices_->Push(NoteVoices::Action::key, key);
    return 1;
}

//==============================================================================
// Audio thread

void PianoNode::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) {
    if (SkipDryRun(buffer)) {
        return;
    }
    // Runs before the channel check, so queued events are taken even when the buffer is too narrow
    // to render.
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
        if (sample.samples == nullptr && PianoSampleTable::Instance().IsPending(note)) {
            continue;  // decoding: it starts from its beginning once its block is there
        }
        const auto length = static_cast<int32_t>(sample.length);
        // A reference into the voices' own positions, so advancing it below also moves the
        // position NoteVoices holds for this note.
        int& s = voices_->Position(note);
        // Length counts interleaved samples, two per frame: 202860 of them are 101430 frames, and
        // the fade spans 50715.
        const int32_t fade = length / 4;  // half the note's frames
        // Ends the preview before a block that would cross the middle, which keeps the gain above
        // zero. With a fade of 50715 frames and blocks of 512, 99 blocks (50688 frames) play and
        // the next one ends it. The fade test also prevents a division by zero.
        if (sample.samples == nullptr || fade <= 0 || 2 * (static_cast<int64_t>(s) + n) > length / 2) {
            // The preview has reached the middle of its sample (or has none).
            keys_[static_cast<size_t>(note)] = false;
            int started = note;
            // Lets the same key start again, but only if no other key was started since; a newer
            // key's entry stays.
            lastKey_.compare_exchange_strong(started, -1, std::memory_order_relaxed);
            continue;
        }
        // The position is not advanced, so the preview pauses and later resumes at the same frame.
        if (!sample.Readable(s, n)) {
            continue;  // its decode has not got this far yet
        }
        const int16_t* frames = sample.samples + 2 * static_cast<int64_t>(s);
        constexpr float kScale = PianoSampleTable::kScale;
        for (int j = 0; j < n; ++j) {
            // Falls linearly from 1 at the first frame to 1/fade at the last one possible,
            // carrying on across blocks through s.
            const float gain = static_cast<float>(fade - s - j) / static_cast<float>(fade);
            left[j] += gain * (static_cast<float>(frames[2 * j]) * kScale);
            right[j] += gain * (static_cast<float>(frames[2 * j + 1]) * kScale);
        }
        s += n;
    }
}

}  // namespace audio
