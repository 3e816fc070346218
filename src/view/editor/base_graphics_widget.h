#pragma once
#include <QGraphicsView>
#include <QPointF>

class QTimer;

namespace zerlin {

class BaseScrollbar;

/// A graphics view whose native scroll bars stay hidden (they still hold the scroll position) and
/// are shown by two overlay bars over the viewport edges. Pans with the middle button, scrolls by
/// itself while a left drag is held near an edge, and turns Shift+wheel into horizontal scrolling.
/// GUI thread only.
class BaseGraphicsWidget : public QGraphicsView {
    Q_OBJECT
public:
    explicit BaseGraphicsWidget(QWidget* parent = nullptr);

    void SetHorizontalBar(BaseScrollbar* bar) { horizontal_bar_ = bar; }
    void SetVerticalBar(BaseScrollbar* bar) { vertical_bar_ = bar; }
    BaseScrollbar* GetHorizontalBar() const { return horizontal_bar_; }
    BaseScrollbar* GetVerticalBar() const { return vertical_bar_; }

    /// Lays the overlay bars over the bottom and right edges of the viewport.
    void UpdateScrollBarGeometry();
    /// Hands `widget` a resize event of its current size, synchronously.
    static void SendResizeEvent(QWidget* widget);

    /// Extra space kept free below the horizontal overlay bar.
    virtual int GetOverlayBottomInset() const { return 0; }

    /// 0 none, 1 up, 2 left, 3 right, 4 down.
    int auto_scroll_direction() const { return auto_scroll_direction_; }
    double auto_scroll_speed() const { return auto_scroll_speed_; }
    bool IsAutoScrolling() const;

    static constexpr int kAutoScrollIntervalMs = 16;
    static constexpr double kMinAutoScrollSpeed = 0.02;

public slots:
    /// Copies the native bars' range, value and steps to the overlay bars.
    void SyncScrollBars();

protected:
    /// Installs the two overlay bars and ties them to the native ones: the native bars own the
    /// scroll position, the overlay bars mirror it and write user changes back.
    void InstallOverlayBars(BaseScrollbar* horizontal, BaseScrollbar* vertical);

    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void OnAutoScrollTimer();

private:
    void UpdateAutoScroll(const QPointF& pos);

    int auto_scroll_direction_ = 0;
    QTimer* auto_scroll_timer_ = nullptr;
    double auto_scroll_speed_ = kMinAutoScrollSpeed;
    BaseScrollbar* horizontal_bar_ = nullptr;
    BaseScrollbar* vertical_bar_ = nullptr;

    bool panning_ = false;
    bool pressed_ = false;
    Qt::MouseButton press_button_ = Qt::NoButton;
    QPointF press_scene_point_;
    QPointF press_view_point_;
    int horizontal_value_at_press_ = 0;
    int vertical_value_at_press_ = 0;
};

}  // namespace zerlin
