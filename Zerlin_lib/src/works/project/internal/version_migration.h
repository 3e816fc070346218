#pragma once
// Model-level steps of the version migration that need only one pattern's curves.
#include <QList>

#include <cstdint>
#include <functional>

namespace zerlin {

class Vibrato;

/// Files of 3.0.0 kept volume on a 0..100 scale where values below 1 meant "not drawn".
/// Values in [0, 1) become -1; when any value is above 2.5 every positive value is divided by 50.
/// Returns true when the division was made.
bool MigrateVolumeScale(QList<float>& volume);

/// Adds a note's vibrato into a pattern's pitch curve (indices relative to the pattern), the
/// way 3.0.0 files expected it to sound. Only indices that hold a pitch (0 or more) change, and
/// nothing outside the curve is touched. `bpm_at(i)` gives the tempo in force at pattern index i.
void BakeVibrato(QList<float>& pitch, int note_start, int note_width, const Vibrato& vibrato,
                 const std::function<float(int index)>& bpm_at);

/// How many curve indices BakeVibrato visits for the note in a pitch curve of `curve_size`
/// values. Loaders bound the sum over a work, since each visit costs a sine and a tempo lookup.
int64_t VibratoBakeTicks(int note_start, int note_width, const Vibrato& vibrato, int64_t curve_size);

}  // namespace zerlin
