#pragma once
#include <QColor>
#include <QLabel>
#include <QPixmap>

namespace zerlin {

/// A label that paints its pixmap clipped to a circle and outlines the circle with a thin ring.
/// The circle is the ellipse inscribed in the label's rectangle inset by `margin` on every side.
/// The pixmap is set with QLabel::setPixmap. GUI thread only.
class AvatarIcon : public QLabel {
    Q_OBJECT
public:
    explicit AvatarIcon(QWidget* parent = nullptr) : QLabel(parent) {}

    /// Inset of the circle from every side of the label, in pixels (1 by default).
    int Margin() const { return margin_; }
    void SetMargin(int margin) {
        margin_ = margin;
        update();
    }
    /// Colour of the ring (white by default).
    QColor BorderColor() const { return border_color_; }
    void SetBorderColor(const QColor& color) {
        border_color_ = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int margin_ = 1;
    QColor border_color_ = Qt::white;
    // The pixmap scaled and clipped to the circle, kept while the pixmap, the size, the margin
    // and the device's pixel ratio stay the same: repaints (a list scrolling or filtering) then
    // copy it instead of scaling and clipping the image again.
    QPixmap clipped_;
    qint64 clipped_key_ = 0;
    QSize clipped_size_;
    int clipped_margin_ = -1;
    qreal clipped_ratio_ = 0;
};

}  // namespace zerlin
