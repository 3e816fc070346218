#include "works/project/internal/model_scan.h"

#include <google/protobuf/any.pb.h>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/empty.pb.h>
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/wire_format_lite.h>

#include <QString>
#include <QVersionNumber>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "works/project/internal/curve_line.h"
#include "works/project/internal/load_limits.h"
#include "works/project/internal/wire_reader.h"
#include "works/project/works_parse_error.h"
#include "zerlin_model.pb.h"

namespace zerlin {

namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::io::CodedInputStream;
using google::protobuf::internal::WireFormatLite;

[[noreturn]] void RefuseDamaged() {
    throw WorksParseError(WorksParseError::kProtoParseFailed, WorksParseError::Detail::kDamaged);
}

void Count(qint64* count, qint64 max, WorkLimit limit) {
    if (++*count > max) {
        RefuseBeyond(limit);
    }
}

struct Malformed {};

// The wire type a declared field is written with; anything else lands among the unknown fields.
WireFormatLite::WireType DeclaredWireType(const FieldDescriptor& field) {
    switch (field.type()) {
        case FieldDescriptor::TYPE_FLOAT:
        case FieldDescriptor::TYPE_FIXED32:
        case FieldDescriptor::TYPE_SFIXED32: return WireFormatLite::WIRETYPE_FIXED32;
        case FieldDescriptor::TYPE_DOUBLE:
        case FieldDescriptor::TYPE_FIXED64:
        case FieldDescriptor::TYPE_SFIXED64: return WireFormatLite::WIRETYPE_FIXED64;
        case FieldDescriptor::TYPE_STRING:
        case FieldDescriptor::TYPE_BYTES:
        case FieldDescriptor::TYPE_MESSAGE: return WireFormatLite::WIRETYPE_LENGTH_DELIMITED;
        case FieldDescriptor::TYPE_GROUP: return WireFormatLite::WIRETYPE_START_GROUP;
        default: return WireFormatLite::WIRETYPE_VARINT;
    }
}

// The declared fields of a schema message by number, so the scan looks each field up without
// a search. The schema numbers its fields below 32.
class FieldTable {
public:
    explicit FieldTable(const Descriptor& type) : type_(&type) {
        for (int i = 0; i < type.field_count(); ++i) {
            const FieldDescriptor* field = type.field(i);
            if (field->number() < kSize) {
                fields_[static_cast<size_t>(field->number())] = field;
            }
        }
    }
    const FieldDescriptor* Find(int number) const {
        return number >= 0 && number < kSize ? fields_[static_cast<size_t>(number)] : type_->FindFieldByNumber(number);
    }
    static const FieldTable& Of(const Descriptor& type) {
        static const std::vector<FieldTable> tables = [] {
            std::vector<FieldTable> all;
            for (const Descriptor* d :
                 {proto::AppModel::descriptor(), proto::SongTempo::descriptor(), proto::SongBeat::descriptor(),
                  proto::BeatSize::descriptor(), proto::SongTone::descriptor(), proto::SongMark::descriptor(),
                  proto::Master::descriptor(), proto::SingingTrack::descriptor(), proto::AudioTrack::descriptor(),
                  proto::SingingPattern::descriptor(), proto::AudioPattern::descriptor(), proto::Note::descriptor(),
                  proto::Vibrato::descriptor()}) {
                all.emplace_back(*d);
            }
            return all;
        }();
        for (const FieldTable& table : tables) {
            if (table.type_ == &type) {
                return table;
            }
        }
        static const FieldTable none(*google::protobuf::Empty::descriptor());
        return none;
    }

private:
    static constexpr int kSize = 32;
    const Descriptor* type_;
    std::array<const FieldDescriptor*, kSize> fields_{};
};

// Splits one singing track's value as the scan walks it, into what SplitCurveLines makes of it:
// the track's fields but the patterns' curve lines, copied from the bytes, and each pattern's
// stored lines decoded. Gives up (usable false) at the first node that does not hold together,
// leaving that track to SplitCurveLines.
struct TrackSplitter {
    SplitTrack split;
    std::string pattern_bytes;  // the pattern under way, without its lines
    bool usable = true;

