// The conversion of a parsed MIDI file into patterns, tempo points and names. Kept apart from the
// file and work access so that the fuzz target builds it with the kit and the works model alone.
#include <QString>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tools/midi_project.h"
#include "tools/smf/smf_file.h"
#include "util/pinyin/pinyin.h"
#include "works/bean/note.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/tempo.h"
#include "works/bean/work_limits.h"

namespace zerlin {
namespace {

/// A file whose numbers the work cannot hold.
struct Unreadable {};

/// Track chunks a file may hold: far above any real file, so that a file of tiny tracks cannot
/// ask for thousands of patterns.
constexpr size_t kMaxMidiTracks = 256;
/// Raw file ticks beyond this could overflow the conversion; no real file comes near.
constexpr int64_t kMaxFileTicks = int64_t{1} << 40;

const QString kSlur = QStringLiteral("-");

/// Indices in insertion order, consumed from the front.
struct Queue {
    std::vector<size_t> items;
    size_t head = 0;
};

/// The notes still waiting for their note off, with the lookups the import makes kept off linear
/// scans: a chord held under a long melody would otherwise be scanned at every note off.
class SoundingNotes {
public:
    struct Entry {
        int64_t start;
        int64_t width;
        int key;
        bool alive;
    };

    void Clear() {
        entries_.clear();
        newest_.clear();
        by_width_.clear();
        last_width_queue_ = nullptr;
        for (Queue& queue : by_key_) {
            queue = {};
        }
        oldest_ = 0;
        alive_ = 0;
    }

    bool Empty() const { return alive_ == 0; }

    void Add(int64_t start, int64_t width, int key) {
        const size_t index = entries_.size();
        entries_.push_back({start, width, key, true});
        newest_.push_back(index);
        QueueOfWidth(width, true)->items.push_back(index);
        by_key_[static_cast<size_t>(key & 0x7F)].items.push_back(index);
        ++alive_;
    }

    /// The most recently started sounding note; only while not empty.
    const Entry& Newest() { return entries_[NewestIndex()]; }

    /// Removes the first sounding note of that width; false when none has it.
    bool RemoveFirstOfWidth(int64_t width, bool* was_newest) {
        Queue* const found = QueueOfWidth(width, false);
        if (found == nullptr) {
            return false;
        }
        Queue& queue = *found;
        while (queue.head < queue.items.size() && !entries_[queue.items[queue.head]].alive) {
            ++queue.head;
        }
        if (queue.head == queue.items.size()) {
            return false;
        }
        const size_t index = queue.items[queue.head++];
        *was_newest = index == NewestIndex();
        entries_[index].alive = false;
        --alive_;
        return true;
    }

    /// The key of the slur that goes on after a release at `tick`: the oldest sounding note's key,
    /// unless a note sounding across the tick is strictly closer to the released key (the earliest
    /// of the closest); only while not empty.
    int ChooseKey(int64_t tick, int released) {
        while (!entries_[oldest_].alive) {
            ++oldest_;
        }
        const int first_key = entries_[oldest_].key;
        const int first_distance = std::abs(first_key - released);
        for (int distance = 0; distance < first_distance; ++distance) {
            size_t best = SIZE_MAX;
            for (const int key : {released - distance, released + distance}) {
                if (key < 0 || key > 127) {
                    continue;
                }
                const size_t index = SpanningFront(static_cast<size_t>(key), tick);
                best = std::min(best, index);
            }
            if (best != SIZE_MAX) {
                return entries_[best].key;
            }
        }
        return first_key;
    }

private:
    /// The queue of a width, made when `add` is set (else null when none). Music repeats note
    /// lengths, so the last one asked for is kept at hand; map entries never move.
    Queue* QueueOfWidth(int64_t width, bool add) {
        if (last_width_queue_ == nullptr || last_width_ != width) {
            if (add) {
                last_width_queue_ = &by_width_[width];
            } else {
                const auto found = by_width_.find(width);
                if (found == by_width_.end()) {
                    return nullptr;
                }
                last_width_queue_ = &found->second;
            }
            last_width_ = width;
        }
        return last_width_queue_;
    }

