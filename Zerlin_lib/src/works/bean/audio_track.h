#pragma once
#include "works/bean/pattern_track.h"

namespace zerlin {

/// A track of audio-file clips, in the fixed audio colour. Threads as for Track.
class AudioTrack : public PatternTrack {
public:
    AudioTrack();

    int type() const override { return kTypeAudio; }
};

}  // namespace zerlin
