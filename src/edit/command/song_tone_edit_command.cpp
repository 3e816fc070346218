/*
 * Records the work's key signatures as separate copies and rebuilds the whole list from such a
 * recording. Position and key are the two values carried across in both directions.
 */
#include "edit/command/song_tone_edit_command.h"

#include <QObject>

#include "document/document.h"

namespace zerlin {

SongToneEditCommand::SongToneEditCommand(Document& document, QUndoCommand* parent)
    : SongListEditCommand(document, parent, false, false) {
    setText(QObject::tr("编辑调号"));
}

void SongToneEditCommand::RecordTones(bool old) {
    Record(old, QObject::tr("编辑调号"));
}

int SongToneEditCommand::Count(const Work& work) const {
    return work.GetToneCount();
}

std::shared_ptr<Tone> SongToneEditCommand::Copy(const Work& work, int index) const {
    const auto point = work.GetTone(index);
    return std::make_shared<Tone>(point->pos(), point->tone());
}

QString SongToneEditCommand::Entry(const Tone& point) const {
    return point.tone();
}

void SongToneEditCommand::Rebuild(Work& work, const PointList& points) {
    work.ClearTones();
    for (const auto& point : points) {
        work.AddTone(point->pos(), point->tone());
    }
    // Has to come after the loop, to work from the full new list, and before the notice, whose
    // readers would otherwise find tonics of the former keys.
    work.UpdateAllTonics();
    document().Tell({ModelNotice::What::kKeyChanged});
}

}  // namespace zerlin
