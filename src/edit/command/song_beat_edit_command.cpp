/*
 * Copies the time-signature list out of the work and writes a recorded list back, as the hooks of
 * a shared list command. Count and Copy read the work's list, Entry turns a point into text, and
 * Rebuild replaces the whole list.
 */
#include "edit/command/song_beat_edit_command.h"

#include <QObject>

#include "document/document.h"

namespace zerlin {

SongBeatEditCommand::SongBeatEditCommand(Document& document, QUndoCommand* parent)
    : SongListEditCommand(document, parent, false, false) {
    setText(QObject::tr("编辑节拍"));
}

void SongBeatEditCommand::RecordBeats(bool old) {
    Record(old, QObject::tr("编辑拍号"));
}

int SongBeatEditCommand::Count(const Work& work) const {
    return work.GetBeatCount();
}

// Makes a new Beat, so that later changes to the work's own point leave the recorded one as it
// was.
std::shared_ptr<Beat> SongBeatEditCommand::Copy(const Work& work, int index) const {
    const auto point = work.GetBeat(index);
    return std::make_shared<Beat>(point->pos(), point->numerator(), point->denominator());
}

// Numerator 3 and denominator 4 give "3/4".
QString SongBeatEditCommand::Entry(const Beat& point) const {
    return QString::number(point.numerator()) + "/" + QString::number(point.denominator());
}

void SongBeatEditCommand::Rebuild(Work& work, const PointList& points) {
    work.ClearBeats();
    for (const auto& point : points) {
        work.AddBeat(point->pos(), point->numerator(), point->denominator());
    }
    document().Tell({ModelNotice::What::kBeatsChanged});
}

}  // namespace zerlin
