#include "works/bean/note.h"

#include <glog/logging.h>

#include <limits>

namespace zerlin {

Note::Note(int start_pos, int width_pos, int key_index)
    : start_pos_(start_pos),
      width_pos_(width_pos),
      key_index_(key_index),
      lyric_(QStringLiteral("啦")),
      pronouncing_(QStringLiteral("la")),
      vibrato_(std::make_shared<Vibrato>()) {}

void Note::set_user_consonant_len(int ticks) {
    user_consonant_len_ = ticks;
    ResetComputedPitches();
}

void Note::ResetComputedPitches() {
    computed_left_pitch_ = -1;
    computed_right_pitch_ = -1;
}

int Note::GetConsonantLen() const {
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
    const float limit = vibrato_->start_percent() + std::numeric_limits<float>::epsilon();
    return vibrato_->end_percent() > limit;
}

void Note::CopyVibrato(const std::shared_ptr<Note>& other) {
    if (!other) {
        return;
    }
    vibrato_->Assign(other->vibrato_);
}

void Note::Dump() const {
    LOG(INFO) << lyric_.toStdString() << ", pos " << start_pos_ << ", dur " << width_pos_
              << " pitch: " << key_index_ << " py: " << pronouncing_.toStdString();
}

}  // namespace zerlin
