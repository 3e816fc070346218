#pragma once
#include "view/piano/params/anchor_data.h"
#include "edit/zl_undo_command.h"

class QGraphicsScene;

namespace zerlin {

/// Swaps the anchor layer's live anchor set between two recorded sets. Touches no model data:
/// the curve the anchors produce is recorded by a sibling CurveEditCommand. GUI thread only.
class AnchorCommand final : public ZLUndoCommand {
public:
    /// `live` belongs to the anchor layer, which outlives the undo stack's content.
    AnchorCommand(Document& document, QGraphicsScene* scene, const AnchorData& old_anchors, AnchorData* live,
                  const AnchorData& new_anchors, QUndoCommand* parent = nullptr);

protected:
    void ApplyRedo() override;
    void ApplyUndo() override;

private:
    void Install(const AnchorData& anchors);

    AnchorData old_anchors_;
    AnchorData new_anchors_;
    AnchorData* live_;
    QGraphicsScene* scene_;
};

}  // namespace zerlin
