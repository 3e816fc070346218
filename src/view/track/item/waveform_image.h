#pragma once
#include <QImage>

#include <list>
#include <vector>

namespace zerlin {

/// Where a waveform image lies, in scene pixels: the clip's content from `content_start` to
/// `content_end`, and the drawn columns `x0` .. `x1` (the visible part of the shown window).
struct WaveformSpan {
    int content_start = 0;
    int content_end = 0;
    int x0 = 0;
    int x1 = 0;
    int height = 0;
};

/// The largest and smallest sample of every block of kBlock samples of each channel, so that the
/// dense mode reads whole blocks instead of every sample. Built once per set of samples.
struct WaveformSummary {
    static constexpr int kBlock = 64;
    std::vector<std::vector<float>> largest;
    std::vector<std::vector<float>> smallest;
};

WaveformSummary BuildWaveformSummary(const std::list<std::vector<float>>& channels);

/// Draws one or two channels of samples (-1 .. 1) into a transparent image of (x1 - x0) x height
/// pixels in THEME_PATTERN_INK: one extent per column above 50 samples per content pixel, dots from 1 to 50,
/// spaced points below 1. The second channel, when there is one, fills the lower lane. A null image
/// when there is nothing to draw (no width, no content width, no channel or more than two).
/// `summary`, when given, must have been built from `channels`; the image is the same either way.
QImage DrawWaveformImage(const std::list<std::vector<float>>& channels, const WaveformSpan& span,
                         const WaveformSummary* summary = nullptr);

}  // namespace zerlin
