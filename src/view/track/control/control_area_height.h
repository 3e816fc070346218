#pragma once

namespace zerlin {

/// Height in pixels of the song-lane band above the first track: 0 while the band is closed unless
/// `force`; otherwise 130 less 32 for each hidden lane (2 with every lane hidden). Read from the
/// "preferences" settings; GUI thread only.
int GetControlAreaHeight(bool force);

}  // namespace zerlin
