#pragma once
// A singing track's serialised message split for loading: its curve lines, one small message per
// tick on the wire and many times that once parsed, are decoded straight into the curves
// (ReadCurveLineWire), so the parse gets the message without them.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "works/project/internal/curve_line.h"

namespace zerlin {

/// One entry of the model's track list.
struct SplitTrack;

struct TrackEntry {
    std::string_view type_url;
    std::string_view value;
    bool scanned = false;  // the value has been scanned already (ScanModelWire)
    const SplitTrack* split = nullptr;  // and split by that scan (ScanAndSplitModelWire)
};

struct SplitModel {
    /// The model's bytes without its track list, for the parse.
    std::string without_tracks;
    std::vector<TrackEntry> tracks;
    /// False where the parse would fail: broken wire data, a type URL that is not UTF-8.
    bool well_formed = false;
};

/// Splits `model` (a serialised `AppModel`), which must outlive the result. Of an entry's
/// repeated fields the last one counts, as in the parse.
SplitModel SplitTrackList(std::string_view model);

struct SplitTrack {
    /// The track's bytes with the nine curve-line fields of every pattern taken out.
    std::string without_lines;
    /// Each pattern's own bytes in the original, lines included, in the order the parse lists the
    /// patterns; a pattern whose wire data breaks off ends at the break. With the first and last
    /// node of its stored lines, for ReadCurveLinesWire.
    struct Pattern {
        std::string_view bytes;
        StoredLineEnds ends;
        /// When `decoded`: the nodes of the three stored lines by curve id, in list order, so
        /// that the curves are filled from them (ReadCurveLine) and not from `bytes` (empty then).
        bool decoded = false;
        std::array<std::vector<LineNode>, 3> nodes;
    };
    std::vector<Pattern> patterns;
};

/// Splits `track` (a serialised `SingingTrack`), which must outlive the result. Where the wire
/// data breaks, the rest is copied unchanged, so that the parse fails at the same place and keeps
/// what came before, as it would on the whole message.
SplitTrack SplitCurveLines(std::string_view track);

}  // namespace zerlin
