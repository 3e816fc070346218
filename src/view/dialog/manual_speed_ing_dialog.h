#pragma once
#include <QDialog>

#include <cstdint>
#include <functional>

class QLabel;
class QPushButton;

namespace zerlin {

/// The tap dialog: every tap (the tap button, a key released, a mouse button released on the
/// dialog) adds one beat, and the tempo shown is the average since the first tap. Modal,
/// frameless; Escape is a tap like any other key. Deletes itself when closed. GUI thread only.
class ManualSpeedIngDialog final : public QDialog {
    Q_OBJECT
public:
    /// Milliseconds on a monotonic clock.
    using Clock = std::function<std::int64_t()>;

    explicit ManualSpeedIngDialog(QWidget* parent);

    /// Starts a fresh count and shows the dialog.
    void ResetAndShow();
    /// Registers one tap.
    void Tap();
    /// Sends the measured tempo, held in 30..400 and rounded to one decimal, and closes.
    void ConfirmSpeed();

    /// Replaces the tap clock (tests).
    void SetClock(Clock clock) { clock_ = std::move(clock); }
    float tempo() const { return tempo_; }

signals:
    void SpeedChange(float bpm);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void SetHeldLook(bool held);
    void ShowTempo();

    Clock clock_;
    float tempo_ = 0.0f;
    std::int32_t count_ = 0;
    std::int64_t first_tap_ms_ = 0;
    QPushButton* speed_start_button_;
    QLabel* speed_text_;
};

}  // namespace zerlin
