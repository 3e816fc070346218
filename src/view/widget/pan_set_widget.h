#pragma once
#include <QWidget>

namespace zerlin {

class FocusClearLineEdit;
class WidgetValueIndicator;

/// A 22 x 22 px circular pan knob dragged sideways or up and down: 100 px of travel per unit, -1 (left) to 1
/// (right). It only emits CommitValue; its owner applies the value. GUI thread only.
class PanSetWidget final : public QWidget {
    Q_OBJECT
public:
    explicit PanSetWidget(QWidget* parent = nullptr);

    /// -1 to 1; emits nothing.
    void SetValue(float value);
    double value() const { return value_; }

    /// Made on first use.
    FocusClearLineEdit* line_edit();
    WidgetValueIndicator* bubble();

signals:
    /// (final, value x 10, value at the last press x 10); final is false while dragging.
    void CommitValue(bool final, double value, double start);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void DragTo(QPointF pos);
    void Commit(bool final);
    void CommitTyped(const QString& text);

    WidgetValueIndicator* bubble_ = nullptr;
    FocusClearLineEdit* line_edit_ = nullptr;
    double value_ = 0;
    double value_at_press_ = 0;
    double press_x_ = 0;
    double press_y_ = 0;
    bool dragging_ = false;
};

}  // namespace zerlin
