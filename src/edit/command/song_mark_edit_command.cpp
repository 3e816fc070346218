/*
 * Records the work's markers as separate objects and can replace the whole marker list with such a
 * recording.
 */
#include "edit/command/song_mark_edit_command.h"

#include <QObject>

#include "document/document.h"

namespace zerlin {

SongMarkEditCommand::SongMarkEditCommand(Document& document, QUndoCommand* parent)
    : SongListEditCommand(document, parent, false, false) {}

void SongMarkEditCommand::RecordMarks(bool old) {
    Record(old, QObject::tr("编辑标记"));
}

int SongMarkEditCommand::Count(const Work& work) const {
    return work.GetMarkCount();
}

std::shared_ptr<SongMark> SongMarkEditCommand::Copy(const Work& work, int index) const {
    const auto point = work.GetMark(index);
    return std::make_shared<SongMark>(point->pos(), point->mark());
}

// The marker's text alone stands for it; its position is left out.
QString SongMarkEditCommand::Entry(const SongMark& point) const {
    return point.mark();
}

void SongMarkEditCommand::Rebuild(Work& work, const PointList& points) {
    work.ClearMarks();
    for (const auto& point : points) {
        work.AddMark(point->pos(), point->mark());
    }
    // Sent once, after the loop, so that whoever reads the list on this notice finds it complete.
    document().Tell({ModelNotice::What::kMarksChanged});
}

}  // namespace zerlin
