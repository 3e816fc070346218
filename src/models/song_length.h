#pragma once

namespace zerlin {

class Work;

/// The whole song, in seconds, as the audio export takes it and the works list shows it.
struct SongRange {
    double start = 0.0;
    double end = 0.0;
    /// Nothing sounds: no note and no clip on an unmuted track.
    bool IsEmpty() const { return !(end > start); }
    double Length() const { return IsEmpty() ? 0.0 : end - start; }
};

/// From the start of the first pattern that sounds to the end of the last note or audio clip,
/// each track's end lengthened by its reverb's tail. A pattern's length past its last note is
/// silence and counts for nothing; muted tracks and patterns count for nothing. GUI thread.
SongRange WholeSongRange(const Work& work);

}  // namespace zerlin
