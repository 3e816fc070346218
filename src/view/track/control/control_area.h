#pragma once
#include <QWidget>

class QMouseEvent;

namespace zerlin {

class BeatArea;
class MarkArea;
class TempoArea;
class ToneArea;
class TrackScaleYAxis;
class TrackState;

/// The column of song-lane headers at the top of the track header list. Its height follows the
/// track y axis's control-area height, which this column alone animates; a right click offers the
/// menu that shows and hides lanes. GUI thread only.
class ControlArea final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAnimationMs = 150;

    ControlArea(TrackState* state, QWidget* parent);

    QSize sizeHint() const override;

    /// Animates the y axis's control-area height from `from` to `to`.
    void AnimateAreaHeight(int from, int to);
    /// Animates one header's height to 32 (show) or 0 (hide).
    void AnimateLaneHeader(QWidget* header, bool show);

    MarkArea* mark_area() const { return mark_area_; }
    TempoArea* tempo_area() const { return tempo_area_; }
    BeatArea* beat_area() const { return beat_area_; }
    ToneArea* tone_area() const { return tone_area_; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void ShowLaneMenu();
    /// Shows or hides one lane from the menu; refuses to hide the last shown one.
    void ToggleLane(int lane, const bool (&shown)[4]);

    MarkArea* mark_area_;
    TempoArea* tempo_area_;
    BeatArea* beat_area_;
    ToneArea* tone_area_;
    TrackState* state_;
    TrackScaleYAxis* y_axis_;
};

}  // namespace zerlin
