#include "works/project/internal/curve_line.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

#include "works/project/internal/wire_reader.h"

namespace zerlin {

namespace {

// Whether a value is stored as a node of its own, per curve.
template <int CurveId>
bool IsStored(float v) {
    if constexpr (CurveId == 0) {
        return v > 0.0f;
    } else if constexpr (CurveId == 1) {
        return v >= 0.0f && v <= 1.0f;
    } else {
        return v > -1.0f;
    }
}

// Whether the value before a gap opened a run that needs a closing node. Pitch runs only count
// values above 0, so a pitch of exactly 0 neither starts nor closes anything.
template <int CurveId>
bool OpensRun(float u) {
    return CurveId == 0 ? u > 0.0f : u >= 0.0f;
}

void AddNode(CurveLine* line, int64_t tick, float value) {
    proto::LineParamNode* node = line->Add();
    // Positions are 32-bit in the file; a tick past that range wraps instead of overflowing.
    node->set_pos(static_cast<int32_t>(tick));
    node->set_value(value);
}

template <int CurveId, typename Visit>
void ForEachNodeOf(const QList<float>& curve, Visit& visit) {
    const float* values = curve.constData();
    const qsizetype n = curve.size();
    for (qsizetype k = 0; k < n; ++k) {
        const float v = values[k];
        if (IsStored<CurveId>(v)) {
            visit(k, v);
        } else if (k > 0 && v < 0.0f && OpensRun<CurveId>(values[k - 1])) {
            visit(k, -1.0f);
        }
    }
}

// Calls visit(k, value) for the node of each index k that has one, in order. The one place
// that decides which ticks become nodes, for both the message and the byte writer.
template <typename Visit>
void ForEachNode(const QList<float>& curve, int curve_id, Visit visit) {
    switch (curve_id) {
        case 0: ForEachNodeOf<0>(curve, visit); break;
        case 1: ForEachNodeOf<1>(curve, visit); break;
        case 2: ForEachNodeOf<2>(curve, visit); break;
        default: break;
    }
}

// The position AddNode stores.
int32_t NodePos(int real_pos, qsizetype k) { return static_cast<int32_t>(int64_t{real_pos} + k); }

uint32_t ZigZag(int32_t v) { return (static_cast<uint32_t>(v) << 1) ^ static_cast<uint32_t>(v >> 31); }

uint32_t Bits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Most bytes one node takes: a two-byte tag, its length, a tagged five-byte varint and a tagged
// float.
constexpr size_t kMaxNodeWireBytes = 2 + 1 + 6 + 5;

// The tag of a length-delimited field, at most two bytes for the field numbers used here.
struct FieldTag {
    explicit FieldTag(int field) {
        const uint32_t tag = (static_cast<uint32_t>(field) << 3) | 2u;
        size = tag < 0x80 ? 1 : 2;
        bytes[0] = static_cast<uint8_t>(tag < 0x80 ? tag : (tag & 0x7F) | 0x80);
        bytes[1] = static_cast<uint8_t>(tag >> 7);
    }
    uint8_t bytes[2];
    size_t size;
};

}  // namespace

void WriteCurveLine(const QList<float>& curve, int real_pos, int curve_id, CurveLine* line) {
    if (line == nullptr || curve_id < 0 || curve_id > 2) {
        return;
    }
    // Counted first so a long drawn curve does not regrow the node list over and over.
    int count = 0;
    ForEachNode(curve, curve_id, [&count](qsizetype, float) { ++count; });
    line->Reserve(line->size() + count);
    ForEachNode(curve, curve_id, [&](qsizetype k, float value) { AddNode(line, int64_t{real_pos} + k, value); });
}

namespace {

// One node's bytes at `p` (room for kMaxNodeWireBytes); returns the end of them.
inline uint8_t* PutNode(uint8_t* p, const FieldTag& tag, int32_t pos, float value) {
    std::memcpy(p, tag.bytes, 2);  // the second byte is overwritten by the length when the tag has one
    p += tag.size;
    uint8_t* const length = p++;
    if (pos != 0) {
        *p++ = 0x08;  // field 1, varint
        uint32_t v = ZigZag(pos);
        while (v >= 0x80) {
            *p++ = static_cast<uint8_t>(v | 0x80);
            v >>= 7;
        }
        *p++ = static_cast<uint8_t>(v);
    }
    const uint32_t bits = Bits(value);
    if (bits != 0) {
        *p = 0x15;  // field 2, 32-bit little-endian (as every target)
        std::memcpy(p + 1, &bits, 4);
        p += 5;
    }
    *length = static_cast<uint8_t>(p - length - 1);  // at most 11: one byte
    return p;
}

inline size_t NodeSize(size_t head, int32_t pos, float value) {
    const uint32_t v = ZigZag(pos);
    // A varint takes a byte per started 7 bits.
    const size_t varint = pos != 0 ? 1 + (static_cast<size_t>(std::bit_width(v)) + 6) / 7 : 0;
    return head + varint + (Bits(value) != 0 ? 5 : 0);
}

// The curve in batches of ticks, each with room for all its nodes reserved once: the loop over
// the ticks checks no space per node.
constexpr qsizetype kEncodeBatch = 4096;
static_assert(kEncodeBatch * kMaxNodeWireBytes < (size_t{1} << 17), "a batch fits the file buffer");

template <int CurveId>
void EncodeNodesOf(const QList<float>& curve, int real_pos, const FieldTag& tag, WireOut& out) {
    const float* values = curve.constData();
    const qsizetype n = curve.size();
    for (qsizetype from = 0; from < n; from += kEncodeBatch) {
        const qsizetype to = std::min(n, from + kEncodeBatch);
        uint8_t* p = out.Reserve(static_cast<size_t>(to - from) * kMaxNodeWireBytes);
        for (qsizetype k = from; k < to; ++k) {
            const float v = values[k];
            if (IsStored<CurveId>(v)) {
                p = PutNode(p, tag, NodePos(real_pos, k), v);
            } else if (k > 0 && v < 0.0f && OpensRun<CurveId>(values[k - 1])) {
                p = PutNode(p, tag, NodePos(real_pos, k), -1.0f);
            }
        }
        out.Advance(p);
    }
}

// Positions at which the bytes of a node's position change: its varint grows a byte at each
// power of 2^7 of its ZigZag form, and position 0 is left out.
constexpr int64_t kPosEdges[] = {-134217728, -1048576, -8192, -64, 0, 1, 64, 8192, 1048576, 134217728};

// The line's size counted a stretch of ticks at a time: within a stretch every node's position
// takes the same bytes, so only the nodes, and those whose value is +0 (left out), are counted,
// without a branch per tick.
template <int CurveId>
size_t WireSizeOf(const QList<float>& curve, int real_pos, size_t head) {
    const float* values = curve.constData();
    const qsizetype n = curve.size();
    size_t size = 0;
    qsizetype k = 0;
    while (k < n) {
        const int64_t pos = int64_t{real_pos} + k;
        int64_t edge = int64_t{1} << 40;
        for (const int64_t e : kPosEdges) {
            if (e > pos) {
                edge = e;
                break;
            }
        }
        const qsizetype end = static_cast<qsizetype>(std::min<int64_t>(n, k + (edge - pos)));
        size_t nodes = 0;
        size_t zeros = 0;
        qsizetype i = k;
        if (i == 0) {
            const bool stored = IsStored<CurveId>(values[0]);
            nodes += stored ? 1 : 0;
            zeros += stored && Bits(values[0]) == 0 ? 1 : 0;
            ++i;
        }
        for (; i < end; ++i) {
            const float v = values[i];
            const bool stored = IsStored<CurveId>(v);
            const bool closes = v < 0.0f && OpensRun<CurveId>(values[i - 1]);
            nodes += static_cast<size_t>(stored | closes);
            zeros += static_cast<size_t>(stored & (Bits(v) == 0));
        }
        const auto p = static_cast<int32_t>(pos);
        size += nodes * NodeSize(head, p, 1.0f) - zeros * 5;
        k = end;
    }
    return size;
}

}  // namespace

size_t CurveLineWireSize(const QList<float>& curve, int real_pos, int curve_id, int field) {
    const size_t head = FieldTag(field).size + 1;  // the tag and a one-byte length
    // Past the 32-bit positions (never written by the editor) the positions wrap: counted node
    // by node.
    if (int64_t{real_pos} + curve.size() > int64_t{INT32_MAX}) {
        size_t size = 0;
        ForEachNode(curve, curve_id,
                    [&](qsizetype k, float value) { size += NodeSize(head, NodePos(real_pos, k), value); });
        return size;
    }
    switch (curve_id) {
        case 0: return WireSizeOf<0>(curve, real_pos, head);
        case 1: return WireSizeOf<1>(curve, real_pos, head);
        case 2: return WireSizeOf<2>(curve, real_pos, head);
        default: return 0;
    }
}

void EncodeCurveLine(const QList<float>& curve, int real_pos, int curve_id, int field, WireOut& out) {
    const FieldTag tag(field);
    switch (curve_id) {
        case 0: EncodeNodesOf<0>(curve, real_pos, tag, out); break;
        case 1: EncodeNodesOf<1>(curve, real_pos, tag, out); break;
        case 2: EncodeNodesOf<2>(curve, real_pos, tag, out); break;
        default: break;
    }
}

namespace {

// One line read node by node, in list order, with the same result as the tick-by-tick reader:
// the ticks from the last one filled up to a node's tick take their value from that node and the
// one before it. The first and the last node of the line must be known beforehand.
class LineFiller {
public:
    LineFiller(const LineNode& first, const LineNode& last, int real_pos, QList<float>& curve)
        : real_pos_(real_pos), values_(curve.data()), prev_(first) {
        next_tick_ = std::max<int64_t>(first.pos, real_pos);
        last_tick_ = std::min<int64_t>(last.pos, int64_t{real_pos} + curve.size() - 1);
    }

