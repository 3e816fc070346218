#pragma once
#include <QDialog>
#include <QRect>

class QTimer;

namespace zerlin {

class DiagnosisCenter;

/// The network diagnosis window of the help menu, all painted: a hint and a start button; after
/// the start an animation of 100 frames (50 ms apart) while the diagnosis runs; then the result
/// text and a confirm button that closes it. The result does not wait for the diagnosis. Deletes
/// itself when closed. GUI thread.
class DiagnosisDialog final : public QDialog {
    Q_OBJECT
public:
    enum View { kInitial = 0, kDiagnosing = 1, kResult = 2 };
    static constexpr int kAnimationFrames = 100;
    static constexpr int kFrameIntervalMs = 50;
    static constexpr QRect kStartButton{260, 130, 80, 30};
    static constexpr QRect kConfirmButton{260, 130, 80, 30};

    /// `center` runs the diagnosis; null means the process-wide one.
    explicit DiagnosisDialog(QWidget* parent = nullptr, DiagnosisCenter* center = nullptr);

    int view() const { return view_; }
    int frame_count() const { return frame_count_; }
    QTimer* timer() const { return timer_; }

public slots:
    void CloseDiagnosis();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    DiagnosisCenter* center_;
    QTimer* timer_;
    int view_ = kInitial;
    int frame_count_ = 0;
};

}  // namespace zerlin
