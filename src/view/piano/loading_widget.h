#pragma once
#include <QWidget>

class QTimer;

namespace zerlin {

/// The piano tool bar's rendering spinner: "歌声合成中..." beside a ring whose arc steps 36
/// degrees every 60 ms while rendering is awaited; paints nothing otherwise. GUI thread only.
class LoadingWidget final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 60;

    explicit LoadingWidget(QWidget* parent = nullptr);

    /// Restarts at the 0-degree position.
    void Start();
    void Stop();
    bool running() const { return running_; }
    int frame() const { return frame_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool running_ = false;
    int frame_ = 0;
    QTimer* timer_;
};

}  // namespace zerlin
