/*
 * Places an audio clip on the time line and paints its waveform. The tick getters convert the
 * clip's seconds through the open work. Painting goes from the base class's paint into
 * PaintContent, which shows a status text until the samples are loaded and otherwise hands over to
 * PaintWaveform, then to PaintPitchShift. PaintWaveform keeps two caches: the finished image, tied
 * to six pixel positions, and the block summary, which outlives zooming and scrolling. New samples
 * need a call to InvalidateWaveform, because the key holds positions only and says nothing about
 * sample content.
 */
#include "view/track/item/audio_pattern_item.h"

#include <QCoreApplication>
#include <QGraphicsView>
#include <QPainter>

#include "common/log_line.h"

#include "document/document.h"
#include "view/editor/scaled_x_axis.h"
#include "view/track/item/waveform_image.h"
#include "view/track/track_state.h"
#include "view/track/track_widget.h"
#include "works/bean/audio_pattern.h"
#include "works/bean/work.h"

namespace zerlin {

std::shared_ptr<AudioPattern> AudioPatternItem::GetAudioPattern() const {
    return std::dynamic_pointer_cast<AudioPattern>(GetPattern());
}

int AudioPatternItem::SecondToTick(double seconds, int fallback) const {
    const auto work = state()->document().work();
    return work ? work->SecondToTick(seconds) : fallback;
}

int AudioPatternItem::ModelRealPos() const {
    const auto pattern = GetAudioPattern();
    return SecondToTick(pattern->real_pos_seconds(), pattern->real_pos());
}

int AudioPatternItem::ModelPlayPos() const {
    const auto pattern = GetAudioPattern();
    const double start = pattern->real_pos_seconds();
    // The length of a second in ticks depends on where it lies on the tempo map, so the offset is
    // the difference of two absolute ticks and not a conversion of play_pos_seconds alone. Without
    // a work the two fallbacks leave just play_pos().
    return SecondToTick(start + pattern->play_pos_seconds(), pattern->real_pos() + pattern->play_pos()) -
           SecondToTick(start, pattern->real_pos());
}

int AudioPatternItem::ModelLength() const {
    const auto pattern = GetAudioPattern();
    const double window = pattern->real_pos_seconds() + pattern->play_pos_seconds();
    return SecondToTick(window + pattern->play_dur_seconds(),
                        pattern->real_pos() + pattern->play_pos() + pattern->play_dur()) -
           SecondToTick(window, pattern->real_pos() + pattern->play_pos());
}

void AudioPatternItem::InvalidateWaveform() {
    waveform_.reset();
    summary_.reset();
    update();
}

QString AudioPatternItem::PitchShiftLabel(float semitones) { return QString::number(semitones, 'g', 6); }

void AudioPatternItem::PaintContent(const QRectF& frame, QPainter* painter, const QStyleOptionGraphicsItem* /*option*/,
                                    QWidget* /*widget*/, bool /*silenced*/) {
    painter->setRenderHint(QPainter::Antialiasing, false);
    const auto clip = GetAudioPattern();
    if (!clip->is_fragments_loaded()) {
        painter->setBrush(Qt::NoBrush);
        painter->setPen(Qt::white);
        QFont font;
        font.setPixelSize(20);
        painter->setFont(font);
        painter->setRenderHint(QPainter::TextAntialiasing, true);
        const QString text =
            clip->is_added_to_engine()
                ? QCoreApplication::translate("zerlin::AudioPatternItem", "音频数据加载中...")
                : QCoreApplication::translate("zerlin::AudioPatternItem", "音频读取失败：") + clip->audio_file_path();
        painter->drawText(frame, Qt::AlignCenter, text);
    } else if (!PaintWaveform(frame, painter)) {
        // Without a drawn waveform the pitch label is skipped too; it is still drawn over the
        // loading or failure text.
        return;
    }
    PaintPitchShift(frame, painter);
}

bool AudioPatternItem::PaintWaveform(const QRectF& frame, QPainter* painter) {
    const auto clip = GetAudioPattern();
    const double s = PixelsPerTick();
    const int content_start = static_cast<int>(GetRealPos() * s);
    const int content_end = static_cast<int>((clip->real_dur() + GetRealPos()) * s);
    const int window_start = static_cast<int>(GetStartTick() * s);
    const int window_end = static_cast<int>((GetStartTick() + GetLength()) * s);
    int view_left = window_start;
    int view_right = window_end;
    if (const QGraphicsView* view = state()->GetView()) {
        view_left = static_cast<int>(ScaledXAxis::MapViewXToScene(view, 0));
        view_right = static_cast<int>(ScaledXAxis::MapViewXToScene(view, view->viewport()->width()));
    }
    // Only the part of the window that lies in the view is drawn: a window of 100 to 500 px seen
    // through a view of 200 to 1000 gives x0 = 200 and x1 = 500, so the target starts at item x
    // 100 and is 300 px wide.
    const int x0 = std::max(window_start, view_left);
    const int x1 = std::min(window_end, view_right);
    const int height = static_cast<int>(frame.height());
    const QRect target(x0 - window_start, static_cast<int>(frame.y()), x1 - x0, height);

    const std::array<int, 6> key{content_start, content_end, window_start, window_end, view_left, view_right};
    // A matching key is not enough, since a failed attempt and InvalidateWaveform both leave the
    // key in place without an image.
    if (key == cache_key_ && waveform_) {
        painter->drawImage(target, *waveform_);
        return true;
    }
    cache_key_ = key;
    // Nothing stale survives a new key, whatever is drawn for it.
    waveform_.reset();
    if (x1 <= x0) {
        qInfo().noquote().nospace() << LogLineHead("LOG_CAT_TRACK", Q_FUNC_INFO, __LINE__) << "No waveform draw";
        return false;
    }
    const std::list<std::vector<float>>& channels = clip->fragments();
    if (channels.empty()) {
        ZL_LOG_CRITICAL("LOG_CAT_TRACK") << "Channel number: " << channels.size() << " < 1";
        return false;
    }
    const size_t blocks = channels.front().size() / WaveformSummary::kBlock;
    // The channel count is compared before largest.front() is read: channels is not empty here, so
    // equal counts mean that a front element exists.
    if (!summary_ || summary_->largest.size() != channels.size() || summary_->largest.front().size() != blocks) {
        summary_ = std::make_shared<WaveformSummary>(BuildWaveformSummary(channels));
    }
    QImage image =
        DrawWaveformImage(channels, WaveformSpan{content_start, content_end, x0, x1, height}, summary_.get());
    // A null image is not cached, so the next paint tries again; the result is still true and the
    // pitch label is drawn.
    if (!image.isNull()) {
        waveform_ = std::make_shared<QImage>(std::move(image));
        painter->drawImage(target, *waveform_);
    }
    return true;
}

void AudioPatternItem::PaintPitchShift(const QRectF& frame, QPainter* painter) const {
    const float shift = GetAudioPattern()->rising_falling_tone();
    if (shift == 0) {
        return;
    }
    QFont font;
    font.setPointSize(12);
    painter->setFont(font);
    painter->drawText(QPoint(static_cast<int>(frame.right()) - 15, static_cast<int>(frame.bottom()) - 8),
                      PitchShiftLabel(shift));
}

}  // namespace zerlin
