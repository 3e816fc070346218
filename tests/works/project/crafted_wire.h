#pragma once
// Native project files written field by field, for files no writer of ours would make.
#include <cstdint>
#include <string>

#include "zerlin_model.pb.h"

namespace zerlin::test {

inline void AppendVarint(std::string& out, uint64_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<char>((value & 0x7F) | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<char>(value));
}

/// The tag and length of a length-delimited field whose `size` bytes of content follow.
inline std::string FieldHead(int number, uint64_t size) {
    std::string out;
    AppendVarint(out, static_cast<uint64_t>(number) << 3 | 2);
    AppendVarint(out, size);
    return out;
}

/// A whole length-delimited field.
inline std::string Field(int number, const std::string& content) { return FieldHead(number, content.size()) + content; }

/// A varint field.
inline std::string Varint(int number, uint64_t value) {
    std::string out;
    AppendVarint(out, static_cast<uint64_t>(number) << 3);
    AppendVarint(out, value);
    return out;
}

/// A 3.0.3 model with one tempo point, to which fields are appended.
inline std::string ModelHead() {
    proto::AppModel model;
    model.set_version("3.0.3");
    model.add_tempo_list()->set_tempo(12000);
    return model.SerializeAsString();
}

/// A track entry holding a singing track's bytes.
inline std::string SingTrackEntry(const std::string& track) {
    return Field(6, Field(1, "type.googleapis.com/zerlin.proto.SingingTrack") + Field(2, track));
}

}  // namespace zerlin::test
