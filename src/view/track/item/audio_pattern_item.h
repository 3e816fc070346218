#pragma once
#include <QImage>

#include <array>

#include "view/track/item/base_pattern_item.h"

namespace zerlin {

class AudioPattern;
struct WaveformSummary;

/// An audio pattern on the arrangement's time line; its ticks come from its times in seconds
/// through the work's tempo map. Draws the visible part of its waveform into an image that is
/// kept until the geometry, the view or the samples change. GUI thread only.
class AudioPatternItem final : public BasePatternItem {
public:
    using BasePatternItem::BasePatternItem;

    std::shared_ptr<AudioPattern> GetAudioPattern() const;

    /// Drops the cached image and sample summary, so new samples are drawn at the next paint.
    void InvalidateWaveform();
    /// The last computed image; null before the first one.
    const std::shared_ptr<QImage>& waveform_image() const { return waveform_; }
    /// Content start, content end, window start, window end, view left and view right (scene px)
    /// of the last computed image.
    const std::array<int, 6>& cache_key() const { return cache_key_; }
    /// A pitch shift as its label: the shortest form with up to 6 significant digits.
    static QString PitchShiftLabel(float semitones);

protected:
    void PaintContent(const QRectF& frame, QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget,
                      bool silenced) override;

    int ModelRealPos() const override;
    int ModelPlayPos() const override;
    int ModelLength() const override;

private:
    /// The work's tick at `seconds`; the stored ticks without an open work.
    int SecondToTick(double seconds, int fallback) const;
    /// Draws the cached image (computed anew when the key changed); false when nothing is shown
    /// for lack of width or channels.
    bool PaintWaveform(const QRectF& frame, QPainter* painter);
    void PaintPitchShift(const QRectF& frame, QPainter* painter) const;

    std::array<int, 6> cache_key_{};
    std::shared_ptr<QImage> waveform_;
    // Block extremes of the samples, kept across zoom and scroll; dropped with new samples.
    std::shared_ptr<WaveformSummary> summary_;
};

}  // namespace zerlin
