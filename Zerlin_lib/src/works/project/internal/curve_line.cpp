#include "works/project/internal/curve_line.h"

#include <cstdint>
#include <optional>

namespace zerlin {

namespace {

// Whether a value is stored as a node of its own, per curve.
bool IsStored(int curve_id, float v) {
    switch (curve_id) {
        case 0: return v > 0.0f;
        case 1: return v >= 0.0f && v <= 1.0f;
        case 2: return v > -1.0f;
        default: return false;
    }
}

// Whether the value before a gap opened a run that needs a closing node. Pitch runs only count
// values above 0, so a pitch of exactly 0 neither starts nor closes anything.
bool OpensRun(int curve_id, float u) { return curve_id == 0 ? u > 0.0f : u >= 0.0f; }

void AddNode(CurveLine* line, int64_t tick, float value) {
    proto::LineParamNode* node = line->Add();
    // Positions are 32-bit in the file; a tick past that range wraps instead of overflowing.
    node->set_pos(static_cast<int32_t>(tick));
    node->set_value(value);
}

}  // namespace

void WriteCurveLine(const QList<float>& curve, int real_pos, int curve_id, CurveLine* line) {
    if (line == nullptr || curve_id < 0 || curve_id > 2) {
        return;
    }
    const float* values = curve.constData();
    const qsizetype n = curve.size();
    // At most one node per tick: the decision for index k, or none.
    auto node_at = [&](qsizetype k) -> std::optional<float> {
        const float v = values[k];
        if (IsStored(curve_id, v)) {
            return v;
        }
        if (k > 0 && v < 0.0f && OpensRun(curve_id, values[k - 1])) {
            return -1.0f;
        }
        return std::nullopt;
    };
    // Counted first so a long drawn curve does not regrow the node list over and over.
    int count = 0;
    for (qsizetype k = 0; k < n; ++k) {
        count += node_at(k).has_value() ? 1 : 0;
    }
    line->Reserve(line->size() + count);
    for (qsizetype k = 0; k < n; ++k) {
        if (const std::optional<float> value = node_at(k)) {
            AddNode(line, int64_t{real_pos} + k, *value);
        }
    }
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
