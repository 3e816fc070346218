#include "works/project/internal/model_scan.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/wire_format_lite.h>

#include <array>
#include <cstdint>
#include <string>

#include "works/bean/work_limits.h"
#include "works/project/works_parse_error.h"

namespace zerlin {

namespace {

using google::protobuf::io::CodedInputStream;
using google::protobuf::internal::WireFormatLite;

// Field numbers of the schema (zerlin_model.proto) that the pass looks into.
constexpr int kModelTempoList = 4;
constexpr int kModelBeatList = 5;
constexpr int kModelTrackList = 6;
constexpr int kModelToneList = 14;
constexpr int kModelMarkList = 18;
constexpr int kAnyTypeUrl = 1;
constexpr int kAnyValue = 2;
constexpr int kTrackPatternList = 8;
constexpr int kPatternRealDur = 4;
constexpr int kPatternNoteList = 8;  // the audio file path of an audio pattern
constexpr int kFirstLine = 9;        // the curve lines are fields 9 to 17 of a singing pattern
constexpr int kLastLine = 17;

// A note holds two texts and a few numbers; a timeline point one text and a few numbers.
constexpr qint64 kMaxNoteBytes = 2 * kMaxTextBytes + 256;
constexpr qint64 kMaxPointBytes = kMaxTextBytes + 64;

[[noreturn]] void RefuseModel() { throw WorksParseError(WorksParseError::kProtoParseFailed); }

struct Malformed {};

class WireScan {
public:
    explicit WireScan(CodedInputStream* in) : in_(in) {}

    void Model() {
        std::array<qint64, 4> points{};
        Fields([&](int field, uint32_t length) {
            switch (field) {
                case kModelTempoList: Count(&points[0], kMaxTimelinePoints); break;
                case kModelBeatList: Count(&points[1], kMaxTimelinePoints); break;
                case kModelToneList: Count(&points[2], kMaxTimelinePoints); break;
                case kModelMarkList: Count(&points[3], kMaxTimelinePoints); break;
                case kModelTrackList:
                    Count(&tracks_, kMaxTrackCount);
                    Nested(length, [this] { Track(); });
                    return;
                default: break;
            }
            Bounded(length, field == kModelTrackList ? 0 : kMaxPointBytes);
        });
    }

private:
    // Calls `each` for every length-delimited field of the current message, with the input
    // positioned at its content; `each` consumes it. Other fields are skipped.
    template <typename Each>
    void Fields(Each each) {
        for (;;) {
            const uint32_t tag = in_->ReadTag();
            if (tag == 0) {
                if (!in_->ConsumedEntireMessage()) {
                    throw Malformed{};
                }
                return;
            }
            const int field = WireFormatLite::GetTagFieldNumber(tag);
            if (WireFormatLite::GetTagWireType(tag) == WireFormatLite::WIRETYPE_LENGTH_DELIMITED) {
                uint32_t length = 0;
                if (!in_->ReadVarint32(&length)) {
                    throw Malformed{};
                }
                each(field, length);
            } else if (WireFormatLite::GetTagWireType(tag) == WireFormatLite::WIRETYPE_VARINT && field == kPatternRealDur) {
                uint64_t value = 0;
                if (!in_->ReadVarint64(&value)) {
                    throw Malformed{};
                }
                last_varint4_ = static_cast<int32_t>(value);
            } else if (!WireFormatLite::SkipField(in_, tag)) {
                throw Malformed{};
            }
        }
    }

    template <typename Body>
    void Nested(uint32_t length, Body body) {
        const CodedInputStream::Limit limit = in_->PushLimit(static_cast<int>(length));
        body();
        if (in_->BytesUntilLimit() != 0) {
            throw Malformed{};
        }
        in_->PopLimit(limit);
    }

    // Skips a field's content, refusing it when longer than `max_bytes` (0: no bound).
    void Bounded(uint32_t length, qint64 max_bytes) {
        if (max_bytes > 0 && length > max_bytes) {
            RefuseModel();
        }
        if (!in_->Skip(static_cast<int>(length))) {
            throw Malformed{};
        }
    }

    static void Count(qint64* count, qint64 max) {
        if (++*count > max) {
            RefuseModel();
        }
    }

    void Track() {
        // Writers put the type URL before the value; a track whose value comes first is counted
        // as a singing track, the stricter of the two.
        sing_ = true;
        Fields([this](int field, uint32_t length) {
            if (field == kAnyTypeUrl) {
                if (length > kMaxTextBytes) {
                    RefuseModel();
                }
                std::string url;
                if (!in_->ReadString(&url, static_cast<int>(length))) {
                    throw Malformed{};
                }
                sing_ = !url.ends_with("/zerlin.proto.AudioTrack");
                return;
            }
            if (field != kAnyValue) {
                Bounded(length, kMaxTextBytes);
                return;
            }
            Nested(length, [this] {
                Fields([this](int track_field, uint32_t track_length) {
                    if (track_field == kTrackPatternList) {
                        Count(&patterns_, kMaxPatternCount);
                        Nested(track_length, [this] { Pattern(); });
                    } else {
                        Bounded(track_length, kMaxTextBytes);
                    }
                });
            });
        });
    }

    void Pattern() {
        std::array<qint64, kLastLine - kFirstLine + 1> nodes{};
        last_varint4_ = 0;
        Fields([&](int field, uint32_t length) {
            if (field == kPatternNoteList) {
                Count(&notes_, kMaxNoteCount);
                Bounded(length, kMaxNoteBytes);
            } else if (field >= kFirstLine && field <= kLastLine) {
                Count(&nodes[static_cast<size_t>(field - kFirstLine)], kMaxWorkTicks + 1LL);
                Bounded(length, 64);
            } else {
                Bounded(length, kMaxTextBytes);
            }
        });
        if (!sing_) {
            return;  // an audio clip holds no curves
        }
        // The writer puts at most one node per tick of the pattern in each line.
        const qint64 length = last_varint4_;
        if (length < 0 || length > kMaxWorkTicks) {
            RefuseModel();
        }
        pattern_ticks_ += length;
        if (pattern_ticks_ > kMaxTotalPatternTicks) {
            RefuseModel();
        }
        for (const qint64 count : nodes) {
            if (count > length + 1) {
                RefuseModel();
            }
        }
    }

    CodedInputStream* in_;
    qint64 tracks_ = 0;
    qint64 patterns_ = 0;
    qint64 notes_ = 0;
    qint64 pattern_ticks_ = 0;
    int32_t last_varint4_ = 0;  // real_dur of the pattern being scanned
    bool sing_ = true;          // the track being scanned is a singing track
};

}  // namespace

void ScanProjectWire(google::protobuf::io::ZeroCopyInputStream* input) {
    CodedInputStream in(input);
    in.SetTotalBytesLimit(static_cast<int>(kMaxProjectFileBytes));
    try {
        WireScan(&in).Model();
    } catch (const Malformed&) {
        // Left to the parse.
    }
}

}  // namespace zerlin
