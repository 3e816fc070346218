/*
 * Reads the protobuf fields that the inline path in Next does not take, and decodes curve nodes.
 * NextSlow reads one field through ReadField, which calls itself for the fields of a group; on
 * failure it moves the position back to the field's start and marks the reader broken, after which
 * Next yields nothing more. DecodeCurveNode tries the writer's fixed shape first and runs a
 * WireReader over the node's bytes for anything else.
 */
#include "works/project/internal/wire_reader.h"

#include <cstring>

namespace zerlin {

namespace {

// The parser's own bound on nesting.
constexpr int kMaxGroupDepth = 100;

}  // namespace

// On failure `value` is left alone but pos_ may have moved; NextSlow puts it back.
bool WireReader::ReadVarint(uint64_t* value) {
    uint64_t result = 0;
    for (int shift = 0; shift < 70; shift += 7) {
        if (pos_ >= bytes_.size()) {
            return false;
        }
        const auto byte = static_cast<uint8_t>(bytes_[pos_++]);
        result |= static_cast<uint64_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) {
            *value = result;
            return true;
        }
    }
    return false;  // more than ten bytes
}

bool WireReader::ReadField(Field* field, int depth) {
    const size_t start = pos_;
    uint64_t tag = 0;
    // The low three bits are the wire type and the rest the field number, from 1 to 2^29 - 1: tag
    // 0x0A is field 1, length-delimited.
    if (!ReadVarint(&tag) || (tag >> 3) == 0 || (tag >> 3) > 0x1FFFFFFF) {
        return false;
    }
    field->number = static_cast<int>(tag >> 3);
    field->wire_type = static_cast<int>(tag & 7);
    field->value = 0;
    field->content = {};
    switch (field->wire_type) {
        case kVarint:
            if (!ReadVarint(&field->value)) {
                return false;
            }
            break;
        case kFixed64:
        case kFixed32: {
            const size_t size = field->wire_type == kFixed64 ? 8 : 4;
            if (bytes_.size() - pos_ < size) {
                return false;
            }
            // Only `size` bytes of the zeroed value are filled, so a four-byte field leaves the
            // upper half 0.
            std::memcpy(&field->value, bytes_.data() + pos_, size);  // little-endian, as every target
            pos_ += size;
            break;
        }
        case kLengthDelimited: {
            uint64_t length = 0;
            // Compared with what is left rather than by adding to pos_, since a huge length could
            // wrap the sum round.
            if (!ReadVarint(&length) || length > bytes_.size() - pos_) {
                return false;
            }
            field->content = bytes_.substr(pos_, static_cast<size_t>(length));
            pos_ += static_cast<size_t>(length);
            break;
        }
        case kStartGroup: {
            // Depth starts at 0, so 100 nested groups are read and the next one is refused, which
            // bounds the recursion.
            if (depth >= kMaxGroupDepth) {
                return false;
            }
            // The fields inside, up to the end tag of this group's number.
            Field inner;
            for (;;) {
                const size_t inner_start = pos_;
                uint64_t inner_tag = 0;
                if (!ReadVarint(&inner_tag)) {
                    return false;
                }
                if ((inner_tag & 7) == kEndGroup) {
                    if ((inner_tag >> 3) != (tag >> 3)) {
                        return false;
                    }
                    break;
                }
                // Not an end tag: step back so that ReadField reads the tag itself.
                pos_ = inner_start;
                if (!ReadField(&inner, depth + 1)) {
                    return false;
                }
            }
            break;
        }
        default:
            return false;  // an end tag without its group, or no wire type at all
    }
    field->start = start;
    field->end = pos_;
    return true;
}

bool WireReader::NextSlow(Field* field) {
    const size_t start = pos_;
    if (!ReadField(field, 0)) {
        pos_ = start;
        broken_ = true;
        return false;
    }
    return true;
}

namespace {

// Maps 0, 1, 2, 3 to 0, -1, 1, -2: for 3 the shift leaves 1 and the low bit makes a mask of all
// ones, and 1 with every bit flipped is -2.
int32_t FromZigZag(uint32_t zigzag) { return static_cast<int32_t>((zigzag >> 1) ^ (~(zigzag & 1) + 1)); }

// The shape the writer gives every node: a position of up to five varint bytes, then the value,
// either left out. False for anything else, which the general reader then takes.
bool DecodeWrittenNode(std::string_view content, int32_t* pos, float* value) {
    const auto* p = reinterpret_cast<const uint8_t*>(content.data());
    const uint8_t* const end = p + content.size();
    if (p < end && *p == 0x08) {
        ++p;
        uint32_t zigzag = 0;
        for (int shift = 0;; shift += 7) {
            if (p == end || shift > 28) {
                return false;
            }
            const uint8_t byte = *p++;
            zigzag |= static_cast<uint32_t>(byte & 0x7F) << shift;
            if ((byte & 0x80) == 0) {
                // The fifth byte has room for bits 28 to 31 only. A longer varint goes to the
                // general reader, which keeps its low 32 bits.
                if (shift == 28 && byte > 0x0F) {
                    return false;  // past 32 bits
                }
                break;
            }
        }
        *pos = FromZigZag(zigzag);
    }
    // 0x15 is field 2 as a four-byte value, as 0x08 above is field 1 as a varint; the tag and
    // float take five bytes.
    if (p < end && *p == 0x15) {
        if (end - p < 5) {
            return false;
        }
        uint32_t bits;
        std::memcpy(&bits, p + 1, sizeof bits);  // little-endian, as every target
        std::memcpy(value, &bits, sizeof bits);
        p += 5;
    }
    return p == end;
}

}  // namespace

bool DecodeCurveNode(std::string_view content, int32_t* pos, float* value) {
    *pos = 0;
    *value = 0.0f;
    // An empty message is a node with both fields at their default, position 0 and value 0. When
    // the quick attempt fails it may already have stored a position, so both outputs are reset
    // again before the general pass.
    if (content.empty() || DecodeWrittenNode(content, pos, value)) {
        return true;
    }
    *pos = 0;
    *value = 0.0f;
    WireReader reader(content);
    WireReader::Field field;
    while (reader.Next(&field)) {
        if (field.number == 1 && field.wire_type == WireReader::kVarint) {
            *pos = FromZigZag(static_cast<uint32_t>(field.value));
        } else if (field.number == 2 && field.wire_type == WireReader::kFixed32) {
            const auto bits = static_cast<uint32_t>(field.value);
            std::memcpy(value, &bits, sizeof bits);
        }
    }
    return !reader.broken();
}

}  // namespace zerlin
