#pragma once
// Sparse curve lines of the native project file: a per-tick curve (one float per tick, -1 where
// nothing is drawn) is stored as (absolute tick, value) nodes, each run closed by a -1 node.
#include <QList>

#include <cstddef>

#include "works/project/internal/wire_buffer.h"
#include "zerlin_model.pb.h"

namespace zerlin {

using CurveLine = google::protobuf::RepeatedPtrField<proto::LineParamNode>;

/// Appends the nodes of one curve to `line`. `curve_id` chooses the rule of the curve:
/// 0 pitch (values above 0), 1 energy (0 to 1), 2 volume (above -1); any other id writes nothing.
/// Index k of the curve is the absolute tick real_pos + k.
void WriteCurveLine(const QList<float>& curve, int real_pos, int curve_id, CurveLine* line);

/// Appends the bytes the nodes WriteCurveLine makes take once serialised as the repeated message
/// field number `field` (below 2048) of their parent (per node its tag, its length and its
/// fields), the ones the parent message's serialiser would write, without making a node message
/// per tick.
void EncodeCurveLine(const QList<float>& curve, int real_pos, int curve_id, int field, WireBuffer& out);

/// Fills `curve` from a line written by WriteCurveLine: ticks with a node of 0 or more take its
/// value, ticks between two such nodes are interpolated linearly, everything else is left as it is.
/// One forward pass over the curve and the nodes.
void ReadCurveLine(const CurveLine& line, int real_pos, QList<float>& curve);

}  // namespace zerlin
