/*
 * Keeps a track's reverb state from before and after an edit and passes one of the two to Apply:
 * redo sends the new values, undo the old. Both setters must be called before the command runs, or
 * it applies off, type 0, level 0.
 */
#pragma once
#include <utility>

#include "edit/command/internal/track_command.h"

namespace zerlin {

/// A singing track's reverb switch, preset and level (dB). GUI thread only.
class TrackReverbCommand final : public TrackCommand {
public:
    TrackReverbCommand(Document& document, std::shared_ptr<Track> track, QUndoCommand* parent = nullptr);

    void SetOldReverb(bool open, int type, float level);
    void SetNewReverb(bool open, int type, float level);

protected:
    void ApplyRedo() override { Apply(new_open_, new_type_, new_level_); }
    void ApplyUndo() override { Apply(old_open_, old_type_, old_level_); }

private:
    void Apply(bool open, int type, float level);

    bool old_open_ = false;
    bool new_open_ = false;
    int old_type_ = 0;
    int new_type_ = 0;
    float old_level_ = 0;
    float new_level_ = 0;
};

}  // namespace zerlin
