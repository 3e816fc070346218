#pragma once
#include <utility>
#include "edit/command/piano_undo_command.h"

namespace zerlin {

/// A note's start and width (ticks from the pattern's real start) and key. GUI thread only.
class NoteGeometryCommand final : public PianoUndoCommand {
public:
    NoteGeometryCommand(Document& document, const SingPatternRef& where, std::shared_ptr<Note> note,
                        QUndoCommand* parent = nullptr);

    void SetOldGeometry(int start, int width, int key);
    void SetNewGeometry(int start, int width, int key);

protected:
    void RedoNote() override;
    void UndoNote() override;

private:
    struct Geometry {
        int start = 0;
        int width = 0;
        int key = 0;
    };
    void Apply(const Geometry& geometry);

    std::shared_ptr<Note> note_;
    Geometry old_;
    Geometry new_;
};

}  // namespace zerlin
