#pragma once
// A forward reader of protobuf wire data held in memory, for the loader's passes over curve
// lines: millions of tiny node messages, each read without a stream object of its own.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zerlin {

class WireReader {
public:
    enum WireType : int { kVarint = 0, kFixed64 = 1, kLengthDelimited = 2, kStartGroup = 3, kEndGroup = 4, kFixed32 = 5 };

    struct Field {
        int number = 0;
        int wire_type = kVarint;
        uint64_t value = 0;         // a varint's or a fixed field's value
        std::string_view content;   // a length-delimited field's content
        size_t start = 0;           // offsets of the whole field, tag included
        size_t end = 0;
    };

    explicit WireReader(std::string_view bytes) : bytes_(bytes) {}

    /// The next field. False at the end, and where the data breaks off (then broken() is true and
    /// position() is where the broken field starts): a bad varint, a length past the end, field
    /// number 0, an unknown wire type, a group that does not close.
    bool Next(Field* field) {
        if (broken_ || pos_ >= bytes_.size()) {
            return false;
        }
        // The shape of nearly every field in a curve line: a tag of one or two bytes and a
        // length of one.
        const auto* p = reinterpret_cast<const uint8_t*>(bytes_.data()) + pos_;
        const size_t left = bytes_.size() - pos_;
        uint32_t tag = p[0];
        size_t head = 1;
        if (tag >= 0x80 && left >= 2 && p[1] < 0x80) {
            tag = (tag & 0x7F) | (uint32_t{p[1]} << 7);
            head = 2;
        }
        if (tag < 0x4000 && tag >= 8 && (tag & 7) == kLengthDelimited && left > head && p[head] < 0x80 &&
            p[head] <= left - head - 1) {
            field->number = static_cast<int>(tag >> 3);
            field->wire_type = kLengthDelimited;
            field->value = 0;
            field->content = bytes_.substr(pos_ + head + 1, p[head]);
            field->start = pos_;
            pos_ += head + 1 + size_t{p[head]};
            field->end = pos_;
            return true;
        }
        return NextSlow(field);
    }

    bool broken() const { return broken_; }
    size_t position() const { return pos_; }

private:
    bool NextSlow(Field* field);
    bool ReadVarint(uint64_t* value);
    bool ReadField(Field* field, int depth);

    std::string_view bytes_;
    size_t pos_ = 0;
    bool broken_ = false;
};

/// Decodes a curve node message (field 1 a ZigZag position, field 2 a float; the last of each
/// wins, anything else is skipped, as the parse does). False when it does not hold together.
bool DecodeCurveNode(std::string_view content, int32_t* pos, float* value);

}  // namespace zerlin
