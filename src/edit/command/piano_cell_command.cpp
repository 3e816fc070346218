/*
 * Writes the old or the new grid division into the work and tells that it changed.
 */
#include "edit/command/piano_cell_command.h"

#include <QObject>

#include "document/document.h"
#include "works/bean/work.h"

namespace zerlin {

PianoCellCommand::PianoCellCommand(Document& document, int old_cells, int new_cells, QUndoCommand* parent)
    : ZLUndoCommand(document, parent, false, false), old_cells_(old_cells), new_cells_(new_cells) {
    setText(QObject::tr("编辑分割"));
}

void PianoCellCommand::Apply(int cells) {
    if (auto work = document().work()) {
        work->set_piano_cells(cells);
    }
    // Sent even when the document has no work and nothing was written.
    document().Tell({ModelNotice::What::kPianoCellsChanged});
}

}  // namespace zerlin