    size_t NewestIndex() {
        while (!entries_[newest_.back()].alive) {
            newest_.pop_back();
        }
        return newest_.back();
    }

    /// The earliest sounding note of the key whose span holds the tick, or SIZE_MAX. Ticks only
    /// grow within a track, so a note that has ended by now never spans a later tick either.
    size_t SpanningFront(size_t key, int64_t tick) {
        Queue& queue = by_key_[key];
        while (queue.head < queue.items.size()) {
            const Entry& entry = entries_[queue.items[queue.head]];
            if (entry.alive && entry.start + entry.width > tick) {
                break;
            }
            ++queue.head;
        }
        if (queue.head == queue.items.size()) {
            return SIZE_MAX;
        }
        const size_t index = queue.items[queue.head];
        // Later notes of the key started no earlier, so none of them spans the tick either.
        return entries_[index].start < tick ? index : SIZE_MAX;
    }

    std::vector<Entry> entries_;
    std::vector<size_t> newest_;
    std::unordered_map<int64_t, Queue> by_width_;
    Queue* last_width_queue_ = nullptr;
    int64_t last_width_ = 0;
    std::array<Queue, 128> by_key_;
    size_t oldest_ = 0;
    size_t alive_ = 0;
};

class ProjectBuilder {
public:
    ProjectBuilder(int division, int insert_tick, int range_start, int range_end, bool a2m,
                   std::optional<float> first_bpm)
        : division_(division),
          insert_tick_(insert_tick),
          range_start_(range_start),
          range_end_(range_end),
          a2m_(a2m),
          scale_(a2m && first_bpm ? std::optional<double>(static_cast<double>(*first_bpm) / 120.0) : std::nullopt),
          project_(std::make_shared<MidiProject>()) {}

    void AddTrack(const std::vector<smf::Event>& events) {
        // Counted before any note is made: each note on makes one.
        const auto note_ons = std::count_if(events.cbegin(), events.cend(),
                                            [](const smf::Event& event) { return event.IsNoteOn(); });
        if (note_count_ + note_ons > kMaxNoteCount) {
            throw Unreadable{};
        }
        notes_.clear();
        is_slur_.clear();
        sounding_.Clear();
        lyrics_.clear();
        // One note per note on, and a few more for the slurs after a release.
        notes_.reserve(static_cast<qsizetype>(note_ons));
        is_slur_.reserve(static_cast<size_t>(note_ons));
        for (const smf::Event& event : events) {
            if (event.IsMeta(smf::kMetaTempo) && event.payload.size() == 3) {
                AddTempo(event);
            } else if (event.IsMeta(smf::kMetaTrackName)) {
                project_->track_names.append(Text(event));
            } else if (event.IsMeta(smf::kMetaLyric)) {
                AddLyric(event);
            } else if (event.IsNoteOn()) {
                NoteOn(event);
            } else if (event.IsNoteOff() && !sounding_.Empty()) {
                NoteOff(event);
            }
        }
        // Widths are final now: drop the notes that ended where they began, and measure the rest.
        int64_t end = 480;
        notes_.removeIf([&end](const std::shared_ptr<Note>& note) {
            if (note->width_pos() <= 0) {
                return true;
            }
            end = std::max<int64_t>(end, int64_t{note->start_pos()} + note->width_pos());
            return false;
        });
        if (!notes_.isEmpty()) {
            const int64_t range = int64_t{range_end_} - range_start_;
            const int64_t length = a2m_ && range > 0 ? range : end;
            CountTicks(length);
            pending_.push_back({std::move(notes_), length});
        }
    }

    /// The patterns are made only once every track is counted, so a file refused for its total
    /// length allocates no curves first.
    std::shared_ptr<MidiProject> Result() {
        for (Pending& pending : pending_) {
            AddPattern(std::move(pending.notes), pending.length);
        }
        pending_.clear();
        return project_;
    }

private:
    /// A lyric's text and, once asked for, its pronunciation: a song repeats its syllables, so each
    /// distinct text is converted and looked up once per file.
    struct Lyric {
        QString text;
        std::optional<QString> pronunciation;
    };

