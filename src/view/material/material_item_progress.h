#pragma once
#include <QWidget>

namespace zerlin {

/// The preview progress strip under a material's title. Drawn only while its row previews;
/// a press or a drag on it asks the dock to seek. GUI thread only.
class MaterialItemProgress final : public QWidget {
    Q_OBJECT
public:
    explicit MaterialItemProgress(QWidget* parent = nullptr);

    void SetActive(bool active);
    /// Both in milliseconds; a duration of 0 or less shows nothing played.
    void SetProgress(int position, int duration);

    bool active() const { return active_; }
    float ratio() const { return ratio_; }

signals:
    /// Pointer x over the strip's width (not clamped).
    void PosChanged(float ratio);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void EmitRatio(QMouseEvent* event);

    bool active_ = false;
    float ratio_ = 0.0F;
};

}  // namespace zerlin
