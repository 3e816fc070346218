/*
 * Derives a note's start in seconds; frame 300 gives 1.5.
 */
#include "ai/engine/note_feature.h"

#include "ai/engine/frame_util.h"

namespace zerlin {

double NoteFeature::GetStartTime() const { return FrameToSecond(start_frame_); }

}  // namespace zerlin
