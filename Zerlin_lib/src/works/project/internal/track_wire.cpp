/*
 * Cuts serialised messages into what the parse takes and what the loader decodes itself, walking
 * the fields with a WireReader and building no message objects. SplitTrackList lifts the track
 * entries out of a model, and SplitCurveLines rebuilds one track's bytes, sending each pattern
 * through StripPattern, which drops the curve lines and passes their nodes to NoteStoredLineNode.
 * The entries and pattern bytes handed back are views into the input, which must outlive them; the
 * stripped bytes are owned copies.
 */
#include "works/project/internal/track_wire.h"

#include <cstdint>

#include "works/project/internal/wire_reader.h"
#include "zerlin_model.pb.h"

namespace zerlin {

namespace {

// The range test below relies on the schema numbering the line fields without a foreign field in
// between: a length-delimited one there would be stripped as a line.
constexpr int kFirstLine = proto::SingingPattern::kEditedPitchLineFieldNumber;
constexpr int kLastLine = proto::SingingPattern::kMergeEnergyValueLineFieldNumber;

bool IsCurveLine(const WireReader::Field& field) {
    return field.number >= kFirstLine && field.number <= kLastLine &&
           field.wire_type == WireReader::kLengthDelimited;
}

// Copies the pattern's fields but its curve lines into `out`; returns where its well-formed part
// ends (the whole pattern when nothing breaks). Past the break the bytes are copied unchanged.
size_t StripPattern(std::string_view pattern, std::string* out, StoredLineEnds* ends) {
    WireReader reader(pattern);
    WireReader::Field field;
    LineNode node;
    while (reader.Next(&field)) {
        if (!IsCurveLine(field)) {
            // A field with a line's number but another wire type is copied too, so the parse still
            // meets it.
            out->append(pattern.substr(field.start, field.end - field.start));
        } else if (!DecodeCurveNode(field.content, &node.pos, &node.value)) {
            // A node that does not hold together ends the parse there, as it would have.
            out->append(pattern.substr(field.start));
            return field.start;
        } else {
            NoteStoredLineNode(field.number, node, ends);
        }
    }
    if (reader.broken()) {
        // position() is the start of the broken field, so nothing appended above is copied twice.
        out->append(pattern.substr(reader.position()));
        return reader.position();
    }
    return pattern.size();
}

// Seven bits a byte, lowest first, with the high bit set on every byte but the last: 300 becomes
// AC 02.
void AppendVarint(std::string* out, uint64_t value) {
    while (value >= 0x80) {
        out->push_back(static_cast<char>((value & 0x7F) | 0x80));
        value >>= 7;
    }
    out->push_back(static_cast<char>(value));
}

// The UTF-8 the parse demands of a string field: no overlong forms, no surrogates, nothing past
// U+10FFFF.
bool IsValidUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<uint8_t>(text[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        int tail = 0;
        uint32_t code = 0;
        uint32_t least = 0;
        // C0 and C1 could only begin overlong forms, so they fall through to the refusal, as do
        // stray continuation bytes.
        if (lead >= 0xC2 && lead <= 0xDF) {
            tail = 1, code = lead & 0x1F, least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            tail = 2, code = lead & 0x0F, least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            tail = 3, code = lead & 0x07, least = 0x10000;
        } else {
            return false;
        }
        if (text.size() - i <= static_cast<size_t>(tail)) {
            return false;
        }
        for (int k = 1; k <= tail; ++k) {
            const auto next = static_cast<uint8_t>(text[i + static_cast<size_t>(k)]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3F);
        }
        // `least` is the smallest code that needs this many bytes: E0 80 80 decodes to 0, below
        // 0x800, and is refused, while F4 90 80 80 gives 0x110000, past the last code point.
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += static_cast<size_t>(tail) + 1;
    }
    return true;
}

}  // namespace

SplitModel SplitTrackList(std::string_view model) {
    SplitModel split;
    WireReader reader(model);
    WireReader::Field field;
    while (reader.Next(&field)) {
        if (field.number != proto::AppModel::kTrackListFieldNumber || field.wire_type != WireReader::kLengthDelimited) {
            split.without_tracks.append(model.substr(field.start, field.end - field.start));
            continue;
        }
        TrackEntry entry;
        WireReader any(field.content);
        WireReader::Field part;
        while (any.Next(&part)) {
            if (part.wire_type != WireReader::kLengthDelimited) {
                continue;  // kept among the unknown fields by the parse, which the scan has counted
            }
            if (part.number == 1) {
                entry.type_url = part.content;
            } else if (part.number == 2) {
                entry.value = part.content;
            }
        }
        // Returning here leaves well_formed at its initial false.
        if (any.broken() || !IsValidUtf8(entry.type_url)) {
            return split;
        }
        split.tracks.push_back(entry);
    }
    // Next returns false both at the end and at a break; only broken() tells them apart.
    split.well_formed = !reader.broken();
    return split;
}

SplitTrack SplitCurveLines(std::string_view track) {
    SplitTrack split;
    WireReader reader(track);
    WireReader::Field field;
    std::string pattern_bytes;
    while (reader.Next(&field)) {
        if (field.number != proto::SingingTrack::kPatternListFieldNumber ||
            field.wire_type != WireReader::kLengthDelimited) {
            split.without_lines.append(track.substr(field.start, field.end - field.start));
            continue;
        }
        pattern_bytes.clear();
        StoredLineEnds ends;
        // Stripped into a buffer of its own first, because the length prefix goes before the bytes
        // and is known only once the lines are gone.
        const size_t whole = StripPattern(field.content, &pattern_bytes, &ends);
        AppendVarint(&split.without_lines,
                     (uint64_t{proto::SingingTrack::kPatternListFieldNumber} << 3) | WireReader::kLengthDelimited);
        AppendVarint(&split.without_lines, pattern_bytes.size());
        split.without_lines.append(pattern_bytes);
        split.patterns.push_back({field.content.substr(0, whole), ends});
        // A break starts at a byte that exists, so `whole` falls short of the content exactly when
        // the pattern broke.
        if (whole != field.content.size()) {
            return split;  // the parse stops inside this pattern
        }
    }
    if (reader.broken()) {
        split.without_lines.append(track.substr(reader.position()));
    }
    return split;
}

}  // namespace zerlin
