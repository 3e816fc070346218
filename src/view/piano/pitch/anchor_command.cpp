#include "view/piano/pitch/anchor_command.h"

#include <QGraphicsScene>
#include <QObject>

namespace zerlin {

AnchorCommand::AnchorCommand(Document& document, QGraphicsScene* scene, const AnchorData& old_anchors, AnchorData* live,
                             const AnchorData& new_anchors, QUndoCommand* parent)
    : ZLUndoCommand(document, parent, true, false), old_anchors_(old_anchors), new_anchors_(new_anchors), live_(live),
      scene_(scene) {
    setText(QObject::tr("编辑锚点"));
}

void AnchorCommand::ApplyRedo() { Install(new_anchors_); }

void AnchorCommand::ApplyUndo() { Install(old_anchors_); }

void AnchorCommand::Install(const AnchorData& anchors) {
    if (live_ != nullptr) {
        // A fresh copy each time, so later edits of the live set never reach the recorded ones.
        live_->Clear();
        live_->Assign(MakeAnchorData(anchors));
    }
    if (scene_ != nullptr) {
        scene_->update();
    }
}

}  // namespace zerlin