    void Keep(std::string_view field, bool in_pattern) {
        if (usable) {
            (in_pattern ? pattern_bytes : split.without_lines).append(field);
        }
    }
    void EndPattern() {
        if (!usable) {
            return;
        }
        for (uint64_t value : {(uint64_t{proto::SingingTrack::kPatternListFieldNumber} << 3) | 2u,
                               uint64_t{pattern_bytes.size()}}) {
            while (value >= 0x80) {
                split.without_lines.push_back(static_cast<char>((value & 0x7F) | 0x80));
                value >>= 7;
            }
            split.without_lines.push_back(static_cast<char>(value));
        }
        split.without_lines.append(pattern_bytes);
        pattern_bytes.clear();
    }
};

class WireScan {
public:
    WireScan(CodedInputStream* in, WireBudget* budget, const char* bytes = nullptr)
        : in_(in), budget_(budget), bytes_(bytes) {}

    void Model(ModelScan* result) {
        result_ = result;
        Message(*proto::AppModel::descriptor());
    }

    void Track(bool singing) {
        Message(singing ? *proto::SingingTrack::descriptor() : *proto::AudioTrack::descriptor());
    }

private:
    // Walks the fields of a message of `type` to the current limit, descending into the
    // messages the parse will build.
    void Message(const Descriptor& type) {
        const bool sing_pattern = &type == proto::SingingPattern::descriptor();
        // Fields of a track being split, or of one of its patterns, are kept as they pass.
        const bool split_track = splitter_ != nullptr && &type == proto::SingingTrack::descriptor();
        const bool split_pattern = splitter_ != nullptr && sing_pattern;
        const FieldTable& table = FieldTable::Of(type);
        std::array<qint64, 9> line_nodes{};
        qint64 pattern_nodes = 0;
        int32_t real_dur = 0;
        for (;;) {
            const int start = in_->CurrentPosition();
            uint32_t tag = 0;
            if (!NextTag(&tag)) {
                break;
            }
            const int number = static_cast<int>(WireFormatLite::GetTagFieldNumber(tag));
            // Every field but a pattern (kept by EndPattern) and a curve line (decoded) is kept as
            // it came, once passed.
            const bool keep = split_track || split_pattern;
            const auto kept = [&] {
                if (keep) {
                    splitter_->Keep(std::string_view(bytes_ + start, static_cast<size_t>(in_->CurrentPosition() - start)),
                                    split_pattern);
                }
            };
            if (sing_pattern && number >= kFirstLine && number <= kLastLine &&
                WireFormatLite::GetTagWireType(tag) == WireFormatLite::WIRETYPE_LENGTH_DELIMITED) {
                // A curve line's node, millions of them in a drawn work: no look-up of the field.
                // Never parsed as messages: the loader decodes them straight into the curves.
                // However long the pattern, a line has a node per tick at most, three lines in
                // all, and the work's patterns only so many ticks.
                uint32_t length = 0;
                if (!in_->ReadVarint32(&length)) {
                    throw Malformed{};
                }
                if (++line_nodes[static_cast<size_t>(number - kFirstLine)] > kMaxWorkTicks + 1LL ||
                    ++pattern_nodes > 3 * (kMaxWorkTicks + 1LL) ||
                    ++budget_->curve_nodes > 3 * (kMaxTotalPatternTicks + kMaxPatternCount)) {
                    RefuseDamaged();
                }
                if (split_pattern && splitter_->usable) {
                    SplitNode(number, length);
                } else {
                    Skip(length);
                }
                continue;
            }
            const FieldDescriptor* field = table.Find(number);
            if (field == nullptr || DeclaredWireType(*field) != WireFormatLite::GetTagWireType(tag)) {
                Unknown(tag);
                kept();
                continue;
            }
            if (field->type() != FieldDescriptor::TYPE_MESSAGE && field->type() != FieldDescriptor::TYPE_STRING &&
                field->type() != FieldDescriptor::TYPE_BYTES) {
                uint64_t value = 0;
                if (DeclaredWireType(*field) == WireFormatLite::WIRETYPE_VARINT) {
                    if (!in_->ReadVarint64(&value)) {
                        throw Malformed{};
                    }
                } else if (!WireFormatLite::SkipField(in_, tag)) {
                    throw Malformed{};
                }
                if (sing_pattern && number == proto::SingingPattern::kRealDurFieldNumber) {
                    real_dur = static_cast<int32_t>(value);
                }
                kept();
                continue;
            }
            uint32_t length = 0;
            if (!in_->ReadVarint32(&length)) {
                throw Malformed{};
            }
            if (field->type() != FieldDescriptor::TYPE_MESSAGE) {
                Text(type, *field, length);
                kept();
                continue;
            }
            CountElement(type, number);
            const bool pattern = split_track && number == proto::SingingTrack::kPatternListFieldNumber;
            if (pattern && splitter_->usable) {
                SplitTrack::Pattern& p = splitter_->split.patterns.emplace_back();
                p.decoded = true;
            }
            Nested(length, [&] {
                if (field->message_type() == google::protobuf::Any::descriptor()) {
                    AnyEntry();
                } else {
                    Message(*field->message_type());
                }
            });
            if (pattern) {
                splitter_->EndPattern();
            } else {
                kept();
            }
        }
        if (sing_pattern) {
            EndSingPattern(real_dur, line_nodes);
        }
    }