    Lyric& LyricOf(const smf::Event& event) {
        auto found = lyric_cache_.find(std::string_view(event.payload));
        if (found == lyric_cache_.end()) {
            found = lyric_cache_.emplace(event.payload, Lyric{Text(event), std::nullopt}).first;
        }
        return found->second;
    }

    /// Looks up a lyric's bytes without copying them into a key.
    struct BytesHash {
        using is_transparent = void;
        size_t operator()(std::string_view bytes) const { return std::hash<std::string_view>{}(bytes); }
    };

    /// A text no work could keep (see work_limits.h) refuses the file.
    static QString Text(const smf::Event& event) {
        if (event.payload.size() > static_cast<size_t>(kMaxTextBytes)) {
            throw Unreadable{};
        }
        QString text = QString::fromUtf8(event.payload.data(), static_cast<qsizetype>(event.payload.size()));
        if (text.size() > kMaxTextLength) {
            throw Unreadable{};
        }
        return text;
    }

    int Convert(int64_t ticks) const {
        if (ticks > kMaxFileTicks) {
            throw Unreadable{};
        }
        int64_t converted = ticks * 480 / division_;
        if (scale_) {
            const double scaled = *scale_ * static_cast<double>(converted);
            if (!(std::fabs(scaled) <= static_cast<double>(kMaxWorkTicks))) {
                throw Unreadable{};
            }
            converted = static_cast<int64_t>(scaled);
        }
        if (converted > kMaxWorkTicks) {
            throw Unreadable{};
        }
        return static_cast<int>(converted);
    }

    void AddTempo(const smf::Event& event) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(event.payload.data());
        const uint32_t micros = (uint32_t{bytes[0]} << 16) | (uint32_t{bytes[1]} << 8) | bytes[2];
        if (micros == 0) {
            return;  // no tempo: 60,000,000 / 0 has no meaning
        }
        if (project_->tempos.size() >= kMaxTimelinePoints) {
            throw Unreadable{};
        }
        project_->tempos.append(
            std::make_shared<Tempo>(Convert(event.tick), static_cast<float>(60000000.0 / micros)));
    }

    void EndLastNoteAt(int tick) {
        if (!notes_.isEmpty()) {
            notes_.back()->set_width_pos(tick - notes_.back()->start_pos());
        }
    }

    /// The n-th lyric of a track belongs to its n-th note (slurs counted) wherever the two stand,
    /// so whichever of them comes second joins them.
    void AddLyric(const smf::Event& event) {
        Lyric& lyric = LyricOf(event);
        const size_t index = lyrics_.size();
        lyrics_.push_back(&lyric);
        if (index < static_cast<size_t>(notes_.size()) && !is_slur_[index]) {
            SetLyric(*notes_[static_cast<qsizetype>(index)], lyric);
        }
    }

    /// A note keeps the default syllable unless its lyric has text; a slur is always "-".
    void SetLyric(Note& note, Lyric& lyric) {
        if (lyric.text.isEmpty()) {
            return;
        }
        if (!lyric.pronunciation) {
            const QString pinyin = QString::fromStdString(Pinyin::GetFirstPinyin(lyric.text));
            lyric.pronunciation = pinyin.isEmpty() ? lyric.text : pinyin;
        }
        note.set_lyric(lyric.text);
        note.SetPronunciation(*lyric.pronunciation);
    }

    void AddNote(int tick, int key, bool slur) {
        if (++note_count_ > kMaxNoteCount) {
            throw Unreadable{};
        }
        auto note = std::make_shared<Note>(tick, -1, key);
        const size_t index = static_cast<size_t>(notes_.size());
        if (slur) {
            note->set_lyric(kSlur);
            note->SetPronunciation(kSlur);
        } else if (index < lyrics_.size()) {
            SetLyric(*note, *lyrics_[index]);
        }
        notes_.push_back(std::move(note));
        is_slur_.push_back(slur);
    }

