#pragma once
#include "view/editor/base_scrollbar.h"

namespace zerlin {

class BaseScale;
class PianoScaleYAxis;
class ZLGraphicsWidget;

/// What a ScaleScrollbar needs of the piano roll that owns it.
class ScaleScrollbarOwner {
public:
    virtual ~ScaleScrollbarOwner() = default;
    /// The piano view: its X axis, ScrollTickToViewX and play-head line.
    virtual ZLGraphicsWidget* GetPianoView() const = 0;
    virtual PianoScaleYAxis* GetPianoScaleY() const = 0;
    /// Scrolls so that the lower edge of the row of `pitch` lies at viewport y `y`.
    virtual void AlignPitchToY(double pitch, double y) = 0;
};

/// The piano roll's bar: a scroll groove with two arrow buttons beside a zoom slider with minus
/// and plus buttons, for the time axis (horizontal bar) or the pitch axis (vertical bar).
/// A child of the piano view; GUI thread only.
class ScaleScrollbar final : public BaseScrollbar {
    Q_OBJECT
public:
    ScaleScrollbar(Qt::Orientation orientation, ScaleScrollbarOwner* owner, QWidget* parent);

    QSize sizeHint() const override;

    /// 0 pressed on no part, 1 scrolling, 2 zooming, 3 idle.
    int state() const { return state_; }

    // Layout along the bar, in widget coordinates of a horizontal bar (a vertical one swaps x and y).
    int GrooveLength() const { return BarLength() - 164; }
    QRect ScrollHandleRect() const;
    QRect KnobRect() const;
    QRect ZoomOutButtonRect() const;
    QRect ZoomInButtonRect() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    BaseScale* Axis() const;
    /// The axis's limits as the slider shows them; a missing lower limit counts as 0.
    std::pair<double, double> FactorRange() const;
    /// Sets the axis factor keeping what lies at the viewport centre in place.
    void SetFactorKeepingCentre(double factor);
    /// A rectangle given along and across a horizontal bar, turned for a vertical one.
    QRect Oriented(int along, int across, int length, int thickness) const;

    ScaleScrollbarOwner* owner_;
    int state_ = 3;
    QPointF press_point_;
    double factor_at_press_ = 0;
    int value_at_press_ = 0;
};

}  // namespace zerlin
