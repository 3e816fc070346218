#pragma once
#include <QWidget>

class QLabel;

namespace zerlin {

/// The small value bubble shown just below a control while it is dragged: a frameless tool-tip
/// window of 45 x 25 px. GUI thread only.
class WidgetValueIndicator final : public QWidget {
    Q_OBJECT
public:
    explicit WidgetValueIndicator(QWidget* parent = nullptr);

    void SetText(const QString& text);
    QString Text() const;
    /// Centres the bubble on `pointer` (global) and puts its top edge at `top_left.y() + offset`.
    void MoveTo(QPointF pointer, QPoint top_left, double offset);
    /// MoveTo with the pointer's x held within `control`'s global extent.
    void PlaceUnder(const QWidget* control, QPointF global_pointer, double offset);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* label_;
};

}  // namespace zerlin
