#pragma once
// A Standard MIDI File as tracks of events at absolute ticks, its reader and its writer.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zerlin::smf {

/// One event of a track. Channel messages keep their status byte (channel included) and one or two
/// data bytes; meta events (status 0xFF) their type and data; system-exclusive events (0xF0 or
/// 0xF7) their data after the length.
struct Event {
    int64_t tick = 0;
    uint8_t status = 0;
    uint8_t data1 = 0;  ///< first data byte, or the meta event's type
    uint8_t data2 = 0;
    std::string payload;  ///< meta and system-exclusive data
    /// After PairNotes: for a note on and the note off that closes it, the ticks between them;
    /// 0 for an event left unpaired.
    int64_t duration = 0;

    bool IsMeta() const { return status == 0xFF; }
    bool IsMeta(uint8_t type) const { return status == 0xFF && data1 == type; }
    bool IsSysEx() const { return status == 0xF0 || status == 0xF7; }
    bool IsEndOfTrack() const { return IsMeta(0x2F); }
    bool IsNoteOn() const { return (status & 0xF0) == 0x90 && data2 != 0; }
    bool IsNoteOff() const { return (status & 0xF0) == 0x80 || ((status & 0xF0) == 0x90 && data2 == 0); }
    int Channel() const { return status & 0x0F; }
    int Key() const { return data1; }
};

inline constexpr uint8_t kMetaText = 0x01;
inline constexpr uint8_t kMetaTrackName = 0x03;
inline constexpr uint8_t kMetaLyric = 0x05;
inline constexpr uint8_t kMetaEndOfTrack = 0x2F;
inline constexpr uint8_t kMetaTempo = 0x51;
inline constexpr uint8_t kMetaSequencerSpecific = 0x7F;

Event MetaEvent(int64_t tick, uint8_t type, std::string data);
Event NoteOnEvent(int64_t tick, int channel, int key, int velocity);
/// A note off written as a note on with velocity 0.
Event NoteOffEvent(int64_t tick, int channel, int key);
Event ProgramChangeEvent(int64_t tick, int channel, int program);
/// Microseconds per quarter note, 24 bits big-endian.
Event TempoEvent(int64_t tick, uint32_t micros_per_quarter);

struct File {
    int format = 1;
    int division = 480;  ///< ticks per quarter note
    std::vector<std::vector<Event>> tracks;
};

enum class ReadStatus {
    kOk,
    kNotMidi,      ///< no "MThd" header chunk at the start
    kUnsupported,  ///< format 2, division 0 or a time-code division
    kTruncated,    ///< a chunk, an event or a track count runs past the bytes
    kMalformed,    ///< a quantity longer than 4 bytes, a data byte without status, a status a file cannot hold
};

/// Parses the bytes into `file`, events in file order; chunks other than "MTrk" are skipped and
/// each track ends at its end-of-track event, which is not kept. On failure `file` is left empty.
ReadStatus ReadSmf(const uint8_t* data, size_t size, File* file);

/// ReadSmf one track at a time into storage the caller keeps, so a caller can go on with each
/// track while it is still in cache and read the next one into the same storage. The bytes must
/// outlive the reader.
class SmfReader {
public:
    /// Reads the header chunk; kOk when the tracks it announces can be read.
    ReadStatus Begin(const uint8_t* data, size_t size);
    int format() const { return format_; }
    int division() const { return division_; }
    /// The number of tracks the header announces.
    size_t track_count() const { return track_count_; }
    /// Replaces `events` (keeping its storage) with the next track's events, as ReadSmf gives
    /// them. False once every announced track is read, or at the first fault (see status).
    bool NextTrack(std::vector<Event>* events);
    /// What stopped the reading: kOk when it ended with the last track.
    ReadStatus status() const { return status_; }

private:
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t at_ = 0;
    int format_ = 1;
    int division_ = 480;
    size_t track_count_ = 0;
    size_t tracks_read_ = 0;
    ReadStatus status_ = ReadStatus::kNotMidi;
};

/// Per track, a note off closes the most recent open note on of its channel and key; both get
/// the ticks between them as `duration`.
void PairNotes(File* file);

/// PairNotes one track at a time, so a caller can go on with each track while it is still in
/// cache; keeps its work space between tracks.
class NotePairer {
public:
    NotePairer();
    /// Returns the track's note ons, so a caller sizes what it makes of them without a pass of its own.
    size_t Pair(std::vector<Event>* events);

private:
    /// Per channel and key, the indices of the note ons still open, newest last.
    std::vector<std::vector<size_t>> open_;
};

/// Writes format, track count and division as given, then each track sorted stably by tick and,
/// at one tick, meta events, other messages, note offs, note ons; one end-of-track event ends every
/// track (at the latest tick of the track or of its own end-of-track event). False, with `out`
/// untouched, for a negative tick, a delta beyond 0x0FFFFFFF or a chunk too long for its length field.
bool WriteSmf(const File& file, std::vector<uint8_t>* out);

/// WriteSmf one track at a time, so a caller can make each track's events in turn and reuse
/// their storage. The bytes are those WriteSmf writes for the same tracks.
class SmfWriter {
public:
    /// False (and nothing more written) when the header cannot hold these values.
    bool Begin(int format, int division, size_t track_count);
    /// False, with the writer failed from then on, for the faults WriteSmf refuses.
    bool AddTrack(const std::vector<Event>& events);
    /// The whole file; false when a step failed or fewer tracks were added than announced.
    bool Finish(std::vector<uint8_t>* out);

private:
    /// Sorts `order_` stably by key. A track's events mix the classes (a note off is added after
    /// its note on, the next lyric after that note off) while each class mostly comes in tick
    /// order, so each class is put in order alone and the classes are merged.
    void SortOrder();

    std::vector<uint8_t> bytes_;
    /// The track being written, sized for its largest possible encoding; kept between tracks.
    std::unique_ptr<uint8_t[]> track_;
    size_t track_capacity_ = 0;
    /// Per event of the track being written: its sort key and its index.
    std::vector<std::pair<uint64_t, size_t>> order_;
    /// Work space of SortOrder, kept between tracks: `order_` split by event class, then classes
    /// 0 and 1 and classes 2 and 3 merged.
    std::array<std::vector<std::pair<uint64_t, size_t>>, 4> by_class_;
    std::array<std::vector<std::pair<uint64_t, size_t>>, 2> merged_;
    size_t tracks_left_ = 0;
    bool ok_ = false;
};

}  // namespace zerlin::smf
