#include "edit/command/song_tempo_edit_command.h"

#include <QObject>

#include "document/document.h"
#include "works/bean/work_limits.h"

namespace zerlin {

SongTempoEditCommand::SongTempoEditCommand(Document& document, QUndoCommand* parent)
    : SongListEditCommand(document, parent, true, true) {
    setText(QObject::tr("编辑速度"));
}

void SongTempoEditCommand::RecordTempos(bool old) {
    Record(old, QObject::tr("编辑速度"));
    const auto work = document().work();
    if (old || !work) {
        return;
    }
    // The audio bridge derives each clip's ticks again from its seconds after a tempo edit, so a
    // faster tempo lengthens every clip in ticks.
    const WorkLimit limit = CheckAudioClipsAtTempo(*work);
    if (limit == WorkLimit::kNone) {
        return;
    }
    RestoreOldTempos();
    refusal_ = WorkLimitText(limit);
    setObsolete(true);
}

void SongTempoEditCommand::RestoreOldTempos() {
    const auto work = document().work();
    if (!work) {
        return;
    }
    PointList copies;
    copies.reserve(old_list().size());
    for (const auto& point : old_list()) {
        copies.append(std::make_shared<Tempo>(point->pos(), point->bpm()));
    }
    // Called outside the command's redo, after the edit it takes back: the readers must not see it half-undone.
    const DocumentLock lock = document().Lock();
    work->SetTempoList(std::move(copies));
}

void SongTempoEditCommand::ApplyRedo() {
    if (refusal_.isEmpty()) {
        SongListEditCommand::ApplyRedo();
    }
}

int SongTempoEditCommand::Count(const Work& work) const {
    return work.GetTempoCount();
}

std::shared_ptr<Tempo> SongTempoEditCommand::Copy(const Work& work, int index) const {
    const auto point = work.GetTempo(index);
    return std::make_shared<Tempo>(point->pos(), point->bpm());
}

QString SongTempoEditCommand::Entry(const Tempo& point) const {
    return QString::number(double(point.bpm()), 'g', 6);
}

void SongTempoEditCommand::Rebuild(Work& work, const PointList& points) {
    PointList copies;
    copies.reserve(points.size());
    for (const auto& point : points) {
        copies.append(std::make_shared<Tempo>(point->pos(), point->bpm()));
    }
    work.SetTempoList(std::move(copies));
    // The engine moves the singing and gives the audio clips their new ticks before the notes
    // are checked against the new tempo.
    document().Tell({ModelNotice::What::kTempoChanged});
    work.CheckAllPatternNotes();
}

}  // namespace zerlin
