#pragma once
#include <QTimer>
#include <QWidget>

namespace zerlin {

/// A small spinner placed inside other widgets: a three-quarter ring with a grey-to-white conical
/// gradient that turns one degree per tick for as long as the widget exists. The owner sizes it.
/// GUI thread only.
class ZLSpinner final : public QWidget {
    Q_OBJECT
public:
    explicit ZLSpinner(QWidget* parent = nullptr);

    /// Degrees, 0 to 359.
    int angle() const { return angle_; }

public slots:
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer timer_;
    int angle_ = 0;
};

}  // namespace zerlin
