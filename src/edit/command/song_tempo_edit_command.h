#pragma once
#include "edit/command/internal/song_list_edit_command.h"
#include "works/bean/tempo.h"

namespace zerlin {

/// An edit of the tempo list, as copies of the whole list before and after; pauses playback and re-renders everything once current. GUI thread only.
class SongTempoEditCommand final : public SongListEditCommand<Tempo>, public Refusable {
public:
    explicit SongTempoEditCommand(Document& document, QUndoCommand* parent = nullptr);

    /// old true: copies the work's list as the state before the edit; false: after it. A new list
    /// under which an audio clip would outgrow the work's bounds is refused: the work gets the old
    /// list back, the command changes nothing, and the document will not run it.
    void RecordTempos(bool old);
    /// Why RecordTempos(false) refused the edit (the screen shows it); empty when it did not.
    QString Refusal() const override { return refusal_; }
    /// Gives the document's work the list recorded before the edit.
    void RestoreOldTempos();

protected:
    void ApplyRedo() override;
    int Count(const Work& work) const override;
    std::shared_ptr<Tempo> Copy(const Work& work, int index) const override;
    QString Entry(const Tempo& point) const override;
    void Rebuild(Work& work, const PointList& points) override;

private:
    QString refusal_;
};

}  // namespace zerlin
