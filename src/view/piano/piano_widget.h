#pragma once
#include <QPointer>

#include "view/editor/zl_graphics_widget.h"

namespace zerlin {

class PianoCornerWidget;
class PianoRollWidget;
class PianoScaleYAxis;
class PianoScene;
class PianoState;

/// The piano roll's view: the pitch axis and its zoom, the key column along the left edge with
/// the corner strip above it, the tool cursors and the right-click tool picker. Keeps the open
/// pattern's view range up to date. Created by the piano area with its controller; owns its
/// scene, axes, bars and key column as Qt children. GUI thread only.
class PianoWidget final : public ZLGraphicsWidget {
    Q_OBJECT
public:
    PianoWidget(PianoState* controller, QWidget* parent = nullptr);
    ~PianoWidget() override;

    PianoScaleYAxis* GetScaleY() const { return scale_y_; }
    PianoScene* GetPianoScene() const { return scene_; }
    PianoRollWidget* GetKeyColumn() const { return key_column_; }
    PianoCornerWidget* GetCornerWidget() const { return corner_; }

    /// Row height in pixels.
    double RowHeight() const;
    void SetBottomInset(int inset);
    int GetOverlayBottomInset() const override { return bottom_inset_; }
    bool IsTrackView() const override { return false; }

    void UpdateKeyColumnGeometry();
    void UpdateHoverKey();

public slots:
    void PianoToolChanged();
    /// Scrolls so that the lower edge of the row of `pitch` lies at viewport y `y`.
    void AlignPitchToY(double pitch, double y);
    void UpdateTimeLine() override;
    /// Zooms the rows by 20 % per notch keeping the pitch under `pos` in place.
    bool ZoomYAt(double delta, QPointF pos) override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    /// Pitch mode with the anchor tool and an anchor under the viewport point.
    bool IsOnAnchor(QPointF pos) const;

    PianoScaleYAxis* scale_y_ = nullptr;
    int bottom_inset_ = 0;
    PianoRollWidget* key_column_ = nullptr;
    // The piano area deletes its controller before this view.
    QPointer<PianoState> controller_;
    PianoCornerWidget* corner_ = nullptr;
    QPointF press_pos_;
    PianoScene* scene_ = nullptr;
};

}  // namespace zerlin
