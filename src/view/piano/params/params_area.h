#pragma once
#include <QWidget>

namespace zerlin {

class PianoState;

/// The stack of parameter panels at the bottom of the piano area, newest on top. Grows upwards
/// one 150-px panel at a time; a panel's top edge can be dragged to change its height. Its
/// height is always the sum of its panels'. Owned by the piano area; GUI thread only.
class ParamsArea final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPanelHeight = 150;
    static constexpr int kMinPanelHeight = 30;
    /// Half height of the band around a top edge that grabs it (exclusive).
    static constexpr int kEdgeGrip = 3;

    explicit ParamsArea(PianoState* owner, QWidget* parent = nullptr);

    /// Panel containers in layout order (newest first).
    QList<QWidget*> Panels() const;
    /// The container whose top edge lies strictly within kEdgeGrip of area y `y`, or null.
    QWidget* PanelEdgeAt(int y) const;

public slots:
    void AddNewParamsPanel();
    void RemoveParamsWidget(QWidget* container);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int ParentHeight() const;
    void PlaceAtBottom();

    PianoState* owner_;
    bool dragging_ = false;
    int press_y_ = 0;
    int area_height_at_press_ = 0;
    int panel_height_at_press_ = 0;
    QWidget* dragged_panel_ = nullptr;
};

}  // namespace zerlin