    void NoteOn(const smf::Event& event) {
        const int tick = Convert(event.tick);
        const int duration = Convert(event.duration);
        bool slur = false;
        if (!sounding_.Empty()) {
            EndLastNoteAt(tick);
            const SoundingNotes::Entry& newest = sounding_.Newest();
            slur = newest.start + newest.width != tick;  // the sounding syllable goes on over this key
        }
        AddNote(tick, event.Key(), slur);
        sounding_.Add(tick, duration, event.Key());
    }

    void NoteOff(const smf::Event& event) {
        const int tick = Convert(event.tick);
        const int duration = Convert(event.duration);
        bool was_newest = false;
        const bool found = sounding_.RemoveFirstOfWidth(duration, &was_newest);
        if (found && !sounding_.Empty()) {
            if (was_newest) {
                // The top note let go while older ones still sound: the voice falls back to one of them.
                EndLastNoteAt(tick);
                AddNote(tick, sounding_.ChooseKey(tick, event.Key()), true);
            }
            return;
        }
        EndLastNoteAt(tick);
    }

    void CountTicks(int64_t length) {
        total_ticks_ += length;
        if (length > kMaxWorkTicks || total_ticks_ > kMaxTotalPatternTicks) {
            throw Unreadable{};
        }
    }

    /// `length`: the range in vocal-to-MIDI mode, else the end of the last note, at least one quarter.
    void AddPattern(QList<std::shared_ptr<Note>> notes, int64_t length) {
        std::shared_ptr<SingPattern> pattern;
        if (a2m_ && int64_t{range_end_} - range_start_ > 0) {
            pattern = std::make_shared<SingPattern>(range_start_, static_cast<int>(length));
            notes.removeIf([this](const std::shared_ptr<Note>& note) {
                const int64_t start = int64_t{insert_tick_} + note->start_pos();
                if (start >= range_start_ && start + note->width_pos() <= range_end_) {
                    note->set_start_pos(static_cast<int>(start - range_start_));
                    return false;
                }
                return true;
            });
        } else {
            pattern = std::make_shared<SingPattern>(insert_tick_, static_cast<int>(length));
        }
        pattern->AddNotes(std::move(notes));
        project_->patterns.append(std::move(pattern));
    }

    int division_;
    int insert_tick_;
    int range_start_;
    int range_end_;
    bool a2m_;
    std::optional<double> scale_;
    std::shared_ptr<MidiProject> project_;
    int64_t total_ticks_ = 0;
    int64_t note_count_ = 0;

    /// A counted track's notes and the length of its pattern.
    struct Pending {
        QList<std::shared_ptr<Note>> notes;
        int64_t length;
    };

    QList<std::shared_ptr<Note>> notes_;
    std::vector<bool> is_slur_;  ///< per note of notes_: made as a slur
    std::vector<Pending> pending_;
    SoundingNotes sounding_;
    std::vector<Lyric*> lyrics_;
    std::unordered_map<std::string, Lyric, BytesHash, std::equal_to<>> lyric_cache_;
};

}  // namespace

std::shared_ptr<MidiProject> MidiProjectFromBytes(const QByteArray& bytes, int insertTick, int rangeStart,
                                                  int rangeEnd, bool vocalToMidi, std::optional<float> firstTempoBpm) {
    if (bytes.size() > kMaxMidiFileBytes) {
        return nullptr;
    }
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    smf::SmfReader reader;
    if (reader.Begin(data, static_cast<size_t>(bytes.size())) != smf::ReadStatus::kOk ||
        reader.track_count() > kMaxMidiTracks) {
        return nullptr;
    }
    try {
        ProjectBuilder builder(reader.division(), insertTick, rangeStart, rangeEnd, vocalToMidi, firstTempoBpm);
        smf::NotePairer pairer;
        // One track's events at a time, read, paired and converted while in cache, into storage
        // reused for the next: the whole file's events are never held at once.
        std::vector<smf::Event> track;
        while (reader.NextTrack(&track)) {
            pairer.Pair(&track);
            builder.AddTrack(track);
        }
        if (reader.status() != smf::ReadStatus::kOk) {
            return nullptr;
        }
        return builder.Result();
    } catch (const Unreadable&) {
        return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace zerlin
