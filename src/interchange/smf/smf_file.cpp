/*
 * Converts between Standard MIDI File bytes and lists of events, one list per track. Reading goes
 * through SmfReader: Begin checks the header, then each NextTrack call decodes one track chunk,
 * turning delta times into absolute ticks. Writing goes through SmfWriter in a fixed order: Begin,
 * AddTrack once per declared track, then Finish; a failed step makes the later ones fail until the
 * next Begin. ReadSmf and WriteSmf run those sequences for a whole File. NotePairer works on
 * decoded events and fills in note durations from matching note-on and note-off events.
 */
#include "interchange/smf/smf_file.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace zerlin::smf {
namespace {

constexpr uint32_t kMaxQuantity = 0x0FFFFFFF;  // the largest value 4 bytes of 7 bits hold

// The caller must have checked that count bytes are there. With count up to 4 no bits are lost:
// the bytes 0x01 0xE0 give 1 * 256 + 224 = 480.
uint32_t BigEndian(const uint8_t* bytes, int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

/// Reads within one chunk; every read checks the bytes left.
class Cursor {
public:
    Cursor(const uint8_t* begin, size_t size) : at_(begin), end_(begin + size) {}

    bool AtEnd() const { return at_ == end_; }
    size_t Left() const { return static_cast<size_t>(end_ - at_); }

    // At the end of the chunk nothing is read and the target keeps its old value.
    ReadStatus Byte(uint8_t* value) {
        if (at_ == end_) {
            return ReadStatus::kTruncated;
        }
        *value = *at_++;
        return ReadStatus::kOk;
    }

    // Each byte gives 7 bits, high group first, and a set top bit means another byte follows: 0x81
    // 0x48 gives 1 * 128 + 72 = 200. Four bytes that all have the top bit set are malformed, so a
    // result never exceeds 28 bits.
    ReadStatus Quantity(uint32_t* value) {
        uint32_t result = 0;
        for (int i = 0; i < 4; ++i) {
            uint8_t byte = 0;
            if (const ReadStatus status = Byte(&byte); status != ReadStatus::kOk) {
                return status;
            }
            result = (result << 7) | (byte & 0x7F);
            if ((byte & 0x80) == 0) {
                *value = result;
                return ReadStatus::kOk;
            }
        }
        return ReadStatus::kMalformed;
    }

    ReadStatus Bytes(uint32_t count, std::string* out) {
        // Comparing with the bytes left, before at_ moves, keeps a huge length from the file from
        // forming a pointer beyond the chunk or causing a large allocation.
        if (count > Left()) {
            return ReadStatus::kTruncated;
        }
        out->assign(reinterpret_cast<const char*>(at_), count);
        at_ += count;
        return ReadStatus::kOk;
    }

private:
    const uint8_t* at_;
    const uint8_t* end_;
};

// Expects a channel status, 0x80 to 0xEF. Program change (0xC0) and channel pressure (0xD0) carry
// one data byte, the others two.
int DataBytesOf(uint8_t status) {
    const uint8_t kind = status & 0xF0;
    return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

ReadStatus DataByte(Cursor& cursor, uint8_t* value) {
    if (const ReadStatus status = cursor.Byte(value); status != ReadStatus::kOk) {
        return status;
    }
    // A set top bit marks a status byte, so finding one here means the message was cut short.
    return *value < 0x80 ? ReadStatus::kOk : ReadStatus::kMalformed;
}

// Appends the decoded events to the list. On an error the events decoded so far stay in it, and
// NextTrack clears them. A chunk that ends cleanly between events is accepted even without an
// end-of-track event.
ReadStatus ReadTrack(const uint8_t* begin, size_t size, std::vector<Event>* events) {
    Cursor cursor(begin, size);
    // Deltas are up to 28 bits each, so their sum over a long track can outgrow 32 bits.
    int64_t tick = 0;
    // Zero means no channel message has been seen yet; it cannot be confused with a real status,
    // since those start at 0x80.
    uint8_t running = 0;
    while (!cursor.AtEnd()) {
        uint32_t delta = 0;
        if (const ReadStatus status = cursor.Quantity(&delta); status != ReadStatus::kOk) {
            return status;
        }
        tick += delta;
        Event event;
        event.tick = tick;
        uint8_t first = 0;
        if (const ReadStatus status = cursor.Byte(&first); status != ReadStatus::kOk) {
            return status;
        }
        ReadStatus status = ReadStatus::kOk;
        if (first < 0x80) {
            // Running status: the byte read is already the first data byte.
            if (running == 0) {
                return ReadStatus::kMalformed;
            }
            event.status = running;
            event.data1 = first;
            // The first data byte is known to be below 0x80 from the branch taken, so only the
            // second needs DataByte's check.
            if (DataBytesOf(running) == 2) {
                status = DataByte(cursor, &event.data2);
            }
        } else if (first < 0xF0) {
            running = first;
            event.status = first;
            status = DataByte(cursor, &event.data1);
            if (status == ReadStatus::kOk && DataBytesOf(first) == 2) {
                status = DataByte(cursor, &event.data2);
            }
        } else if (first == 0xFF || first == 0xF0 || first == 0xF7) {
            // Running status is kept across meta and system-exclusive events: some writers rely on it.
            event.status = first;
            // Only a meta event has a type byte before its length; it is kept in data1, where
            // PutEvent expects it. System-exclusive events go straight to the length.
            if (first == 0xFF) {
                status = cursor.Byte(&event.data1);
            }
            uint32_t length = 0;
            if (status == ReadStatus::kOk) {
                status = cursor.Quantity(&length);
            }
            if (status == ReadStatus::kOk) {
                status = cursor.Bytes(length, &event.payload);
            }
            // The end-of-track event itself is not added to the list. AddTrack writes one for
            // every track, so callers need not supply it.
            if (status == ReadStatus::kOk && event.IsEndOfTrack()) {
                return ReadStatus::kOk;  // bytes after it are not events
            }
        } else {
            return ReadStatus::kMalformed;  // real-time and common messages have no place in a file
        }
        if (status != ReadStatus::kOk) {
            return status;
        }
        events->push_back(std::move(event));
    }
    return ReadStatus::kOk;
}

/// Writes into storage sized beforehand, so a track of many events costs no growth steps.
class Output {
public:
    explicit Output(uint8_t* at) : at_(at) {}
    uint8_t* at() const { return at_; }

    void Byte(uint8_t value) { *at_++ = value; }

    // Collects 7-bit groups from the low end, then writes them in reverse with the top bit set on
    // all but the last: 200 becomes 0x81 0x48. The do loop makes zero come out as one zero byte.
    // Values must not exceed kMaxQuantity, or the bits above 28 are lost; AddTrack checks this
    // before each call.
    void Quantity(uint32_t value) {
        uint8_t bytes[4];
        int count = 0;
        do {
            bytes[count++] = static_cast<uint8_t>(value & 0x7F);
            value >>= 7;
        } while (value != 0 && count < 4);
        for (int i = count - 1; i >= 0; --i) {
            *at_++ = static_cast<uint8_t>(bytes[i] | (i > 0 ? 0x80 : 0));
        }
    }

    void Bytes(const std::string& data) {
        // An empty payload adds nothing after its length byte, so the copy is skipped.
        if (!data.empty()) {
            std::memcpy(at_, data.data(), data.size());
            at_ += data.size();
        }
    }

private:
    uint8_t* at_;
};

void PutBigEndian(uint32_t value, int count, std::vector<uint8_t>* out) {
    for (int i = count - 1; i >= 0; --i) {
        out->push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

/// Order of events at one tick: meta events, other messages, note offs, note ons.
uint64_t ClassOf(const Event& event) {
    // These numbers become the low two bits of the sort key in AddTrack, so they must stay within
    // 0 to 3. Note offs come before note ons so that a key repeated at one tick is released before
    // it is struck again.
    if (event.IsMeta()) {
        return 0;
    }
    if (event.IsNoteOff()) {
        return 2;
    }
    if (event.IsNoteOn()) {
        return 3;
    }
    return 1;
}

/// The most bytes one event takes: delta, status, meta type, length and data.
size_t MaxBytesOf(const Event& event) { return 4 + 2 + 4 + (event.status >= 0xF0 ? event.payload.size() : 1); }

/// Ticks beyond this cannot be reached by any file: each of at most 2^32 events moves on by at
/// most 0x0FFFFFFF. Below it, tick * 4 + class cannot overflow the sort key.
constexpr int64_t kMaxTick = int64_t{1} << 60;

// Writes the event without its delta, which AddTrack has already put out. The status byte is
// written every time, never left to running status. Data bytes are masked to 7 bits so that none
// can be read back as a status.
void PutEvent(const Event& event, Output& out) {
    out.Byte(event.status);
    if (event.status < 0xF0) {
        out.Byte(event.data1 & 0x7F);
        if (DataBytesOf(event.status) == 2) {
            out.Byte(event.data2 & 0x7F);
        }
        return;
    }
    if (event.IsMeta()) {
        out.Byte(event.data1);
    }
    out.Quantity(static_cast<uint32_t>(event.payload.size()));
    out.Bytes(event.payload);
}

}  // namespace

// Starts a new file and drops what an earlier one left. The limits match the header's 16-bit
// fields, and a division up to 0x7FFF keeps the top bit clear, so it always means ticks per
// quarter note.
bool SmfWriter::Begin(int format, int division, size_t track_count) {
    bytes_.clear();
    tracks_left_ = track_count;
    ok_ = track_count <= 0xFFFF && division > 0 && division <= 0x7FFF && format >= 0 && format <= 2;
    if (!ok_) {
        return false;
    }
    // The last four bytes are the header length, 6: three fields of two bytes each.
    bytes_.insert(bytes_.end(), {'M', 'T', 'h', 'd', 0, 0, 0, 6});
    PutBigEndian(static_cast<uint32_t>(format), 2, &bytes_);
    PutBigEndian(static_cast<uint32_t>(track_count), 2, &bytes_);
    PutBigEndian(static_cast<uint32_t>(division), 2, &bytes_);
    return true;
}

// Sorts order_ by key, keeping entries with equal keys in the order they were added. It splits the
// entries by class, since each class is often nearly sorted by itself, puts each part in order,
// then merges the four parts in two rounds.
void SmfWriter::SortOrder() {
    const auto by_key = [](const std::pair<uint64_t, size_t>& left, const std::pair<uint64_t, size_t>& right) {
        return left.first < right.first;
    };
    for (auto& part : by_class_) {
        part.clear();
    }
    for (const auto& entry : order_) {
        by_class_[entry.first & 3].push_back(entry);
    }
    for (auto& part : by_class_) {
        // Mostly in order with a few added after (a tempo map after the lyrics, say): sort only
        // from the first step back and merge, which keeps equal keys in the order added.
        const auto tail = std::is_sorted_until(part.begin(), part.end(), by_key);
        if (tail != part.end()) {
            std::stable_sort(tail, part.end(), by_key);
            std::inplace_merge(part.begin(), tail, part.end(), by_key);
        }
    }
    // Keys of different classes never tie and each class keeps the order added among equal keys:
    // merging the classes gives the stable sort of the whole track.
    for (size_t half = 0; half < 2; ++half) {
        const auto& first = by_class_[2 * half];
        const auto& second = by_class_[2 * half + 1];
        merged_[half].resize(first.size() + second.size());
        std::merge(first.begin(), first.end(), second.begin(), second.end(), merged_[half].begin(), by_key);
    }
    // The merged halves are copies and together hold as many entries as order_, so its storage can
    // be overwritten in place without resizing.
    std::merge(merged_[0].begin(), merged_[0].end(), merged_[1].begin(), merged_[1].end(), order_.begin(), by_key);
}

// Encodes one track and appends it to bytes_ only once it is complete. The events may come in any
// order. On failure bytes_ is unchanged, but ok_ stays false, so no further track or Finish
// succeeds before a new Begin.
bool SmfWriter::AddTrack(const std::vector<Event>& events) {
    if (!ok_ || tracks_left_ == 0) {
        ok_ = false;
        return false;
    }
    --tracks_left_;
    ok_ = false;  // until this track is whole
    order_.clear();
    order_.reserve(events.size());
    int64_t end_tick = 0;
    size_t most_bytes = 8 + 4 + 3;  // chunk head, end of track
    bool sorted = true;
    for (size_t i = 0; i < events.size(); ++i) {
        const Event& event = events[i];
        if (event.tick < 0 || event.tick > kMaxTick || (event.status >= 0xF0 && event.payload.size() > kMaxQuantity)) {
            return false;
        }
        // End-of-track events are left out of the sort and only their latest tick is kept, so
        // exactly one is written, after everything else.
        if (event.IsEndOfTrack()) {
            end_tick = std::max(end_tick, event.tick);
            continue;
        }
        // The tick fills the upper bits and the class the lower two, so one comparison orders by
        // time first. At tick 480 a note off gets 480 * 4 + 2 = 1922 and a note on 1923.
        const uint64_t key = (static_cast<uint64_t>(event.tick) << 2) | ClassOf(event);
        sorted = sorted && (order_.empty() || order_.back().first <= key);
        order_.emplace_back(key, i);
        most_bytes += MaxBytesOf(event);
    }
    if (!sorted) {
        SortOrder();
    }

    // The buffer is kept between tracks and at least doubles when it grows. Its old contents may
    // be lost, since each track is written from the start. Output does no bounds checks, so
    // most_bytes must never be below what is written.
    if (most_bytes > track_capacity_) {
        track_capacity_ = std::max(most_bytes, 2 * track_capacity_);
        track_ = std::make_unique_for_overwrite<uint8_t[]>(track_capacity_);
    }
    // Leaves 8 bytes in front for the chunk head, which can be filled in only when the length is
    // known.
    uint8_t* const body = track_.get() + 8;
    Output out(body);
    int64_t previous = 0;
    for (const auto& [key, index] : order_) {
        const Event& event = events[index];
        // A gap wider than 28 bits cannot be stored as one delta, so the track is refused.
        if (event.tick - previous > kMaxQuantity) {
            return false;
        }
        out.Quantity(static_cast<uint32_t>(event.tick - previous));
        previous = event.tick;
        PutEvent(event, out);
    }
    // An end tick before the last event, or none given, yields a delta of 0: the track then ends
    // with its last event.
    const int64_t last_delta = std::max<int64_t>(0, end_tick - previous);
    if (last_delta > kMaxQuantity) {
        return false;
    }
    out.Quantity(static_cast<uint32_t>(last_delta));
    out.Byte(0xFF);
    out.Byte(kMetaEndOfTrack);
    out.Byte(0x00);

    const size_t length = static_cast<size_t>(out.at() - body);
    if (length > 0xFFFFFFFFu) {
        return false;
    }
    std::memcpy(track_.get(), "MTrk", 4);
    for (int i = 0; i < 4; ++i) {
        track_[4 + static_cast<size_t>(i)] = static_cast<uint8_t>(length >> (8 * (3 - i)));
    }
    bytes_.insert(bytes_.end(), track_.get(), body + length);
    ok_ = true;
    return true;
}

// Succeeds only when every declared track has been added. It hands over the bytes and closes the
// writer, so a second call fails until Begin; on failure the target is left untouched.
bool SmfWriter::Finish(std::vector<uint8_t>* out) {
    if (!ok_ || tracks_left_ != 0) {
        return false;
    }
    *out = std::move(bytes_);
    bytes_.clear();
    ok_ = false;
    return true;
}

Event MetaEvent(int64_t tick, uint8_t type, std::string data) {
    Event event;
    event.tick = tick;
    event.status = 0xFF;
    event.data1 = type;
    event.payload = std::move(data);
    return event;
}

Event NoteOnEvent(int64_t tick, int channel, int key, int velocity) {
    Event event;
    event.tick = tick;
    event.status = static_cast<uint8_t>(0x90 | (channel & 0x0F));
    event.data1 = static_cast<uint8_t>(key & 0x7F);
    event.data2 = static_cast<uint8_t>(velocity & 0x7F);
    return event;
}

// Uses the MIDI convention that a note on with velocity 0 is a note off.
Event NoteOffEvent(int64_t tick, int channel, int key) { return NoteOnEvent(tick, channel, key, 0); }

Event ProgramChangeEvent(int64_t tick, int channel, int program) {
    Event event;
    event.tick = tick;
    event.status = static_cast<uint8_t>(0xC0 | (channel & 0x0F));
    event.data1 = static_cast<uint8_t>(program & 0x7F);
    return event;
}

// Stores the low 24 bits, high byte first: 500000 microseconds per quarter, 120 beats per minute,
// becomes 0x07 0xA1 0x20.
Event TempoEvent(int64_t tick, uint32_t micros_per_quarter) {
    std::string data(3, '\0');
    for (int i = 0; i < 3; ++i) {
        data[static_cast<size_t>(i)] = static_cast<char>((micros_per_quarter >> (8 * (2 - i))) & 0xFF);
    }
    return MetaEvent(tick, kMetaTempo, std::move(data));
}

// Keeps the pointer rather than a copy, so the bytes must stay valid until the last NextTrack
// call.
ReadStatus SmfReader::Begin(const uint8_t* data, size_t size) {
    data_ = data;
    size_ = size;
    tracks_read_ = 0;
    track_count_ = 0;
    status_ = ReadStatus::kNotMidi;
    if (size < 8 || std::memcmp(data, "MThd", 4) != 0) {
        return status_;
    }
    const uint32_t header_length = BigEndian(data + 4, 4);
    if (header_length < 6) {
        return status_ = ReadStatus::kMalformed;
    }
    // The check above ensures size is at least 8, so the subtraction cannot wrap.
    if (header_length > size - 8) {
        return status_ = ReadStatus::kTruncated;
    }
    format_ = static_cast<int>(BigEndian(data + 8, 2));
    track_count_ = BigEndian(data + 10, 2);
    division_ = static_cast<int>(BigEndian(data + 12, 2));
    // Format 2 holds independent sequences; a division with the top bit set counts SMPTE frames.
    if (format_ > 1 || division_ == 0 || (division_ & 0x8000) != 0) {
        return status_ = ReadStatus::kUnsupported;
    }
    // Uses the stated length, so extra fields in a longer header are skipped; the usual length of
    // 6 puts the first chunk at offset 14.
    at_ = 8 + header_length;
    return status_ = ReadStatus::kOk;
}

// Returns false both after the last track and on an error, so callers must check status()
// afterwards. A file with fewer tracks than its header declares ends as truncated, and data after
// the last declared track is not looked at.
bool SmfReader::NextTrack(std::vector<Event>* events) {
    events->clear();
    while (status_ == ReadStatus::kOk && tracks_read_ < track_count_) {
        // at_ never passes size_, because each advance is checked first; that keeps this unsigned
        // subtraction from wrapping.
        if (size_ - at_ < 8) {
            status_ = ReadStatus::kTruncated;
            break;
        }
        const uint8_t* chunk = data_ + at_;
        const uint32_t length = BigEndian(chunk + 4, 4);
        at_ += 8;
        if (length > size_ - at_) {
            status_ = ReadStatus::kTruncated;
            break;
        }
        const size_t body = at_;
        // Moving on before the chunk type is tested lets chunks other than MTrk be skipped; they
        // do not count as tracks.
        at_ += length;
        if (std::memcmp(chunk, "MTrk", 4) == 0) {
            ++tracks_read_;
            status_ = ReadTrack(data_ + body, length, events);
            if (status_ != ReadStatus::kOk) {
                events->clear();
                break;
            }
            return true;
        }
    }
    return false;
}

// The target is reset first and filled only after every track has been read, so a failure leaves
// no partial result in it.
ReadStatus ReadSmf(const uint8_t* data, size_t size, File* file) {
    *file = File{};
    file->tracks.clear();
    SmfReader reader;
    if (const ReadStatus status = reader.Begin(data, size); status != ReadStatus::kOk) {
        return status;
    }
    File result;
    result.format = reader.format();
    result.division = reader.division();
    std::vector<Event> events;
    while (reader.NextTrack(&events)) {
        result.tracks.push_back(std::move(events));
        events = {};
    }
    if (reader.status() != ReadStatus::kOk) {
        return reader.status();
    }
    *file = std::move(result);
    return ReadStatus::kOk;
}

// One stack for each of 128 keys on 16 channels: channel 9, key 36 uses index 9 * 128 + 36 = 1188.
NotePairer::NotePairer() : open_(16 * 128) {}

// Expects events in time order. A note off closes the latest open note on with the same channel
// and key: ons at 0 and 100 with offs at 150 and 200 give durations 50 and 200. Both events of a
// pair get the duration; unmatched ones keep 0. Returns the number of note ons, closed or not.
size_t NotePairer::Pair(std::vector<Event>* events) {
    // Notes left open by the previous list must not be closed by this one, as the stacks hold
    // indices into that list.
    for (std::vector<size_t>& stack : open_) {
        stack.clear();
    }
    size_t note_ons = 0;
    for (size_t i = 0; i < events->size(); ++i) {
        Event& event = (*events)[i];
        event.duration = 0;
        if (event.IsNoteOn()) {
            ++note_ons;
            open_[static_cast<size_t>(event.Channel() * 128 + event.Key())].push_back(i);
        } else if (event.IsNoteOff()) {
            std::vector<size_t>& stack = open_[static_cast<size_t>(event.Channel() * 128 + event.Key())];
            if (!stack.empty()) {
                Event& on = (*events)[stack.back()];
                stack.pop_back();
                on.duration = event.tick - on.tick;
                event.duration = on.duration;
            }
        }
    }
    return note_ons;
}

// One pairer serves all tracks, reusing its stacks; notes are never matched across tracks.
void PairNotes(File* file) {
    NotePairer pairer;
    for (std::vector<Event>& events : file->tracks) {
        pairer.Pair(&events);
    }
}

// The target changes only on success, as Finish is the only step that writes to it.
bool WriteSmf(const File& file, std::vector<uint8_t>* out) {
    SmfWriter writer;
    if (!writer.Begin(file.format, file.division, file.tracks.size())) {
        return false;
    }
    for (const std::vector<Event>& events : file.tracks) {
        if (!writer.AddTrack(events)) {
            return false;
        }
    }
    return writer.Finish(out);
}

}  // namespace zerlin::smf
