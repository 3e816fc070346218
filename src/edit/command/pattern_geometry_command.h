/*
 * Holds a pattern's placement before and after an edit as two records of four ints, and applies
 * one or the other. Set both before the command runs: a record left unset would put the pattern at
 * 0 with length 0.
 */
#pragma once
#include <utility>

#include "edit/command/internal/pattern_command.h"

namespace zerlin {

/// A pattern's real and played position and length (ticks). GUI thread only.
class PatternGeometryCommand final : public PatternCommand {
public:
    PatternGeometryCommand(Document& document, std::shared_ptr<Pattern> pattern, QUndoCommand* parent = nullptr)
        : PatternCommand(document, std::move(pattern), parent, false) {}

    void SetOldGeometry(int real_pos, int real_dur, int play_pos, int play_dur);
    void SetNewGeometry(int real_pos, int real_dur, int play_pos, int play_dur);

protected:
    void ApplyRedo() override { Apply(new_); }
    void ApplyUndo() override { Apply(old_); }

private:
    struct Geometry {
        int real_pos = 0;
        int real_dur = 0;
        int play_pos = 0;
        int play_dur = 0;
    };
    void Apply(const Geometry& geometry);

    Geometry old_;
    Geometry new_;
};

}  // namespace zerlin
