#pragma once
// Passes over a native project file's wire format that count what the file asks for before
// anything is parsed: an element costs a couple of bytes on the wire but many times that once
// parsed, so the counts are checked first and no parse is ever asked to build more than a work
// may hold, nor to keep more of what no work holds (fields the schema does not declare) than a
// little.
//
// The file is scanned in two steps: the model as it streams from the file (the tracks' values
// are not looked into; the parse keeps them as bytes), then each track's value before that
// track is parsed.
#include <google/protobuf/io/zero_copy_stream.h>

#include <QtGlobal>

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "works/bean/work_limits.h"
#include "works/project/internal/track_wire.h"

namespace zerlin {

// Most bytes the writer spends on one element of each kind, texts left out (they are counted
// by kMaxTotalTextLength). A curve node at the farthest tick: tag (two bytes for field 16), its
// length, a four-byte ZigZag position and a float, each tagged.
inline constexpr qint64 kMaxCurveNodeBytes = 2 + 1 + (1 + 4) + (1 + 4);
inline constexpr qint64 kMaxNoteBytes = 128;
inline constexpr qint64 kMaxPatternBytes = 128;
inline constexpr qint64 kMaxTrackBytes = 256;
inline constexpr qint64 kMaxTimelinePointBytes = 64;
inline constexpr qint64 kMaxModelHeadBytes = 256 + kMaxTextBytes;  // settings and the saved path

/// Largest native project file a reader takes: the largest file the writer makes for a work at
/// every bound (three curve lines with a node on every tick of every pattern, every note,
/// pattern, track and timeline point, all texts), about 1.2 GB.
inline constexpr qint64 kMaxProjectFileBytes =
    3 * (kMaxTotalPatternTicks + kMaxPatternCount) * kMaxCurveNodeBytes + kMaxNoteCount * kMaxNoteBytes +
    kMaxPatternCount * kMaxPatternBytes + kMaxTrackCount * kMaxTrackBytes +
    4 * kMaxTimelinePoints * kMaxTimelinePointBytes + 3 * kMaxTotalTextLength + kMaxModelHeadBytes;
static_assert(kMaxProjectFileBytes < (qint64{1} << 31), "the parser takes at most 2 GB");

/// Fields the schema does not declare (or that come with another wire type than declared): the
/// parse keeps each, at many times its size, and our writer writes none. A few are let through
/// so that a file from an older editor with a stray field still opens.
inline constexpr qint64 kMaxUnknownFields = 1024;
inline constexpr qint64 kMaxUnknownFieldBytes = qint64{1} << 20;

/// What the scans of one file have counted so far, against the work's bounds.
struct WireBudget {
    qint64 tracks = 0;
    qint64 patterns = 0;
    qint64 notes = 0;
    std::array<qint64, 4> timeline_points{};
    qint64 text_bytes = 0;
    qint64 pattern_ticks = 0;
    qint64 curve_nodes = 0;
    qint64 unknown_fields = 0;
    qint64 unknown_bytes = 0;
};

/// How far the model's wire data held together.
struct ModelScan {
    bool well_formed = false;  // the whole input is one well-formed model
    bool looks_like_work = false;  // a version or a tempo point came before anything broke
    /// By track entry: its one value has been scanned as its track already.
    std::vector<bool> tracks_scanned;
    /// By track entry, when the scan was given the bytes: a singing track's value split as
    /// SplitCurveLines splits it, with every stored line's nodes decoded (SplitTrack::Pattern::
    /// nodes), so the loader walks the bytes no more. Empty where the value was not scanned whole
    /// or a node did not hold together: the loader splits that one itself.
    std::vector<std::optional<SplitTrack>> track_splits;
};

/// Scans a serialised `AppModel`: refuses (WorksParseError code 5, with the reason) a model that
/// holds more tracks, timeline points or texts than a work may hold, or more unknown fields than
/// the bound above; a track entry whose value follows its type URL is scanned as ScanTrackWire
/// does. Allocates nothing in proportion to the input. Malformed wire data ends the scan without
/// an error: the parse that follows reports it.
ModelScan ScanModelWire(google::protobuf::io::ZeroCopyInputStream* input, WireBudget* budget);
/// The same, splitting the singing tracks as it goes (ModelScan::track_splits). `bytes` holds what
/// `input` hands out, from its start on, at least as far as the scan has read: the split refers
/// to it.
ModelScan ScanAndSplitModelWire(google::protobuf::io::ZeroCopyInputStream* input, const char* bytes,
                                WireBudget* budget);

/// Scans the value of one track entry (a serialised `SingingTrack`, or `AudioTrack` when
/// `singing` is false) the same way: patterns, notes, texts, unknown fields, and for singing
/// patterns the length and the curve lines, each holding at most one node per tick.
void ScanTrackWire(std::string_view track, bool singing, WireBudget* budget);

}  // namespace zerlin
