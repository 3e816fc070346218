/*
 * Builds a song mark, moving the by-value text into place.
 */
#include "works/bean/song_mark.h"

#include <utility>

namespace zerlin {

SongMark::SongMark(int pos, QString mark) : pos_(pos), mark_(std::move(mark)) {}

}  // namespace zerlin
