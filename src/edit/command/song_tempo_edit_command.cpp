#include "edit/command/song_tempo_edit_command.h"

#include <QObject>

#include "center/model_write_lock.h"
#include "document/model_notice.h"
#include "view/widget/zl_toast.h"
#include "works/bean/work_limits.h"

namespace zerlin {

SongTempoEditCommand::SongTempoEditCommand(QUndoCommand* parent) : SongListEditCommand(parent, true, true) {
    setText(QObject::tr("编辑速度"));
}

void SongTempoEditCommand::RecordTempos(bool old) {
    Record(old, QObject::tr("编辑速度"));
    const auto work = UserWorkCenter::GetInstance()->GetCurrentWork();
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
    refused_ = true;
    setObsolete(true);
    ZLToast::GetInstance()->ShowToast(1, WorkLimitText(limit));
}

void SongTempoEditCommand::RestoreOldTempos() {
    const auto work = UserWorkCenter::GetInstance()->GetCurrentWork();
    if (!work) {
        return;
    }
    PointList copies;
    copies.reserve(old_list().size());
    for (const auto& point : old_list()) {
        copies.append(std::make_shared<Tempo>(point->pos(), point->bpm()));
    }
    // Called outside the command's redo, after the edit it takes back: the readers must not see it half-undone.
    WriteLocked(work, [&] { work->SetTempoList(std::move(copies)); });
}

void SongTempoEditCommand::ApplyRedo() {
    if (!refused_) {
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
    ModelNotices::Tell({ModelNotice::What::kTempoChanged});
    work.CheckAllPatternNotes();
}

}  // namespace zerlin
