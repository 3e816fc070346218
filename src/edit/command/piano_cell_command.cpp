#include "edit/command/piano_cell_command.h"

#include <QObject>

#include "center/user_work_center.h"
#include "document/model_notice.h"
#include "works/bean/work.h"

namespace zerlin {

PianoCellCommand::PianoCellCommand(int old_cells, int new_cells, QUndoCommand* parent)
    : ZLUndoCommand(parent, false, false), old_cells_(old_cells), new_cells_(new_cells) {
    setText(QObject::tr("编辑分割"));
}

void PianoCellCommand::Apply(int cells) {
    if (auto work = UserWorkCenter::GetInstance()->GetCurrentWork()) {
        work->set_piano_cells(cells);
    }
    ModelNotices::Tell({ModelNotice::What::kPianoCellsChanged});
}

}  // namespace zerlin
