/*
 * Puts one of two recorded placements of a pattern, from before or after an edit, into the model.
 * Redo and undo share one path: four setters, a notice that the pattern moved, then a tonic update
 * for singing patterns.
 */
#include "edit/command/pattern_geometry_command.h"

#include "document/document.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/work.h"

namespace zerlin {

void PatternGeometryCommand::SetOldGeometry(int real_pos, int real_dur, int play_pos, int play_dur) {
    old_ = {real_pos, real_dur, play_pos, play_dur};
}

void PatternGeometryCommand::SetNewGeometry(int real_pos, int real_dur, int play_pos, int play_dur) {
    new_ = {real_pos, real_dur, play_pos, play_dur};
}

void PatternGeometryCommand::Apply(const Geometry& geometry) {
    pattern()->set_real_pos(geometry.real_pos);
    pattern()->set_real_dur(geometry.real_dur);  // a singing pattern resizes its curves with it
    pattern()->set_play_pos(geometry.play_pos);
    pattern()->set_play_dur(geometry.play_dur);
    Tell(ModelNotice::What::kPatternMoved);
    if (pattern()->type() == Pattern::kTypeSing) {
        if (auto work = document().work()) {
            // The cast is unchecked, so it relies on the type() test above.
            work->UpdatePatternTonics(std::static_pointer_cast<SingPattern>(pattern()), false);
        }
    }
}

}  // namespace zerlin