    void Add(const LineNode& node) {
        if (next_tick_ > last_tick_) {
            return;
        }
        if (node.pos < next_tick_) {
            prev_ = node;  // passed over, as the cursor passes it
            return;
        }
        const int64_t through = std::min<int64_t>(int64_t{node.pos} - 1, last_tick_);
        if (prev_.value >= 0.0f && node.value >= 0.0f) {
            const float span = static_cast<float>(int64_t{node.pos} - prev_.pos);
            for (int64_t t = next_tick_; t <= through; ++t) {
                const float offset = static_cast<float>(t - prev_.pos);
                values_[t - real_pos_] = prev_.value + (node.value - prev_.value) * offset / span;
            }
        }
        if (node.pos <= last_tick_ && node.value >= 0.0f) {
            values_[node.pos - real_pos_] = node.value;
        }
        next_tick_ = int64_t{node.pos} + 1;
        prev_ = node;
    }

private:
    int64_t real_pos_;
    float* values_;
    LineNode prev_;
    int64_t next_tick_ = 0;
    int64_t last_tick_ = -1;
};

// Calls visit(curve id, node) for each node of the stored lines, in list order, up to where the
// wire data breaks off.
template <typename Visit>
void ForEachStoredNode(std::string_view pattern, Visit visit) {
    WireReader reader(pattern);
    WireReader::Field field;
    while (reader.Next(&field)) {
        const int curve = field.wire_type == WireReader::kLengthDelimited ? StoredCurveOf(field.number) : -1;
        if (curve < 0) {
            continue;
        }
        LineNode node;
        if (!DecodeCurveNode(field.content, &node.pos, &node.value)) {
            return;
        }
        visit(curve, node);
    }
}

}  // namespace

void ReadCurveLine(const CurveLine& line, int real_pos, QList<float>& curve) {
    if (line.empty() || curve.isEmpty()) {
        return;
    }
    const auto node_at = [&line](int i) { return LineNode{line.Get(i).pos(), line.Get(i).value()}; };
    LineFiller filler(node_at(0), node_at(line.size() - 1), real_pos, curve);
    for (int i = 0; i < line.size(); ++i) {
        filler.Add(node_at(i));
    }
}

void ReadCurveLine(const std::vector<LineNode>& line, int real_pos, QList<float>& curve) {
    if (line.empty() || curve.isEmpty()) {
        return;
    }
    LineFiller filler(line.front(), line.back(), real_pos, curve);
    for (const LineNode& node : line) {
        filler.Add(node);
    }
}

int StoredCurveOf(int field) {
    switch (field) {
        case proto::SingingPattern::kEditedPitchLineFieldNumber: return 0;
        case proto::SingingPattern::kEditedEnergyValueLineFieldNumber: return 1;
        case proto::SingingPattern::kEditedVolumeLineFieldNumber: return 2;
        default: return -1;
    }
}

void NoteStoredLineNode(int field, const LineNode& node, StoredLineEnds* ends) {
    const int curve = StoredCurveOf(field);
    if (curve < 0) {
        return;
    }
    auto& line = (*ends)[static_cast<size_t>(curve)];
    if (!line) {
        line.emplace(node, node);
    }
    line->second = node;
}

void ReadCurveLinesWire(std::string_view pattern, const StoredLineEnds& ends, int real_pos,
                        const std::array<QList<float>*, 3>& curves) {
    std::array<std::optional<LineFiller>, 3> fillers;
    for (size_t curve = 0; curve < fillers.size(); ++curve) {
        if (ends[curve] && curves[curve] != nullptr && !curves[curve]->isEmpty()) {
            fillers[curve].emplace(ends[curve]->first, ends[curve]->second, real_pos, *curves[curve]);
        }
    }
    if (!fillers[0] && !fillers[1] && !fillers[2]) {
        return;
    }
    ForEachStoredNode(pattern, [&](int curve, const LineNode& node) {
        if (fillers[static_cast<size_t>(curve)]) {
            fillers[static_cast<size_t>(curve)]->Add(node);
        }
    });
}

void ReadCurveLinesWire(std::string_view pattern, int real_pos, const std::array<QList<float>*, 3>& curves) {
    StoredLineEnds ends;
    ForEachStoredNode(pattern, [&](int curve, const LineNode& node) {
        static constexpr int kFields[] = {proto::SingingPattern::kEditedPitchLineFieldNumber,
                                          proto::SingingPattern::kEditedEnergyValueLineFieldNumber,
                                          proto::SingingPattern::kEditedVolumeLineFieldNumber};
        NoteStoredLineNode(kFields[curve], node, &ends);
    });
    ReadCurveLinesWire(pattern, ends, real_pos, curves);
}

}  // namespace zerlin
