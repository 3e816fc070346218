#pragma once
#include <QColor>
#include <QDialog>
#include <QPoint>

#include <array>

#include "util/singleton.h"

class QTimer;

namespace zerlin {

/// The process-wide modal busy indicator shown while a work is opened, saved or the editor
/// shuts down: a ring of eight dots whose sizes rotate. It stops by itself 15 s after it was
/// started. GUI thread only.
class ZLLoading final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDots = 8;
    static constexpr int kStopAfterMs = 15000;
    static constexpr int kStepMs = 100;

    explicit ZLLoading(QWidget* parent = nullptr);
    ~ZLLoading() override;

    static ZLLoading* GetInstance() { return Singleton<ZLLoading>::GetInstance(); }

    /// Centres the indicator over the registered reference window and starts it; nothing when
    /// it is visible already, so the 15 s count from the first start.
    void StartLoading();
    /// Stops both timers and closes the indicator when it is visible.
    void StopLoading();

    const std::array<int, kDots>& dot_radii() const { return dot_radii_; }
    const std::array<QPoint, kDots>& dot_centres() const { return dot_centres_; }
    QTimer* stop_timer() const { return stop_timer_; }
    QTimer* animation_timer() const { return animation_timer_; }

public slots:
    /// One animation step: colours and radii move one dot clockwise.
    void Step();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::array<QColor, kDots> dot_colours_;
    std::array<QPoint, kDots> dot_centres_;
    int ring_radius_ = 30;
    int dot_offset_ = 5;
    std::array<int, kDots> dot_radii_ = {1, 2, 3, 4, 5, 6, 7, 8};
    QTimer* animation_timer_ = nullptr;
    QTimer* stop_timer_ = nullptr;
};

}  // namespace zerlin
