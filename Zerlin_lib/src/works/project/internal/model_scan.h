#pragma once
// A pass over a native project file's wire format that counts what the file asks for before
// anything is parsed: an element costs a couple of bytes on the wire but many times that once
// parsed, so the counts are checked first and no parse is ever asked to build more than a work
// may hold.
#include <google/protobuf/io/zero_copy_stream.h>

#include <QtGlobal>

namespace zerlin {

/// Largest native project file a reader takes: far above any work, below what would exhaust
/// memory once parsed.
inline constexpr qint64 kMaxProjectFileBytes = qint64{1} << 30;

/// Refuses (WorksParseError code 5) a serialised `AppModel` that holds more tracks, patterns,
/// notes, timeline points, curve nodes or longer texts than a work may hold. Allocates nothing in
/// proportion to the input. Malformed wire data ends the pass silently: the parse that follows
/// reports it.
void ScanProjectWire(google::protobuf::io::ZeroCopyInputStream* input);

}  // namespace zerlin