    // Decodes the node of a curve line of the pattern being split, its `length` bytes next.
    void SplitNode(int number, uint32_t length) {
        LineNode node;
        const void* data = nullptr;
        int available = 0;
        bool whole = false;
        if (in_->GetDirectBufferPointer(&data, &available) && static_cast<uint32_t>(available) >= length) {
            whole = DecodeCurveNode(std::string_view(static_cast<const char*>(data), length), &node.pos, &node.value);
            Skip(length);
        } else {
            std::string content;  // across two of the stream's pieces
            if (length > static_cast<uint32_t>(INT32_MAX) || !in_->ReadString(&content, static_cast<int>(length))) {
                throw Malformed{};
            }
            whole = DecodeCurveNode(content, &node.pos, &node.value);
        }
        if (!whole) {
            splitter_->usable = false;
            return;
        }
        SplitTrack::Pattern& pattern = splitter_->split.patterns.back();
        const int curve = StoredCurveOf(number);
        if (curve >= 0) {
            pattern.nodes[static_cast<size_t>(curve)].push_back(node);
            NoteStoredLineNode(number, node, &pattern.ends);
        }
    }

    // Elements of the lists a work bounds.
    void CountElement(const Descriptor& type, int number) {
        if (&type == proto::AppModel::descriptor()) {
            switch (number) {
                case proto::AppModel::kTempoListFieldNumber:
                    Count(&budget_->timeline_points[0], kMaxTimelinePoints, WorkLimit::kTimelinePoints);
                    if (result_ != nullptr) {
                        result_->looks_like_work = true;
                    }
                    break;
                case proto::AppModel::kBeatListFieldNumber:
                    Count(&budget_->timeline_points[1], kMaxTimelinePoints, WorkLimit::kTimelinePoints);
                    break;
                case proto::AppModel::kToneListFieldNumber:
                    Count(&budget_->timeline_points[2], kMaxTimelinePoints, WorkLimit::kTimelinePoints);
                    break;
                case proto::AppModel::kMarkListFieldNumber:
                    Count(&budget_->timeline_points[3], kMaxTimelinePoints, WorkLimit::kTimelinePoints);
                    break;
                case proto::AppModel::kTrackListFieldNumber:
                    Count(&budget_->tracks, kMaxTrackCount, WorkLimit::kTracks);
                    break;
                default: break;
            }
        } else if (&type == proto::SingingTrack::descriptor() || &type == proto::AudioTrack::descriptor()) {
            if (number == proto::SingingTrack::kPatternListFieldNumber) {
                Count(&budget_->patterns, kMaxPatternCount, WorkLimit::kPatterns);
            }
        } else if (&type == proto::SingingPattern::descriptor() && number == proto::SingingPattern::kNoteListFieldNumber) {
            Count(&budget_->notes, kMaxNoteCount, WorkLimit::kNotes);
        }
    }

