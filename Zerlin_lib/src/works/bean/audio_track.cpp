/*
 * Gives each new audio track the same fixed colour.
 */
#include "works/bean/audio_track.h"

namespace zerlin {

AudioTrack::AudioTrack() { set_color(QStringLiteral("#50B9FA")); }

}  // namespace zerlin
