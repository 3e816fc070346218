#pragma once
#include <QImage>
#include <QList>
#include <QPoint>
#include <QWidget>

#include <memory>
#include <vector>

#include "view/piano/params/params_types.h"

namespace zerlin {

class Note;
class PianoState;
class ScaledXAxis;
class SingPattern;

/// The drawing surface of one parameter panel: the rendered and the edited value of one curve of
/// the open singing pattern (or, for rap patterns, the notes' pitch trend), edited with pen,
/// eraser and fader. Shares the piano view's horizontal mapping. Every finished stroke becomes
/// one undo command. Owned by its panel; GUI thread only.
class ParamsCanvas final : public QWidget {
    Q_OBJECT
public:
    ParamsCanvas(QWidget* parent, PianoState* owner, ScaledXAxis* time_axis);

    void set_edit_type(CurveType type);
    void set_preview_type(CurveType type);
    void set_rap_edit_type(bool on) { rap_edit_ = on; }
    void set_rap_preview_type(bool on);
    void set_tool_type(ToolType type);

    CurveType edit_type() const { return edit_type_; }
    CurveType preview_type() const { return preview_type_; }
    bool rap_edit() const { return rap_edit_; }
    bool rap_preview() const { return rap_preview_; }
    ToolType tool_type() const { return tool_type_; }

    /// Canvas x of a pattern-relative tick, and back (truncated, not snapped).
    double TickToX(int tick) const;
    int XToTick(double x) const;

signals:
    void ToolTypeChanged(ToolType type);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Left-button gate: an edit type, an open pattern, and editing allowed while it is re-timed.
    bool CanEdit() const;
    bool IsTrendMode() const;
    void RefreshCursor();
    void Changed();

    void PressCurve(const QPoint& pos);
    void MoveCurve(const QPoint& pos);
    void ReleaseCurve();
    void MovePenOrEraser(const QPoint& pos);
    void MoveFader(const QPoint& pos);
    void CommitCurve(int start, int end);
    void UpdateFaderRangeFromSelection();
    void TakeFaderRangeAt(int tick);

    void PressTrend(const QPoint& pos);
    void MoveTrend(const QPoint& pos);
    void ReleaseTrend();

    void PaintCurves(QPainter& painter, const SingPattern& pattern, int x0, int x1);
    void PaintFaderDots(QPainter& painter, const SingPattern& pattern, int x0);
    void PaintTrend(QPainter& painter, const SingPattern& pattern, int x0, int x1);
    void Smooth(QList<float>& rows, int count) const;
    void DrawRows(QPainter& painter, const QList<float>& rows, int x0, int count, const QColor& color,
                  int highlight_from, int highlight_to) const;

    PianoState* owner_;
    ScaledXAxis* time_axis_;
    bool pressed_ = false;
    QPoint last_pos_;
    QList<float> preview_rows_;
    QList<float> edited_rows_;
    QList<float> rendered_rows_;
    CurveType edit_type_ = kCurveEnergy;
    CurveType preview_type_ = kCurveEnergy;
    bool rap_edit_ = false;
    bool rap_preview_ = false;
    ToolType tool_type_ = kToolPen;
    bool picker_open_ = false;
    int fader_start_ = 0;
    int fader_end_ = 0;
    bool range_from_selection_ = false;
    QList<float> fader_shadow_;
    QList<float> press_curve_;
    int press_position_ = 0;
    int release_position_ = 0;
    QList<float> old_values_;
    QList<float> new_values_;
    std::shared_ptr<Note> rap_note_;
    bool left_only_ = false;
    bool right_only_ = false;
    float press_left_pitch_ = -1.0f;
    float press_right_pitch_ = -1.0f;

    // Ticks the current pen or eraser stroke wrote, so the command covers all of them.
    int touched_min_ = 0;
    int touched_max_ = 0;
    // Reused between paints.
    QImage preview_image_;
    std::vector<int> column_ticks_;
};

}  // namespace zerlin
