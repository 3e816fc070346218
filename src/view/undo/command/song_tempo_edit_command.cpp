/*
 * Supplies the tempo side of a song list edit: counting and copying the work's points, printing
 * one as text, and replacing the whole list on Rebuild.
 */
#include "view/undo/command/song_tempo_edit_command.h"

#include <QObject>

#include "audio/audio_bridge.h"
#include "audio/audio_control.h"

namespace zerlin {

SongTempoEditCommand::SongTempoEditCommand(QUndoCommand* parent) : SongListEditCommand(parent, true, true) {
    setText(QObject::tr("编辑速度"));
}

void SongTempoEditCommand::RecordTempos(bool old) {
    Record(old, QObject::tr("编辑速度"));
}

int SongTempoEditCommand::Count(const Work& work) const {
    return work.GetTempoCount();
}

std::shared_ptr<Tempo> SongTempoEditCommand::Copy(const Work& work, int index) const {
    // A fresh Tempo, so the recorded point does not share an object with the work's list.
    const auto point = work.GetTempo(index);
    return std::make_shared<Tempo>(point->pos(), point->bpm());
}

QString SongTempoEditCommand::Entry(const Tempo& point) const {
    return QString::number(double(point.bpm()), 'g', 6);
}

void SongTempoEditCommand::Rebuild(Work& work, const PointList& points) {
    work.ClearTempos();
    for (const auto& point : points) {
        work.AddTempo(point->pos(), point->bpm());
    }
    // Comes after the loop, so the audio side and the note check meet the complete new list.
    AudioBridge::GetInstance()->ModifyTempo();
    work.CheckAllPatternNotes();
    AudioControl::GetInstance()->NotifyTempoChanged();
}

}  // namespace zerlin
