#pragma once
#include <QDialog>

#include "util/singleton.h"

class QTimer;

namespace zerlin {

/// The process-wide modal busy indicator shown while a work is opened, saved or the editor
/// shuts down; it stops by itself after 15 s. GUI thread only.
class ZLLoading final : public QDialog {
    Q_OBJECT
public:
    explicit ZLLoading(QWidget* parent = nullptr);
    ~ZLLoading() override;

    static ZLLoading* GetInstance() { return Singleton<ZLLoading>::GetInstance(); }

    /// Centres the indicator over the active window and starts it; nothing when visible.
    void StartLoading();
    /// Stops the animation and closes the indicator when it is visible.
    void StopLoading();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Step();

    static constexpr int kDots = 8;
    int dot_radii_[kDots] = {1, 2, 3, 4, 5, 6, 7, 8};
    QTimer* animation_timer_ = nullptr;
    QTimer* stop_timer_ = nullptr;
};

}  // namespace zerlin
