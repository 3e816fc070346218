/*
 * Keeps the cached tick rate in step with the bpm; 120 bpm gives 960 ticks per second.
 */
#include "works/bean/tempo.h"

namespace zerlin {

Tempo::Tempo(int pos, float bpm) : pos_(pos), bpm_(bpm) { UpdateTicksPerSecond(); }

void Tempo::set_bpm(float bpm) {
    bpm_ = bpm;
    UpdateTicksPerSecond();
}

void Tempo::UpdateTicksPerSecond() {
    const float rate = bpm_ / 60.0f * 480.0f;
    ticks_per_second_ = static_cast<double>(rate);
}

}  // namespace zerlin
