#pragma once
// Sparse curve lines of the native project file: a per-tick curve (one float per tick, -1 where
// nothing is drawn) is stored as (absolute tick, value) nodes, each run closed by a -1 node.
#include <QList>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <string_view>
#include <vector>

#include "works/project/internal/wire_out.h"
#include "zerlin_model.pb.h"

namespace zerlin {

using CurveLine = google::protobuf::RepeatedPtrField<proto::LineParamNode>;

/// One node of a line.
struct LineNode {
    int32_t pos = 0;
    float value = 0.0f;
};

/// Appends the nodes of one curve to `line`. `curve_id` chooses the rule of the curve:
/// 0 pitch (values above 0), 1 energy (0 to 1), 2 volume (above -1); any other id writes nothing.
/// Index k of the curve is the absolute tick real_pos + k.
void WriteCurveLine(const QList<float>& curve, int real_pos, int curve_id, CurveLine* line);

/// Appends the bytes the nodes WriteCurveLine makes take once serialised as the repeated message
/// field number `field` (below 2048) of their parent (per node its tag, its length and its
/// fields), the ones the parent message's serialiser would write, without making a node message
/// per tick. Straight into the file's buffer: the bytes are not held anywhere else.
void EncodeCurveLine(const QList<float>& curve, int real_pos, int curve_id, int field, WireOut& out);
/// How many bytes EncodeCurveLine appends for the same arguments, for the lengths written in
/// front of the line. Reads the curve only.
size_t CurveLineWireSize(const QList<float>& curve, int real_pos, int curve_id, int field);

/// Fills `curve` from a line written by WriteCurveLine: ticks with a node of 0 or more take its
/// value, ticks between two such nodes are interpolated linearly, everything else is left as it is.
/// One forward pass over the curve and the nodes.
void ReadCurveLine(const CurveLine& line, int real_pos, QList<float>& curve);
void ReadCurveLine(const std::vector<LineNode>& line, int real_pos, QList<float>& curve);

/// The first and the last node of each of the three stored lines of a pattern, by curve id;
/// empty for an empty line.
using StoredLineEnds = std::array<std::optional<std::pair<LineNode, LineNode>>, 3>;

/// The curve a stored line fills (0 pitch, 1 energy, 2 volume) by its field number in a
/// singing pattern; -1 for other fields.
int StoredCurveOf(int field);

/// Notes a node of the line field `field` in `ends`, when that field is a stored line.
void NoteStoredLineNode(int field, const LineNode& node, StoredLineEnds* ends);

/// The same for the three stored lines of a serialised singing pattern (pitch, energy and volume
/// into curves 0, 1 and 2; a null curve is skipped), decoded from the wire without a message per
/// node; `ends` as NoteStoredLineNode found them in the same bytes. One pass over the bytes.
void ReadCurveLinesWire(std::string_view pattern, const StoredLineEnds& ends, int real_pos,
                        const std::array<QList<float>*, 3>& curves);
/// The same, finding the ends first: two passes.
void ReadCurveLinesWire(std::string_view pattern, int real_pos, const std::array<QList<float>*, 3>& curves);



}  // namespace zerlin
