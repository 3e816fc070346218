#pragma once
#include <QWidget>

namespace zerlin {

class FocusClearLineEdit;
class WidgetValueIndicator;

/// A bar showing a singing track's reverb level in decibels, as a strip along its bottom edge,
/// with the preset's name over it. It takes mouse input only while active (reverb switched on)
/// and only emits signals. GUI thread only.
class ReverbSetWidget final : public QWidget {
    Q_OBJECT
public:
    /// Pixels of the level strip.
    static constexpr int kLevelStripHeight = 3;

    explicit ReverbSetWidget(QWidget* parent = nullptr);

    /// Emits nothing.
    void SetValue(const QString& text, float db);
    void SetActive(bool active);
    float value() const { return value_; }
    bool active() const { return active_; }
    QString text() const { return text_; }

    double PixelToDb(int x) const;
    int DbToPixel(double db) const;

    /// Made on first use.
    FocusClearLineEdit* line_edit();
    WidgetValueIndicator* bubble();

signals:
    /// While dragging.
    void ValueChange(float db);
    /// On release and after a typed value.
    void CommitValue(float db);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void CommitTyped(const QString& text);

    WidgetValueIndicator* bubble_ = nullptr;
    FocusClearLineEdit* line_edit_ = nullptr;
    float value_ = 0.5f;
    bool dragging_ = false;
    bool active_ = false;
    QString text_;
};

}  // namespace zerlin
