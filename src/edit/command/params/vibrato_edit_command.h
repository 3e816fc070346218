#pragma once
#include <memory>

#include "edit/zl_undo_command.h"

namespace zerlin {

class Note;
class Pattern;
class Vibrato;

/// The nine vibrato values of a note, copied into the note's own vibrato object; each change is
/// told as kCurvesChanged of the note in `pattern`, which is then sung again. GUI thread only.
class VibratoEditCommand final : public ZLUndoCommand {
public:
    VibratoEditCommand(Document& document, std::shared_ptr<Pattern> pattern, std::shared_ptr<Note> note,
                       std::shared_ptr<Vibrato> old_vibrato, std::shared_ptr<Vibrato> new_vibrato,
                       QUndoCommand* parent = nullptr);

protected:
    void ApplyRedo() override;
    void ApplyUndo() override;

private:
    void Apply(const std::shared_ptr<Vibrato>& values);

    std::shared_ptr<Pattern> pattern_;
    std::shared_ptr<Note> note_;
    std::shared_ptr<Vibrato> old_vibrato_;
    std::shared_ptr<Vibrato> new_vibrato_;
};

}  // namespace zerlin
