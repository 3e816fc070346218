#pragma once
#include "edit/command/internal/song_list_edit_command.h"
#include "works/bean/song_mark.h"

namespace zerlin {

/// An edit of the marker list, as copies of the whole list before and after. GUI thread only.
class SongMarkEditCommand final : public SongListEditCommand<SongMark> {
public:
    explicit SongMarkEditCommand(Document& document, QUndoCommand* parent = nullptr);

    /// old true: copies the work's list as the state before the edit; false: after it.
    void RecordMarks(bool old);

protected:
    int Count(const Work& work) const override;
    std::shared_ptr<SongMark> Copy(const Work& work, int index) const override;
    QString Entry(const SongMark& point) const override;
    void Rebuild(Work& work, const PointList& points) override;
};

}  // namespace zerlin
