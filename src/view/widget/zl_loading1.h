#pragma once
#include <QWidget>

class QTimer;

namespace zerlin {

/// A small spinner that turns from its construction until it is destroyed; its users only size
/// it. GUI thread only.
class ZlLoading1 final : public QWidget {
    Q_OBJECT
public:
    explicit ZlLoading1(QWidget* parent = nullptr);

    /// The arc's start angle in degrees; advances with every frame.
    int angle() const { return angle_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static constexpr int kFrameMs = 40;
    static constexpr int kStepDegrees = 12;

    QTimer* timer_ = nullptr;
    int angle_ = 0;
};

}  // namespace zerlin
