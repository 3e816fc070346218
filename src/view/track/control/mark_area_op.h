#pragma once
#include <QString>

#include <memory>

#include "view/track/control/control_op.h"
#include "view/track/control/internal/pending_song_edit.h"
#include "edit/command/song_mark_edit_command.h"

namespace zerlin {

class MarkWidget;
class SongMark;

/// The marker lane: white tags at the markers' ticks, dragged without snapping; a click opens the
/// editor that renames or removes the clicked marker. Each edit is one marker command. Owned by the
/// control area; GUI thread only.
class MarkAreaOp final : public ControlOp {
    Q_OBJECT
public:
    static constexpr double kTagWidth = 48.0;

    MarkAreaOp(TrackState* state, QObject* parent);

    void Paint(QPainter* painter, const QRectF& rect) override;
    void MousePress(QGraphicsSceneMouseEvent* event) override;
    void MouseMove(QGraphicsSceneMouseEvent* event) override;
    void MouseRelease(QGraphicsSceneMouseEvent* event) override;
    void MouseDoubleClick(QGraphicsSceneMouseEvent* event) override;

    void BeginEdit();
    void CommitEdit();
    /// An empty text adds "未命名" at the snapped play position; any other text goes to the song's start.
    void InsertMark(QString text);
    /// Shows or hides the editor above-left of the cursor for the marker at the hit index.
    void ShowEditor();
    void ShowDeleteMenu();
    /// Tags only: markers have no value zone.
    void HitTest(QGraphicsSceneMouseEvent* event);

    MarkWidget* editor() const { return editor_; }
    int target() const { return target_; }

private:
    void ConfirmEditorMark(const QString& text);
    void CancelEditorMark();
    /// Draws marker i's tag at x when it has room; `record` also makes it clickable.
    void DrawTag(QPainter* painter, int index, double x, double room, bool record);

    MarkWidget* editor_;
    PendingSongEdit<SongMarkEditCommand, &SongMarkEditCommand::RecordMarks> edit_;
    int target_ = -1;
    // Held by pointer, not index: inserts, drags and undos shift the list while the editor is open.
    std::shared_ptr<SongMark> editor_mark_;
};

}  // namespace zerlin