    // A track entry. Its value is the bytes the parse keeps; when it follows its type URL, as
    // writers put them, it is scanned here as the track it names, before anything is read into
    // memory. Whether that was the entry's one value is noted for the loader.
    void AnyEntry() {
        std::string url;
        int urls = 0;
        int values = 0;
        bool scanned = false;
        std::optional<SplitTrack> split;
        for (uint32_t tag = 0; NextTag(&tag);) {
            const int number = static_cast<int>(WireFormatLite::GetTagFieldNumber(tag));
            if ((number != google::protobuf::Any::kTypeUrlFieldNumber &&
                 number != google::protobuf::Any::kValueFieldNumber) ||
                WireFormatLite::GetTagWireType(tag) != WireFormatLite::WIRETYPE_LENGTH_DELIMITED) {
                Unknown(tag);
                continue;
            }
            uint32_t length = 0;
            if (!in_->ReadVarint32(&length)) {
                throw Malformed{};
            }
            if (number == google::protobuf::Any::kTypeUrlFieldNumber) {
                if (length > kMaxTextBytes) {
                    RefuseBeyond(WorkLimit::kText);
                }
                ++urls;
                if (!in_->ReadString(&url, static_cast<int>(length))) {
                    throw Malformed{};
                }
                continue;
            }
            ++values;
            const bool sing = url.ends_with("/zerlin.proto.SingingTrack");
            if (urls == 1 && values == 1 && (sing || url.ends_with("/zerlin.proto.AudioTrack")) &&
                length <= static_cast<uint32_t>(in_->BytesUntilTotalBytesLimit())) {
                // A value that breaks off is no error of the file: the loader reads what came
                // before the break, and scans it itself.
                const WireBudget before = *budget_;
                const int end = in_->CurrentPosition() + static_cast<int>(length);
                const CodedInputStream::Limit limit = in_->PushLimit(static_cast<int>(length));
                // Only a track of the model's list is split; the one that holds this entry, if
                // any, keeps it as it came.
                TrackSplitter* const outer = splitter_;
                std::optional<TrackSplitter> splitter;
                if (sing && bytes_ != nullptr && outer == nullptr) {
                    splitter.emplace();
                }
                splitter_ = splitter ? &*splitter : nullptr;
                try {
                    Message(sing ? *proto::SingingTrack::descriptor() : *proto::AudioTrack::descriptor());
                    scanned = in_->BytesUntilLimit() == 0;
                } catch (const Malformed&) {
                }
                splitter_ = outer;
                in_->PopLimit(limit);
                if (!scanned) {
                    *budget_ = before;
                    Skip(static_cast<uint32_t>(end - in_->CurrentPosition()));
                } else if (splitter && splitter->usable) {
                    split = std::move(splitter->split);
                }
            } else {
                Skip(length);
            }
        }
        if (result_ != nullptr) {
            const bool whole = scanned && urls == 1 && values == 1;
            result_->tracks_scanned.push_back(whole);
            result_->track_splits.push_back(whole ? std::move(split) : std::nullopt);
        }
    }

    void Text(const Descriptor& type, const FieldDescriptor& field, uint32_t length) {
        if (field.type() == FieldDescriptor::TYPE_STRING) {
            if (length > kMaxTextBytes) {
                RefuseBeyond(WorkLimit::kText);
            }
            // The saved path and the version are not texts of the work.
            const bool model_field = &type == proto::AppModel::descriptor();
            if (model_field && field.number() == proto::AppModel::kVersionFieldNumber) {
                Version(length);
                return;
            }
            if (!(model_field && field.number() == proto::AppModel::kProjectFilePathFieldNumber)) {
                budget_->text_bytes += length;
                if (budget_->text_bytes > 3 * static_cast<qint64>(kMaxTotalTextLength)) {
                    RefuseBeyond(WorkLimit::kText);
                }
            }
        }
        Skip(length);
    }

