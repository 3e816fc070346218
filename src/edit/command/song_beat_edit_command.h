#pragma once
#include "edit/command/internal/song_list_edit_command.h"
#include "works/bean/beat.h"

namespace zerlin {

/// An edit of the time-signature list, as copies of the whole list before and after. GUI thread only.
class SongBeatEditCommand final : public SongListEditCommand<Beat> {
public:
    explicit SongBeatEditCommand(Document& document, QUndoCommand* parent = nullptr);

    /// old true: copies the work's list as the state before the edit; false: after it.
    void RecordBeats(bool old);

protected:
    int Count(const Work& work) const override;
    std::shared_ptr<Beat> Copy(const Work& work, int index) const override;
    QString Entry(const Beat& point) const override;
    void Rebuild(Work& work, const PointList& points) override;
};

}  // namespace zerlin
