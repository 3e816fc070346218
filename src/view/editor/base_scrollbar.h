#pragma once
#include <QAbstractSlider>
#include <QRect>

namespace zerlin {

/// A thin, rounded scroll bar painted over an editor view's viewport edge. With scale dragging on,
/// dragging either end of the handle asks the owner to zoom instead of scrolling. A child of its
/// view; GUI thread only.
class BaseScrollbar : public QAbstractSlider {
    Q_OBJECT
public:
    enum UserScaleChangeAnchor { AnchorStart = 0, AnchorEnd = 1 };
    Q_ENUM(UserScaleChangeAnchor)

    BaseScrollbar(Qt::Orientation orientation, QWidget* parent);

    void SetScaleDragEnabled(bool enabled) { scale_drag_enabled_ = enabled; }

    QSize sizeHint() const override;

    /// Handle length in pixels along the bar, never shorter than the bar is thick.
    double HandleLength() const;
    /// The handle's rectangle in widget coordinates.
    QRect HandleRect() const;
    /// 0 outside the handle, 1 its body, 2 its start edge, 3 its end edge (edges only with scale dragging).
    int hover_part() const { return hover_part_; }

signals:
    void valueChangedByUser();
    void userAskChangeScaleBegin(zerlin::BaseScrollbar::UserScaleChangeAnchor anchor);
    void userAskChangeScale(double ratio);
    void userAskChangeScaleEnd();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    /// Length along the bar and thickness across it.
    int BarLength() const;
    int Thickness() const;
    /// The coordinate of a point along the bar.
    double AlongBar(const QPointF& point) const;

private:
    void UpdateHoverPart(const QPointF& pos);

    bool scale_drag_enabled_ = false;
    int hover_part_ = 0;
    bool pressed_ = false;
    QPointF press_point_;
    int value_at_press_ = 0;
    double handle_length_at_press_ = 0;
};

}  // namespace zerlin