    void Version(uint32_t length) {
        std::string text;
        if (!in_->ReadString(&text, static_cast<int>(length))) {
            throw Malformed{};
        }
        if (result_ != nullptr &&
            !QVersionNumber::fromString(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))).isNull()) {
            result_->looks_like_work = true;
        }
    }

    void EndSingPattern(int32_t real_dur, const std::array<qint64, 9>& line_nodes) {
        if (real_dur < 0 || real_dur > kMaxWorkTicks) {
            RefuseBeyond(WorkLimit::kPatternLength);
        }
        budget_->pattern_ticks += real_dur;
        if (budget_->pattern_ticks > kMaxTotalPatternTicks) {
            RefuseBeyond(WorkLimit::kTotalPatternLength);
        }
        // The writer puts at most one node per tick of the pattern in each of three lines.
        qint64 total = 0;
        for (const qint64 count : line_nodes) {
            if (count > qint64{real_dur} + 1) {
                RefuseDamaged();
            }
            total += count;
        }
        if (total > 3 * (qint64{real_dur} + 1)) {
            RefuseDamaged();
        }
    }

    // The next field's tag; false where the message ends as it should.
    bool NextTag(uint32_t* tag) {
        *tag = in_->ReadTag();
        if (*tag != 0) {
            return true;
        }
        if (!in_->ConsumedEntireMessage()) {
            throw Malformed{};
        }
        return false;
    }

    // A field the parse keeps among the unknown fields; a group keeps every field inside it.
    void Unknown(uint32_t tag) {
        const int start = in_->CurrentPosition();
        CountUnknown();
        switch (WireFormatLite::GetTagWireType(tag)) {
            case WireFormatLite::WIRETYPE_START_GROUP: {
                const int number = static_cast<int>(WireFormatLite::GetTagFieldNumber(tag));
                for (;;) {
                    const uint32_t inner = in_->ReadTag();
                    if (inner == 0) {
                        throw Malformed{};
                    }
                    if (inner == WireFormatLite::MakeTag(number, WireFormatLite::WIRETYPE_END_GROUP)) {
                        break;
                    }
                    if (WireFormatLite::GetTagWireType(inner) == WireFormatLite::WIRETYPE_END_GROUP) {
                        throw Malformed{};
                    }
                    if (++group_depth_ > kMaxGroupDepth) {
                        throw Malformed{};
                    }
                    Unknown(inner);
                    --group_depth_;
                }
                break;
            }
            case WireFormatLite::WIRETYPE_END_GROUP: throw Malformed{};
            default:
                if (!WireFormatLite::SkipField(in_, tag)) {
                    throw Malformed{};
                }
                break;
        }
        budget_->unknown_bytes += in_->CurrentPosition() - start;
        if (budget_->unknown_bytes > kMaxUnknownFieldBytes) {
            RefuseDamaged();
        }
    }

    void CountUnknown() {
        if (++budget_->unknown_fields > kMaxUnknownFields) {
            RefuseDamaged();
        }
    }

    template <typename Body>
    void Nested(uint32_t length, Body body) {
        if (length > static_cast<uint32_t>(INT32_MAX)) {
            throw Malformed{};
        }
        const CodedInputStream::Limit limit = in_->PushLimit(static_cast<int>(length));
        body();
        if (in_->BytesUntilLimit() != 0) {
            throw Malformed{};
        }
        in_->PopLimit(limit);
    }

    void Skip(uint32_t length) {
        if (length > static_cast<uint32_t>(INT32_MAX) || !in_->Skip(static_cast<int>(length))) {
            throw Malformed{};
        }
    }

    static constexpr int kFirstLine = proto::SingingPattern::kEditedPitchLineFieldNumber;      // 9
    static constexpr int kLastLine = proto::SingingPattern::kMergeEnergyValueLineFieldNumber;  // 17
    static_assert(kLastLine - kFirstLine + 1 == 9);
    static constexpr int kMaxGroupDepth = 32;

    CodedInputStream* in_;
    WireBudget* budget_;
    const char* bytes_;  // what the input holds, when the scan splits the singing tracks
    TrackSplitter* splitter_ = nullptr;  // the singing track being split
    ModelScan* result_ = nullptr;
    int group_depth_ = 0;
};

}  // namespace

ModelScan ScanAndSplitModelWire(google::protobuf::io::ZeroCopyInputStream* input, const char* bytes,
                                WireBudget* budget) {
    CodedInputStream in(input);
    in.SetTotalBytesLimit(static_cast<int>(kMaxProjectFileBytes));
    ModelScan result;
    try {
        WireScan(&in, budget, bytes).Model(&result);
        result.well_formed = true;
    } catch (const Malformed&) {
        // Left to the parse.
    }
    return result;
}

ModelScan ScanModelWire(google::protobuf::io::ZeroCopyInputStream* input, WireBudget* budget) {
    return ScanAndSplitModelWire(input, nullptr, budget);
}

void ScanTrackWire(std::string_view track, bool singing, WireBudget* budget) {
    CodedInputStream in(reinterpret_cast<const uint8_t*>(track.data()), static_cast<int>(track.size()));
    try {
        WireScan(&in, budget).Track(singing);
    } catch (const Malformed&) {
        // The parse keeps what came before; nothing after it is read.
    }
}

}  // namespace zerlin
