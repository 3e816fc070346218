#include "works/project/internal/version_migration.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "works/bean/vibrato.h"

namespace zerlin {

namespace {

// Truncates a single-precision tick count toward zero. Values from old files are not trusted:
// NaN counts as 0 and the range is clamped far outside any curve, so the int conversion and the
// sums below cannot overflow.
int64_t TruncTicks(float x) {
    constexpr double kLimit = 1e12;
    if (std::isnan(x)) {
        return 0;
    }
    return static_cast<int64_t>(std::clamp(std::trunc(static_cast<double>(x)), -kLimit, kLimit));
}

// The note's vibrato range [s, e] and the part of it that lies inside the curve [first, last].
struct BakeRange {
    int64_t s;
    int64_t e;
    int64_t first;
    int64_t last;
};

BakeRange RangeOf(int note_start, int note_width, const Vibrato& vibrato, int64_t curve_size) {
    const float width = static_cast<float>(note_width);
    BakeRange range{};
    range.s = note_start + TruncTicks(vibrato.start_percent() * width);
    range.e = note_start + TruncTicks(vibrato.end_percent() * width);
    range.first = std::max<int64_t>(range.s, 0);
    range.last = std::min<int64_t>(range.e, curve_size - 1);
    return range;
}

}  // namespace

int64_t VibratoBakeTicks(int note_start, int note_width, const Vibrato& vibrato, int64_t curve_size) {
    const BakeRange range = RangeOf(note_start, note_width, vibrato, curve_size);
    return range.e <= range.s ? 0 : std::max<int64_t>(0, range.last - range.first + 1);
}

bool MigrateVolumeScale(QList<float>& volume) {
    bool needs_rescale = false;
    for (float& v : volume) {
        if (v >= 0.0f && v < 1.0f) {
            v = -1.0f;
        }
        needs_rescale = needs_rescale || v > 2.5f;
    }
    if (!needs_rescale) {
        return false;
    }
    for (float& v : volume) {
        if (v > 0.0f) {
            v /= 50.0f;
        }
    }
    return true;
}

void BakeVibrato(QList<float>& pitch, int note_start, int note_width, const Vibrato& vibrato,
                 const std::function<float(int index)>& bpm_at) {
    const BakeRange range = RangeOf(note_start, note_width, vibrato, pitch.size());
    const int64_t s = range.s;
    const int64_t e = range.e;
    if (e <= s) {
        return;
    }
    const int64_t length = e - s;
    const float length_f = static_cast<float>(length);
    const int64_t attack = TruncTicks(vibrato.attack_len() * length_f);          // attack ends at s + attack
    const int64_t release = TruncTicks((1.0f - vibrato.release_len()) * length_f);  // release starts at s + release

    const float freq = vibrato.freq();
    const float amp = vibrato.amp();
    const float attack_vol = vibrato.attack_vol();
    const float release_vol = vibrato.release_vol();
    const double start_angle = static_cast<double>(vibrato.phase()) * std::numbers::pi;

    // Indices outside the curve are skipped; so is most of a range that a broken file stretched.
    const int64_t first = range.first;
    const int64_t last = range.last;
    float* values = first <= last ? pitch.data() : nullptr;
    for (int64_t i = first; i <= last; ++i) {
        const int64_t d = i - s;
        const float cycles = freq * 60.0f / bpm_at(static_cast<int>(i));
        const float progress = static_cast<float>(d) / length_f;
        const double angle = start_angle + static_cast<double>(cycles) * 2.0 * std::numbers::pi * progress;
        const float sine = static_cast<float>(std::sin(angle));

        float level;
        if (i <= s + attack && attack != 0) {
            level = static_cast<float>(d) * attack_vol / static_cast<float>(attack);
        } else if (i >= s + release && s + release != e) {
            level = static_cast<float>(i - e) * release_vol / static_cast<float>(s + release - e);
        } else if (release != attack) {
            level = attack_vol + (release_vol - attack_vol) * static_cast<float>(i - (s + attack)) /
                                     static_cast<float>(release - attack);
        } else {
            // A middle stretch of no length: hold the attack level rather than divide by zero.
            level = attack_vol;
        }

        if (values[i] >= 0.0f) {
            values[i] = values[i] + amp * 0.5f * sine * level;
        }
    }
}

}  // namespace zerlin
