/*
 * Fills, copies and logs the nine vibrato values. Both constructors and Assign end in Set, so a
 * new value has to be added there and in the argument lists that lead to it. The values are stored
 * as given, without range checks.
 */
#include "works/bean/vibrato.h"

#include <glog/logging.h>

namespace zerlin {

Vibrato::Vibrato(const std::shared_ptr<Vibrato>& other) { Assign(other); }

Vibrato::Vibrato(float start_percent, float end_percent, float freq, float amp, float phase,
                 float attack_len, float attack_vol, float release_len, float release_vol) {
    Set(start_percent, end_percent, freq, amp, phase, attack_len, attack_vol, release_len,
        release_vol);
}

// All nine parameters are floats, so the compiler cannot catch two swapped arguments; callers must
// keep this order.
void Vibrato::Set(float start_percent, float end_percent, float freq, float amp, float phase,
                  float attack_len, float attack_vol, float release_len, float release_vol) {
    start_percent_ = start_percent;
    end_percent_ = end_percent;
    freq_ = freq;
    amp_ = amp;
    phase_ = phase;
    attack_len_ = attack_len;
    attack_vol_ = attack_vol;
    release_len_ = release_len;
    release_vol_ = release_vol;
}

// Copies values, not the pointer, so later changes to `other` do not show here.
void Vibrato::Assign(const std::shared_ptr<Vibrato>& other) {
    if (!other) {
        return;
    }
    Set(other->start_percent_, other->end_percent_, other->freq_, other->amp_, other->phase_,
        other->attack_len_, other->attack_vol_, other->release_len_, other->release_vol_);
}

void Vibrato::Dump() const {
    LOG(INFO) << "Vibrato: start_percent_ " << start_percent_ << ", end_percent " << end_percent_
              << ", freq_ " << freq_ << ", amp_ " << amp_ << ", phase_ " << phase_
              << ", attack_len_ " << attack_len_ << ", attack_vol_ " << attack_vol_
              << ", release_len_ " << release_len_ << ", release_vol_ " << release_vol_;
}

}  // namespace zerlin
