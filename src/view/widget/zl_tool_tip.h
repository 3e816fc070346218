#pragma once
#include <QString>
#include <QWidget>

class QGraphicsOpacityEffect;
class QLabel;
class QPropertyAnimation;
class QTimer;

namespace zerlin {

/// A small frameless top-level window with a title and an optional key text. Owned by its
/// `ZLToolTiper`; GUI thread only. Style 0 shows at once; any other style fades in.
class ZLToolTip final : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal opacity READ GetOpacity WRITE SetOpacity NOTIFY opacityChanged)
public:
    static constexpr int kHideAfterMs = 10000;
    static constexpr int kFadeInMs = 1800;

    ZLToolTip(int style, const QString& title, const QString& key_text, QWidget* parent = nullptr);

    void SetStyle(int style);
    int style() const { return style_; }
    void SetTitle(const QString& title);
    void SetKeyText(const QString& key_text);

    /// Shows the tip if hidden (fading in for styles other than 0) and restarts the hide timer.
    void ShowTip();
    void HideTip();

    qreal GetOpacity() const { return opacity_; }
    void SetOpacity(qreal opacity);

    QLabel* title_label() const { return title_label_; }
    QLabel* key_label() const { return key_label_; }
    QTimer* hide_timer() const { return hide_timer_; }
    QPropertyAnimation* animation() const { return animation_; }

signals:
    void opacityChanged(double opacity);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int style_ = 0;
    QLabel* title_label_;
    QLabel* key_label_;
    QTimer* hide_timer_;
    qreal opacity_ = 1.0;
    QGraphicsOpacityEffect* opacity_effect_;
    QPropertyAnimation* animation_;
};

}  // namespace zerlin
