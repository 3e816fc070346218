#pragma once
#include <QWidget>

namespace zerlin {

class ScaledXAxis;

/// The play head drawn over an editor's ruler and viewport, with a dashed marker where the last
/// playback started when playing from the last position. Transparent and never takes the mouse.
/// A child of the view; GUI thread only.
class TimeLineWidget final : public QWidget {
    Q_OBJECT
public:
    TimeLineWidget(ScaledXAxis* scale_x, QWidget* parent);

    /// The viewport x of a time in seconds, through the work's tempo list.
    double SecondsToViewX(double seconds) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ScaledXAxis* scale_x_;
};

}  // namespace zerlin
