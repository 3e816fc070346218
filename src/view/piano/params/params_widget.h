#pragma once
#include <QWidget>

#include "view/piano/params/params_types.h"

namespace zerlin {

class BottomBarWidget;
class ParamsValueScale;
class ParamsToolBar;
class PianoState;
class ParamsCanvas;

/// The body of one parameter panel: value scale and canvas side by side over the bottom bar.
/// Applies its tool bar's choices to the canvas and hands wheel turns and zoom gestures to the
/// piano view's time axis, so the panels scroll and zoom with the piano roll. Owned by its
/// panel container; GUI thread only.
class ParamsWidget final : public QWidget {
    Q_OBJECT
public:
    ParamsWidget(PianoState* owner, ParamsToolBar* tool_bar, QWidget* parent = nullptr);

    ParamsValueScale* value_scale() const { return value_scale_; }
    ParamsCanvas* canvas() const { return canvas_; }

public slots:
    void SetEditType(CurveType type);
    void SetPreviewType(CurveType type);
    void SetToolType(ToolType type);
    void SetRapEditType(bool on);
    void SetRapPreviewType(bool on);

protected:
    bool event(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    ParamsToolBar* tool_bar_;
    ParamsValueScale* value_scale_;
    ParamsCanvas* canvas_;
    BottomBarWidget* bottom_bar_;
    PianoState* owner_;
};

}  // namespace zerlin
