#pragma once
#include "edit/command/internal/song_list_edit_command.h"
#include "works/bean/tone.h"

namespace zerlin {

/// An edit of the key-signature list, as copies of the whole list before and after. GUI thread only.
class SongToneEditCommand final : public SongListEditCommand<Tone> {
public:
    explicit SongToneEditCommand(Document& document, QUndoCommand* parent = nullptr);

    /// old true: copies the work's list as the state before the edit; false: after it.
    void RecordTones(bool old);

protected:
    int Count(const Work& work) const override;
    std::shared_ptr<Tone> Copy(const Work& work, int index) const override;
    QString Entry(const Tone& point) const override;
    void Rebuild(Work& work, const PointList& points) override;
};

}  // namespace zerlin
