#pragma once
#include <QObject>
#include <QPointF>

class QNativeGestureEvent;
class QWheelEvent;

namespace zerlin {

/// One zoomable axis of an editor view: a base unit (pixels per model unit at factor 1) times a
/// zoom factor kept inside the axis's limits. Also relays zoom and scroll requests from
/// neighbouring widgets to the view that owns it. Owned by its Qt parent; GUI thread only.
class BaseScale : public QObject {
    Q_OBJECT
public:
    BaseScale(double unit, double factor, QObject* parent);

    double unit() const { return unit_; }
    double factor() const { return factor_; }
    /// Pixels per model unit at the current factor.
    double pixels_per_unit() const { return unit_ * factor_; }

    /// A limit counts only when it is greater than 0; -1 means none.
    virtual double GetMaximumScaleFactor() const;
    virtual double GetMinimumScaleFactor() const;

public slots:
    /// Clamps to the limits (the lower one last, so it wins), stores and always emits ScaleChanged.
    void set_scale_factor(double factor);

signals:
    void ScaleChanged();
    void OtherWidgetScrollChanged(QWheelEvent* event);
    void OtherWidgetScaleXChanged(double delta, QPointF pos);
    void OtherWidgetScaleYChanged(double delta, QPointF pos);
    void OtherWidgetNativeEventChanged(QNativeGestureEvent* event);

private:
    const double unit_;
    double factor_;
};

}  // namespace zerlin
