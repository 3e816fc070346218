#include "works/project/internal/curve_line.h"

#include <cstdint>
#include <cstring>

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

void EncodeCurveLine(const QList<float>& curve, int real_pos, int curve_id, int field, WireBuffer& out) {
    if (curve_id < 0 || curve_id > 2) {
        return;
    }
    const FieldTag tag(field);
    ForEachNode(curve, curve_id, [&](qsizetype k, float value) {
        const int32_t pos = NodePos(real_pos, k);
        const uint32_t bits = Bits(value);
        uint8_t* p = out.Reserve(kMaxNodeWireBytes);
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
        if (bits != 0) {
            *p++ = 0x15;  // field 2, 32-bit little-endian
            const uint8_t le[4] = {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
                                   static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24)};
            std::memcpy(p, le, 4);
            p += 4;
        }
        *length = static_cast<uint8_t>(p - length - 1);  // at most 11: one byte
        out.Advance(p);
    });
}

void ReadCurveLine(const CurveLine& line, int real_pos, QList<float>& curve) {
    const int count = line.size();
    if (count == 0 || curve.isEmpty()) {
        return;
    }
    const int64_t first_pos = line.Get(0).pos();
    const int64_t last_pos = line.Get(count - 1).pos();
    float* values = curve.data();
    const qsizetype n = curve.size();
    int cursor = 0;
    for (qsizetype k = 0; k < n; ++k) {
        const int64_t t = int64_t{real_pos} + k;
        if (t < first_pos || t > last_pos) {
            continue;
        }
        // The last node has pos >= t, so the cursor always stops inside the line.
        while (line.Get(cursor).pos() < t) {
            ++cursor;
        }
        const proto::LineParamNode& next = line.Get(cursor);
        if (next.pos() == t) {
            if (next.value() >= 0.0f) {
                values[k] = next.value();
            }
            continue;
        }
        // next.pos > t >= first_pos, so the cursor has moved and a node before it exists; that
        // node was passed because its pos was below some earlier t, so the span below is positive.
        const proto::LineParamNode& prev = line.Get(cursor - 1);
        if (prev.value() >= 0.0f && next.value() >= 0.0f) {
            const float offset = static_cast<float>(t - prev.pos());
            const float span = static_cast<float>(int64_t{next.pos()} - prev.pos());
            values[k] = prev.value() + (next.value() - prev.value()) * offset / span;
        }
    }
}

}  // namespace zerlin
