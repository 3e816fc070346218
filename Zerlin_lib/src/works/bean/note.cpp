/*
 * Carries the parts of a note that need more than a field access: the vibrato made on demand, the
 * choice between user and computed lengths, and the text tests. vibrato() builds the object once
 * and then raises an atomic flag. vibrato_values(), and through it HasVibrato() and CopyVibrato(),
 * test that flag first, so asking about a vibrato does not create one.
 */
#include "works/bean/note.h"

#include <glog/logging.h>

#include <limits>

namespace zerlin {

Note::Note(int start_pos, int width_pos, int key_index)
    : start_pos_(start_pos),
      width_pos_(width_pos),
      key_index_(key_index),
      lyric_(QStringLiteral("啦")),
      pronouncing_(QStringLiteral("la")) {}

const std::shared_ptr<Vibrato>& Note::vibrato() const {
    // The rendering thread may ask while the GUI thread does: the object is made exactly once.
    if (!vibrato_made_.load(std::memory_order_acquire)) {
        std::call_once(vibrato_once_, [this] {
            vibrato_ = std::make_shared<Vibrato>();
            // Raised only after the pointer is assigned: a thread whose acquire load sees true
            // also sees the finished object.
            vibrato_made_.store(true, std::memory_order_release);
        });
    }
    return vibrato_;
}

const Vibrato& Note::vibrato_values() const {
    static const Vibrato kNone;
    return vibrato_made_.load(std::memory_order_acquire) ? *vibrato_ : kNone;
}

void Note::set_user_consonant_len(int ticks) {
    user_consonant_len_ = ticks;
    ResetComputedPitches();
}

void Note::ResetComputedPitches() {
    computed_left_pitch_ = -1;
    computed_right_pitch_ = -1;
}

int Note::GetConsonantLen() const {
    // Zero and negative both fall back here: user -3 with computed 12 gives 12, whereas GetSpLen
    // would return the -3.
    return user_consonant_len_ > 0 ? user_consonant_len_ : consonant_len_;
}

int Note::GetSpLen() const { return user_sp_len_ != 0 ? user_sp_len_ : sp_len_; }

bool Note::IsSlur() const {
    const QString dash = QStringLiteral("-");
    return lyric_ == dash || pronouncing_ == dash || lyric_.startsWith(QLatin1Char('-')) ||
           pronouncing_.startsWith(QLatin1Char('-'));
}

bool Note::HasVibrato() const {
    // The sum is taken in single precision on purpose: 0.5 and 0.5000001 count as one point.
    const Vibrato& values = vibrato_values();
    const float limit = values.start_percent() + std::numeric_limits<float>::epsilon();
    return values.end_percent() > limit;
}

void Note::CopyVibrato(const std::shared_ptr<Note>& other) {
    if (!other) {
        return;
    }
    if (!other->vibrato_made_.load(std::memory_order_acquire) && !vibrato_made_.load(std::memory_order_acquire)) {
        return;  // both read as zeros: nothing to make
    }
    const Vibrato& values = other->vibrato_values();
    // If only this note has a vibrato, the zeros read from the other overwrite its values; the
    // object itself stays, so pointers to it remain good.
    vibrato()->Set(values.start_percent(), values.end_percent(), values.freq(), values.amp(), values.phase(),
                   values.attack_len(), values.attack_vol(), values.release_len(), values.release_vol());
}

void Note::Dump() const {
    LOG(INFO) << lyric_.toStdString() << ", pos " << start_pos_ << ", dur " << width_pos_
              << " pitch: " << key_index_ << " py: " << pronouncing_.toStdString();
}

}  // namespace zerlin
