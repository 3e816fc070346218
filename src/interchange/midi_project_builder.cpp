// The conversion of a parsed MIDI file into patterns, tempo points and names. Kept apart from the
// file and work access so that the fuzz target builds it with the kit and the works model alone.
#include <QString>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "interchange/midi_lyrics.h"
#include "interchange/midi_project.h"
#include "interchange/smf/smf_file.h"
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

/// A file plays at this tempo until its first tempo event.
constexpr float kMidiDefaultBpm = 120.0f;

/// A lyric lands on the note that starts this close to it (ticks at 480 per quarter note): files
/// written by hand or by other tools put a lyric a tick or two before its note.
constexpr int kLyricTickTolerance = 15;

/// Karaoke files carry their syllables as text events and say so in one starting "@K".
constexpr std::string_view kKaraokeTag = "@K";

/// The channel General MIDI gives the drums.
constexpr int kPercussionChannel = 9;

/// A karaoke syllable starts a line ("/") or a verse ("\\"): the track holding these is the words.
bool IsLineMark(std::string_view text) { return !text.empty() && (text.front() == '/' || text.front() == '\\'); }

/// Header fields that tools (abc2midi among them) write as text events: "N:", "O:", "A:" and the
/// like, and "%" comments and directives. Never sung.
bool IsFieldText(std::string_view text) {
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    return (!text.empty() && text.front() == '%') || (text.size() >= 2 && letter(text[0]) && text[1] == ':');
}

/// A code point of the CJK ideograph blocks, where every character is a syllable of its own.
bool IsIdeograph(char32_t c) {
    return (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x3FFFF);
}

/// The number of characters when the text is two or more ideographs and nothing else, else 0: an
/// event that may be spread over the notes after it.
qsizetype SpreadableIdeographs(const QString& text) {
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        if (text.at(i).isHighSurrogate() && i + 1 < text.size()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        if (!IsIdeograph(c)) {
            return 0;
        }
        ++count;
    }
    return count > 1 ? count : 0;
}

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

    /// Empties every queue but keeps its storage for the next track: a track's queues grow to its
    /// note count, and growing them afresh for each track costs more than the lookups. A width
    /// left with an empty queue answers as one never seen.
    void Clear() {
        entries_.clear();
        newest_.clear();
        for (auto& entry : by_width_) {
            entry.second.items.clear();
            entry.second.head = 0;
        }
        last_width_queue_ = nullptr;
        for (Queue& queue : by_key_) {
            queue.items.clear();
            queue.head = 0;
        }
        keyed_ = 0;
        oldest_ = 0;
        alive_ = 0;
    }

    bool Empty() const { return alive_ == 0; }

    void Add(int64_t start, int64_t width, int key) {
        const size_t index = entries_.size();
        entries_.push_back({start, width, key, true});
        newest_.push_back(index);
        QueueOfWidth(width, true)->items.push_back(index);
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
        IndexByKey();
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

    /// Files the notes added since the last call under their keys, in the order added: only a
    /// release under other sounding notes asks by key, so a melody of single notes never files any.
    /// Notes already released are left out: the lookups skip them anyway.
    void IndexByKey() {
        for (; keyed_ < entries_.size(); ++keyed_) {
            if (entries_[keyed_].alive) {
                by_key_[static_cast<size_t>(entries_[keyed_].key & 0x7F)].items.push_back(keyed_);
            }
        }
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
    /// Entries before this one are filed in `by_key_`.
    size_t keyed_ = 0;
    size_t oldest_ = 0;
    size_t alive_ = 0;
};

/// Storage for a run of a track's notes, taken in one allocation and given back when the last note
/// made in it is freed: an import makes tens of thousands of notes, and allocating and freeing each
/// alone cost more than building them. Each note keeps its own control block, so its ownership
/// and lifetime are what std::make_shared gives; only its bytes wait for its neighbours'. An arena
/// holds a few hundred notes, so a note kept long after its track is gone keeps little memory with it.
class NoteArena {
public:
    /// Room for `notes` notes with their control blocks; the builder holds it until Close.
    static NoteArena* Open(size_t notes) {
        const size_t bytes = sizeof(NoteArena) + notes * kSlotBytes;
        void* const memory = ::operator new(bytes);
        auto* const arena = new (memory) NoteArena();
        arena->next_ = reinterpret_cast<char*>(memory) + RoundUp(sizeof(NoteArena));
        arena->end_ = reinterpret_cast<char*>(memory) + bytes;
        return arena;
    }

    /// From the arena while it has room (the builder opens another when it is full), else from the
    /// heap, should a control block ever outgrow a slot; either way the arena stays until these
    /// bytes are given back, since giving them back asks it whether it holds them. Builder's thread only.
    void* Take(size_t bytes) {
        bytes = RoundUp(bytes);
        void* taken = nullptr;
        if (static_cast<size_t>(end_ - next_) < bytes) {
            taken = ::operator new(bytes);
        } else {
            taken = next_;
            next_ += bytes;
        }
        ++taken_;
        return taken;
    }

    /// One note's bytes freed, on whichever thread lets the note go.
    void Give(void* bytes) {
        if (!Holds(bytes)) {
            ::operator delete(bytes);
        }
        Drop(1);
    }

    /// The builder takes no more from it: it goes once every note taken is freed.
    void Close() { Drop(kOpenHold - taken_); }

    /// No room for another note.
    bool Full() const { return static_cast<size_t>(end_ - next_) < kSlotBytes; }

private:
    bool Holds(const void* pointer) const {
        const auto* const at = static_cast<const char*>(pointer);
        return at > reinterpret_cast<const char*>(this) && at < end_;
    }

    /// Stands for the builder's hold: far above any number of notes, so the notes freed while it
    /// still takes (those that end where they begin) never bring the count to 0.
    static constexpr size_t kOpenHold = size_t{1} << 48;
    static constexpr size_t kAlign = alignof(std::max_align_t);
    /// A note with its control block (two counts, a table pointer and the allocator), rounded up.
    static constexpr size_t kSlotBytes = (sizeof(Note) + 4 * sizeof(void*) + kAlign - 1) / kAlign * kAlign;

    static constexpr size_t RoundUp(size_t bytes) { return (bytes + kAlign - 1) / kAlign * kAlign; }

    void Drop(size_t count) {
        if (users_.fetch_sub(count, std::memory_order_acq_rel) == count) {
            this->~NoteArena();
            ::operator delete(static_cast<void*>(this));
        }
    }

    std::atomic<size_t> users_{kOpenHold};
    size_t taken_ = 0;
    char* next_ = nullptr;
    char* end_ = nullptr;
};

/// About 45 KB a NoteArena: well under the size from which the C library maps memory of its own
/// for a block, so arenas come from the heap and go back to it.
constexpr size_t kNotesPerArena = 256;

/// Allocates a note and its control block through a NoteArena.
template <typename T>
struct NoteArenaAllocator {
    using value_type = T;

    explicit NoteArenaAllocator(NoteArena* from) : arena(from) {}
    template <typename U>
    NoteArenaAllocator(const NoteArenaAllocator<U>& other) : arena(other.arena) {}  // NOLINT: rebinding

    T* allocate(size_t count) {
        static_assert(alignof(T) <= alignof(std::max_align_t));
        return static_cast<T*>(arena->Take(count * sizeof(T)));
    }

    void deallocate(T* pointer, size_t) { arena->Give(pointer); }

    template <typename U>
    bool operator==(const NoteArenaAllocator<U>& other) const {
        return arena == other.arena;
    }

    NoteArena* arena;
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
          plain_ticks_(division == 480 && !scale_),
          project_(std::make_shared<MidiProject>()),
          breath_ticks_(std::max(1, Convert(division / 2))) {}

    /// `note_ons`: the track's note ons, each of which makes a note.
    void AddTrack(const std::vector<smf::Event>& events, size_t note_ons) {
        // Counted before any note is made.
        if (note_count_ + static_cast<int64_t>(note_ons) > kMaxNoteCount) {
            throw Unreadable{};
        }
        notes_.clear();
        spans_.clear();
        sounding_.Clear();
        TrackLyrics lyrics;
        TrackMarks marks;
        // One note per note on (the slurs after a release add a few).
        notes_.reserve(static_cast<qsizetype>(note_ons));
        spans_.reserve(note_ons);
        const ArenaHold hold(&arena_, nullptr);
        for (const smf::Event& event : events) {
            if (event.IsMeta(smf::kMetaTempo) && event.payload.size() == 3) {
                AddTempo(event);
            } else if (event.IsMeta(smf::kMetaTrackName)) {
                bool unreadable = false;
                project_->track_names.append(Text(event, &unreadable));
                if (!marks.named) {
                    marks.name = project_->track_names.back();
                    marks.named = true;
                }
            } else if (event.IsMeta(smf::kMetaLyric)) {
                any_lyric_ = true;
                lyrics.lyrics.push_back({Convert(event.tick), -1, &LyricOf(event)});
            } else if (event.IsMeta(smf::kMetaText)) {
                AddText(event, &lyrics);
            } else if (event.IsMeta(smf::kMetaSequencerSpecific)) {
                AddPronunciation(event, &lyrics);
                AddPatternMark(event, &marks);
            } else if (event.IsNoteOn()) {
                marks.percussion = marks.percussion && event.Channel() == kPercussionChannel;
                NoteOn(event);
            } else if (event.IsNoteOff() && !sounding_.Empty()) {
                NoteOff(event);
            }
        }
        // Widths are final now: drop the notes that ended where they began and measure the rest,
        // from their spans: the notes themselves are not read again before the lyrics go on.
        int64_t end = 480;
        {
            std::shared_ptr<Note>* const all = notes_.data();
            size_t kept = 0;
            for (size_t n = 0; n < spans_.size(); ++n) {
                const NoteSpan span = spans_[n];
                if (span.width <= 0) {
                    continue;
                }
                end = std::max<int64_t>(end, int64_t{span.start} + span.width);
                if (kept != n) {
                    all[kept] = std::move(all[n]);
                    spans_[kept] = span;
                }
                ++kept;
            }
            notes_.resize(static_cast<qsizetype>(kept));
            spans_.resize(kept);
        }
        std::vector<NoteSpan> spans = std::move(spans_);
        spans_.clear();
        if (!notes_.isEmpty()) {
            const int64_t range = int64_t{range_end_} - range_start_;
            const bool ranged = a2m_ && range > 0;
            // A pattern the export marked starts at its mark (or its first note, should that lie
            // earlier); any other starts at file time 0.
            int origin = 0;
            if (!ranged && marks.start) {
                origin = std::min(*marks.start, spans.front().start);
                end = std::max<int64_t>(end - origin, marks.end ? int64_t{*marks.end} - origin : 0);
                end = std::max<int64_t>(end, 480);
            }
            const int64_t length = ranged ? range : end;
            CountTicks(length);
            // A track with lyric events sings them whatever the other tracks hold (karaoke texts and
            // words tracks stand in only where there are none), so they are placed now, while the
            // track's notes are still in cache, rather than once every track is read.
            const bool placed = !lyrics.lyrics.empty();
            if (placed) {
                PlaceLyrics(lyrics.lyrics, false, spans, notes_);
            }
            pending_.push_back({std::move(notes_), length, std::move(lyrics), origin, std::move(marks.name),
                                marks.percussion, std::move(spans), placed});
        } else if (!lyrics.lyrics.empty() || !lyrics.texts.empty()) {
            words_only_.push_back(std::move(lyrics));  // a karaoke file's words track, say
        }
    }

    /// The patterns are made only once every track is counted, so a file refused for its total
    /// length allocates no curves first.
    std::shared_ptr<MidiProject> Result() {
        // Karaoke syllables come from the tracks that hold line marks, from their first marked
        // syllable on: labels, headers and comments elsewhere are never sung. A file without any
        // mark sings the texts of every track.
        const auto marked = [](const TrackLyrics& track) { return track.first_marked.has_value(); };
        const bool any_marked =
            std::any_of(pending_.cbegin(), pending_.cend(), [&](const Pending& p) { return marked(p.lyrics); }) ||
            std::any_of(words_only_.cbegin(), words_only_.cend(), marked);
        if (any_marked) {
            const auto keep_marked = [&](TrackLyrics& track) {
                if (!marked(track)) {
                    track.texts.clear();
                } else {
                    track.texts.erase(track.texts.begin(),
                                      track.texts.begin() + static_cast<std::ptrdiff_t>(*track.first_marked));
                }
            };
            for (Pending& pending : pending_) {
                keep_marked(pending.lyrics);
            }
            std::for_each(words_only_.begin(), words_only_.end(), keep_marked);
        }
        // Karaoke text events stand in for lyrics only in a file that has no lyric events at all.
        const bool any_lyric = std::any_of(pending_.cbegin(), pending_.cend(), [](const Pending& p) {
                                   return !p.lyrics.lyrics.empty();
                               }) ||
                               std::any_of(words_only_.cbegin(), words_only_.cend(),
                                           [](const TrackLyrics& t) { return !t.lyrics.empty(); });
        const bool karaoke = karaoke_ && !any_lyric;
        const auto items = [karaoke](TrackLyrics& track) -> std::vector<LyricItem>& {
            return karaoke ? track.texts : track.lyrics;
        };
        // A track of words without notes sings on the track that fits it best: most of its
        // syllables starting notes (near enough), then fewest notes left without one, drums last.
        // When that track has words already (the first stanza's, say) the words go nowhere else.
        for (TrackLyrics& words : words_only_) {
            const std::vector<LyricItem>& syllables = items(words);
            if (syllables.empty()) {
                continue;
            }
            Pending* best = nullptr;
            Fit best_fit;
            for (Pending& pending : pending_) {
                const Fit fit = FitOf(syllables, pending);
                if (fit.hits == 0) {
                    continue;
                }
                const bool free = items(pending.lyrics).empty();
                if (best == nullptr || best_fit < fit || (!(fit < best_fit) && free && !items(best->lyrics).empty())) {
                    best = &pending;
                    best_fit = fit;
                }
            }
            if (best != nullptr && items(best->lyrics).empty()) {
                items(best->lyrics) = std::move(items(words));
            }
        }
        for (Pending& pending : pending_) {
            if (!pending.placed) {
                PlaceLyrics(items(pending.lyrics), karaoke, pending.spans, pending.notes);
            }
            AddPattern(std::move(pending.notes), pending.length, pending.origin);
            project_->pattern_track_names.append(std::move(pending.name));
        }
        pending_.clear();
        return project_;
    }

private:
    /// A lyric event's text, taken apart once per distinct text: a song repeats its syllables.
    struct Lyric {
        MidiLyricText text;
        MidiLyricText karaoke_text;
        bool unreadable = false;  ///< no encoding made sense of its bytes
        /// SpreadableIdeographs of each text, counted once per distinct event.
        qsizetype ideographs = 0;
        qsizetype karaoke_ideographs = 0;
    };

    const Lyric& LyricOf(const smf::Event& event) {
        const std::string_view payload(event.payload);
        const size_t hash = BytesHash{}(payload);
        // Most lookups find a syllable sung before: a slot per hash answers them without the
        // map's division and node walk.
        auto& slot = recent_lyrics_[hash % recent_lyrics_.size()];
        if (slot != nullptr && SameBytes(slot->first, payload)) {
            return slot->second;
        }
        auto found = lyric_cache_.find(payload);
        if (found == lyric_cache_.end()) {
            bool unreadable = false;
            const QString text = Text(event, &unreadable);
            Lyric lyric{CleanMidiLyric(text, false), CleanMidiLyric(text, true), unreadable};
            lyric.ideographs = SpreadableIdeographs(lyric.text.text);
            lyric.karaoke_ideographs = SpreadableIdeographs(lyric.karaoke_text.text);
            found = lyric_cache_.emplace(event.payload, std::move(lyric)).first;
        }
        slot = &*found;
        return found->second;
    }

    /// Equal bytes, compared inline: a lyric is a few bytes, and a library call costs more than the
    /// comparison.
    static bool SameBytes(std::string_view a, std::string_view b) {
        if (a.size() != b.size()) {
            return false;
        }
        size_t at = 0;
        for (; at + 8 <= a.size(); at += 8) {
            uint64_t left = 0;
            uint64_t right = 0;
            std::memcpy(&left, a.data() + at, 8);
            std::memcpy(&right, b.data() + at, 8);
            if (left != right) {
                return false;
            }
        }
        for (; at < a.size(); ++at) {
            if (a[at] != b[at]) {
                return false;
            }
        }
        return true;
    }

    /// A note as placing the lyrics sees it.
    struct NoteSpan {
        int start;
        int width;
        bool slur;  ///< made as a slur after a release
    };

    /// A lyric (or karaoke text) event of a track, and the pronunciation an export kept for it.
    struct LyricItem {
        int tick;
        int pronunciation = -1;  ///< its index in `pronunciations_`, or -1 for none
        const Lyric* lyric;
    };

    struct TrackLyrics {
        std::vector<LyricItem> lyrics;
        std::vector<LyricItem> texts;  ///< karaoke syllables, read when the file has no lyric events
        /// The index in `texts` of the first one starting with a line mark, when any does.
        std::optional<size_t> first_marked;
    };

    /// What a track says about itself besides its notes and words.
    struct TrackMarks {
        QString name;  ///< its first track name
        bool named = false;
        bool percussion = true;  ///< every note on is on the drum channel
        std::optional<int> start;  ///< where the export's pattern started and ended
        std::optional<int> end;
    };

    /// How well a words track fits a note track, compared field by field.
    struct Fit {
        bool melodic = false;  ///< not a drum track
        size_t hits = 0;       ///< syllables that start a note (within the tolerance)
        int64_t bare = 0;      ///< minus the sung notes that no syllable starts
        bool operator<(const Fit& other) const {
            return std::tie(melodic, hits, bare) < std::tie(other.melodic, other.hits, other.bare);
        }
    };

    /// Looks up a lyric's bytes without copying them into a key. FNV-1a, inline: a lyric is a
    /// few bytes, and the library's hash costs more than the rest of the lookup.
    struct BytesHash {
        using is_transparent = void;
        size_t operator()(std::string_view bytes) const {
            // Eight bytes a step: a byte a step made each multiply wait for the one before.
            uint64_t hash = 0xcbf29ce484222325ULL ^ bytes.size();
            size_t at = 0;
            for (; at + 8 <= bytes.size(); at += 8) {
                uint64_t word = 0;
                std::memcpy(&word, bytes.data() + at, 8);
                hash = (hash ^ word) * 0x9E3779B97F4A7C15ULL;
                hash ^= hash >> 29;
            }
            // The last one to seven bytes in loads of fixed size (overlapping where they must): a
            // copy of variable length, read back at once, stalled the load.
            const char* const tail = bytes.data() + at;
            const size_t left = bytes.size() - at;
            if (left > 0) {
                uint64_t word = 0;
                if (left >= 4) {
                    uint32_t first = 0;
                    uint32_t last = 0;
                    std::memcpy(&first, tail, 4);
                    std::memcpy(&last, tail + left - 4, 4);
                    word = (uint64_t{first} << 32) | last;
                } else {
                    word = (uint64_t{static_cast<unsigned char>(tail[0])} << 16) |
                           (uint64_t{static_cast<unsigned char>(tail[left / 2])} << 8) |
                           static_cast<unsigned char>(tail[left - 1]);
                }
                hash = (hash ^ word) * 0x9E3779B97F4A7C15ULL;
                hash ^= hash >> 29;
            }
            return static_cast<size_t>(hash);
        }
    };

    /// A text no work could keep (see work_limits.h) refuses the file.
    static QString Text(const smf::Event& event, bool* unreadable) {
        if (event.payload.size() > static_cast<size_t>(kMaxTextBytes)) {
            throw Unreadable{};
        }
        QString text = DecodeMidiText(event.payload, unreadable);
        if (text.size() > kMaxTextLength) {
            throw Unreadable{};
        }
        return text;
    }

    int Convert(int64_t ticks) const {
        if (plain_ticks_ && ticks <= kMaxWorkTicks) {  // the common case, inline and without a division
            return static_cast<int>(ticks);
        }
        return ConvertOther(ticks);
    }

    int ConvertOther(int64_t ticks) const {
        if (plain_ticks_ || ticks > kMaxFileTicks) {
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
        if (!spans_.empty()) {
            NoteSpan& span = spans_.back();
            span.width = tick - span.start;
            notes_.back()->set_width_pos(span.width);
        }
    }

    void AddText(const smf::Event& event, TrackLyrics* lyrics) {
        if (any_lyric_) {
            return;  // karaoke texts are sung only in a file without lyric events: these never are
        }
        if (std::string_view(event.payload).substr(0, kKaraokeTag.size()) == kKaraokeTag) {
            karaoke_ = true;
            return;
        }
        if ((!event.payload.empty() && event.payload.front() == '@') ||
            event.payload.size() > static_cast<size_t>(kMaxTextBytes) || IsFieldText(event.payload)) {
            return;  // the other karaoke header fields (title, version, language), or no syllable
        }
        if (IsLineMark(event.payload) && !lyrics->first_marked) {
            lyrics->first_marked = lyrics->texts.size();
        }
        lyrics->texts.push_back({Convert(event.tick), -1, &LyricOf(event)});
    }

    /// A pronunciation that an export kept belongs to the lyric just before it, at its tick.
    void AddPronunciation(const smf::Event& event, TrackLyrics* lyrics) {
        const std::string_view payload(event.payload);
        if (payload.substr(0, kPronunciationTag.size()) != kPronunciationTag || lyrics->lyrics.empty() ||
            lyrics->lyrics.back().tick != Convert(event.tick)) {
            return;
        }
        const std::string_view text = payload.substr(kPronunciationTag.size());
        if (!text.empty() && text.size() <= static_cast<size_t>(kMaxTextBytes)) {
            QString pronunciation =
                QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).left(kMaxTextLength);
            int& kept = lyrics->lyrics.back().pronunciation;
            if (kept >= 0) {
                pronunciations_[static_cast<size_t>(kept)] = std::move(pronunciation);
            } else {
                kept = static_cast<int>(pronunciations_.size());
                pronunciations_.push_back(std::move(pronunciation));
            }
        }
    }

    /// The export's marks of where its pattern stood.
    void AddPatternMark(const smf::Event& event, TrackMarks* marks) const {
        const std::string_view payload(event.payload);
        if (payload == kPatternStartTag && !marks->start) {
            marks->start = Convert(event.tick);
        } else if (payload == kPatternEndTag && !marks->end) {
            marks->end = Convert(event.tick);
        }
    }

    static bool Near(int a, int b) { return std::abs(int64_t{a} - b) <= kLyricTickTolerance; }

    /// Each syllable goes onto the note that starts at its tick, even one made as a slur under a
    /// held note; a syllable whose tick names no free note goes onto the next free note after the
    /// one before it, in the order of the track. The characters of one event are spread over the
    /// free notes after it when there are enough. Then each phrase is read as a whole.
    void PlaceLyrics(const std::vector<LyricItem>& items, bool karaoke, const std::vector<NoteSpan>& spans,
                     QList<std::shared_ptr<Note>>& notes) {
        if (items.empty()) {
            return;
        }
        const auto span = [&spans](qsizetype n) -> const NoteSpan& { return spans[static_cast<size_t>(n)]; };
        // The syllables, with the breaks that marks-only events and punctuation put between them.
        struct Syllable {
            const LyricItem* item;
            const QString* text;  ///< the lyric's own, or a split piece's in `pieces`: never copied
            bool hyphen;
            bool break_before;
            qsizetype ideographs;  ///< SpreadableIdeographs of the text
            qsizetype note = -1;
            bool split = false;  ///< one character of an event spread over several notes
        };
        std::vector<Syllable> syllables;
        syllables.reserve(items.size());
        bool pending_break = false;
        int unreadable = 0;
        for (const LyricItem& item : items) {
            const MidiLyricText& text = karaoke ? item.lyric->karaoke_text : item.lyric->text;
            unreadable += item.lyric->unreadable ? 1 : 0;
            if (text.text.isEmpty() && (text.break_before || text.break_after)) {
                pending_break = true;  // a mark only: it holds no note
                continue;
            }
            syllables.push_back({&item, &text.text, text.hyphen, pending_break || text.break_before,
                                 karaoke ? item.lyric->karaoke_ideographs : item.lyric->ideographs});
            pending_break = text.break_after;
        }
        project_->unreadable_lyrics += unreadable;
        std::vector<bool> taken(static_cast<size_t>(notes.size()), false);
        // By tick: notes and syllables both come in tick order, so one pass finds each note.
        qsizetype from = 0;
        for (Syllable& syllable : syllables) {
            const int tick = syllable.item->tick;
            while (from < notes.size() && span(from).start < tick - kLyricTickTolerance) {
                ++from;
            }
            for (qsizetype n = from; n < notes.size() && span(n).start <= tick + kLyricTickTolerance; ++n) {
                if (!taken[static_cast<size_t>(n)] && Near(span(n).start, tick)) {
                    syllable.note = n;
                    taken[static_cast<size_t>(n)] = true;
                    break;
                }
            }
        }
        // By order, between the notes the neighbouring syllables found.
        std::vector<qsizetype> limits(syllables.size());
        qsizetype limit = notes.size();
        for (size_t s = syllables.size(); s-- > 0;) {
            limits[s] = limit;
            if (syllables[s].note >= 0) {
                limit = syllables[s].note;
            }
        }
        qsizetype after = -1;
        for (size_t s = 0; s < syllables.size(); ++s) {
            if (syllables[s].note >= 0) {
                after = syllables[s].note;
                continue;
            }
            for (qsizetype n = after + 1; n < limits[s]; ++n) {
                if (!taken[static_cast<size_t>(n)] && !span(n).slur) {
                    syllables[s].note = n;
                    taken[static_cast<size_t>(n)] = true;
                    after = n;
                    break;
                }
            }
        }
        std::erase_if(syllables, [](const Syllable& syllable) { return syllable.note < 0; });
        const auto by_note = [](const Syllable& a, const Syllable& b) { return a.note < b.note; };
        if (!std::is_sorted(syllables.cbegin(), syllables.cend(), by_note)) {  // they nearly always are
            std::stable_sort(syllables.begin(), syllables.end(), by_note);
        }
        std::deque<QString> pieces;
        SpreadCharacters(&syllables, spans, &taken, &pieces);

        // A phrase ends at a rest a singer breathes in, at a note sung to the default syllable, or
        // at a mark; notes sung detached (a tick or a few apart) stay in one phrase.
        std::vector<SungSyllable> sung;
        sung.reserve(syllables.size());
        qsizetype previous = -1;
        bool after_empty = false;
        for (const Syllable& syllable : syllables) {
            bool new_phrase = syllable.break_before || previous < 0 || after_empty;
            for (qsizetype n = std::max<qsizetype>(previous, 0); n < syllable.note && !new_phrase; ++n) {
                const NoteSpan& note = span(n);
                const NoteSpan& next = span(n + 1);
                new_phrase = int64_t{next.start} - (int64_t{note.start} + note.width) >= breath_ticks_ ||
                             (n > previous && !taken[static_cast<size_t>(n)] && !note.slur);
            }
            sung.push_back({syllable.text, syllable.hyphen, new_phrase});
            previous = syllable.note;
            after_empty = syllable.text->isEmpty();
        }
        // Each reading goes straight onto its note: the note holds the only new reference.
        ReadSungSyllables(sung, &phrase_readings_, [&](size_t s, const QString& lyric, const QString& pronunciation) {
            if (lyric.isEmpty()) {
                return;  // an empty lyric: the note keeps what it has
            }
            Note& note = *notes[syllables[s].note];
            note.set_lyric(lyric);
            const int kept = syllables[s].item->pronunciation;
            note.SetPronunciation(kept >= 0 && !syllables[s].split ? pronunciations_[static_cast<size_t>(kept)]
                                                                   : pronunciation);
        });
    }

    /// An event of several characters ("明天") on one note, followed by as many free notes before
    /// the next syllable's: one character per note. With too few free notes it stays whole.
    template <typename Syllable>
    static void SpreadCharacters(std::vector<Syllable>* syllables, const std::vector<NoteSpan>& notes,
                                 std::vector<bool>* taken, std::deque<QString>* pieces) {
        std::vector<Syllable> spread;
        std::vector<qsizetype> free;
        for (size_t s = 0; s < syllables->size(); ++s) {
            Syllable& syllable = (*syllables)[s];
            const qsizetype count = syllable.ideographs;
            const qsizetype limit =
                s + 1 < syllables->size() ? (*syllables)[s + 1].note : static_cast<qsizetype>(notes.size());
            free.clear();
            for (qsizetype n = syllable.note + 1; count > 0 && n < limit && static_cast<qsizetype>(free.size()) + 1 < count;
                 ++n) {
                if (!(*taken)[static_cast<size_t>(n)] && !notes[static_cast<size_t>(n)].slur) {
                    free.push_back(n);
                }
            }
            if (count == 0 || static_cast<qsizetype>(free.size()) + 1 < count) {
                if (!spread.empty()) {
                    spread.push_back(std::move(syllable));
                }
                continue;
            }
            if (spread.empty()) {  // the first to spread: the ones before it go as they were
                spread.reserve(syllables->size() + free.size());
                std::move(syllables->begin(), syllables->begin() + static_cast<std::ptrdiff_t>(s),
                          std::back_inserter(spread));
            }
            const QList<uint> characters = syllable.text->toUcs4();
            const auto character = [&](qsizetype c) {
                return QString::fromUcs4(reinterpret_cast<const char32_t*>(&characters[c]), 1);
            };
            for (qsizetype c = 0; c < count; ++c) {
                Syllable piece = syllable;
                pieces->push_back(character(c));
                piece.text = &pieces->back();
                piece.split = true;
                if (c > 0) {
                    piece.break_before = false;
                    piece.note = free[static_cast<size_t>(c - 1)];
                    (*taken)[static_cast<size_t>(piece.note)] = true;
                }
                spread.push_back(std::move(piece));
            }
        }
        if (!spread.empty()) {
            *syllables = std::move(spread);
        }
    }

    void AddNote(int tick, int key, bool slur) {
        if (++note_count_ > kMaxNoteCount) {
            throw Unreadable{};
        }
        if (arena_ == nullptr || arena_->Full()) {
            if (arena_ != nullptr) {
                arena_->Close();
            }
            arena_ = NoteArena::Open(kNotesPerArena);
        }
        auto note = std::allocate_shared<Note>(NoteArenaAllocator<Note>(arena_), tick, -1, key);
        if (slur) {
            note->set_lyric(kSlur);
            note->SetPronunciation(kSlur);
        }
        notes_.push_back(std::move(note));
        spans_.push_back({tick, -1, slur});
    }

    /// A span of file ticks in editor ticks: its end converted apart from its start, so notes that
    /// touch in the file still touch after truncation at any division.
    int ConvertSpan(int64_t start, int64_t length) const { return Convert(start + length) - Convert(start); }

    void NoteOn(const smf::Event& event) {
        const int tick = Convert(event.tick);
        const int duration = ConvertSpan(event.tick, event.duration);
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
        const int duration = ConvertSpan(event.tick - event.duration, event.duration);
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
    /// `origin`: where the pattern starts in the file, after the insert tick.
    void AddPattern(QList<std::shared_ptr<Note>> notes, int64_t length, int origin) {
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
            const int64_t start = int64_t{insert_tick_} + origin;
            if (start > kMaxWorkTicks) {
                throw Unreadable{};
            }
            pattern = std::make_shared<SingPattern>(static_cast<int>(start), static_cast<int>(length));
            if (origin != 0) {
                for (const auto& note : notes) {
                    note->set_start_pos(note->start_pos() - origin);
                }
            }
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
    /// File ticks are editor ticks: 480 per quarter note and no rescaling.
    bool plain_ticks_;
    std::shared_ptr<MidiProject> project_;
    int64_t total_ticks_ = 0;
    int64_t note_count_ = 0;
    /// An eighth note in converted ticks: a rest this long ends a phrase.
    int breath_ticks_;

    /// A counted track's notes, the length of its pattern and its lyrics.
    struct Pending {
        QList<std::shared_ptr<Note>> notes;
        int64_t length;
        TrackLyrics lyrics;
        int origin;  ///< where its pattern starts, in file ticks after the conversion
        QString name;
        bool percussion;
        std::vector<NoteSpan> spans;  ///< per note, in the same order
        bool placed;                  ///< its lyric events are on its notes already
    };

    /// How a words track's syllables meet a note track's notes, both in tick order.
    static Fit FitOf(const std::vector<LyricItem>& items, const Pending& pending) {
        const std::vector<NoteSpan>& notes = pending.spans;
        Fit fit;
        fit.melodic = !pending.percussion;
        size_t n = 0;
        for (const LyricItem& item : items) {
            while (n < notes.size() && notes[n].start < item.tick - kLyricTickTolerance) {
                ++n;
            }
            fit.hits += n < notes.size() && Near(notes[n].start, item.tick) ? 1 : 0;
        }
        size_t i = 0;
        for (const NoteSpan& note : notes) {
            if (note.slur) {
                continue;
            }
            while (i < items.size() && items[i].tick < note.start - kLyricTickTolerance) {
                ++i;
            }
            fit.bare -= i < items.size() && Near(items[i].tick, note.start) ? 0 : 1;
        }
        return fit;
    }

    /// Closes the track's arena however the track ends.
    class ArenaHold {
    public:
        ArenaHold(NoteArena** slot, NoteArena* opened) : slot_(slot) { *slot_ = opened; }
        ArenaHold(const ArenaHold&) = delete;
        ArenaHold& operator=(const ArenaHold&) = delete;
        ~ArenaHold() {
            if (*slot_ != nullptr) {
                (*slot_)->Close();
                *slot_ = nullptr;
            }
        }

    private:
        NoteArena** slot_;
    };

    QList<std::shared_ptr<Note>> notes_;
    /// Where the track being read makes its notes until it is full; null outside AddTrack.
    NoteArena* arena_ = nullptr;
    /// Per note of `notes_`: where it starts, its width so far and whether it was made as a slur.
    std::vector<NoteSpan> spans_;
    /// The pronunciations an export kept, which lyric items point at.
    std::vector<QString> pronunciations_;
    std::vector<Pending> pending_;
    std::vector<TrackLyrics> words_only_;
    bool karaoke_ = false;
    /// A lyric event was read in some track.
    bool any_lyric_ = false;
    SoundingNotes sounding_;
    std::unordered_map<std::string, Lyric, BytesHash, std::equal_to<>> lyric_cache_;
    /// Entries of `lyric_cache_` found lately, by hash (map entries never move).
    std::array<const std::pair<const std::string, Lyric>*, 256> recent_lyrics_{};
    PhraseReadings phrase_readings_;
};

}  // namespace

QList<std::shared_ptr<Tempo>> TempoMap(const MidiProject& project) {
    QList<std::shared_ptr<Tempo>> tempos = project.tempos;
    tempos.removeIf([](const std::shared_ptr<Tempo>& tempo) { return !tempo; });
    std::stable_sort(tempos.begin(), tempos.end(),
                     [](const auto& a, const auto& b) { return a->pos() < b->pos(); });
    // Keeps the last of each run of equal positions.
    QList<std::shared_ptr<Tempo>> map;
    map.reserve(tempos.size() + 1);
    if (tempos.isEmpty() || tempos.front()->pos() > 0) {
        map.append(std::make_shared<Tempo>(0, kMidiDefaultBpm));
    }
    for (qsizetype i = 0; i < tempos.size(); ++i) {
        if (i + 1 == tempos.size() || tempos[i + 1]->pos() != tempos[i]->pos()) {
            map.append(tempos[i]);
        }
    }
    return map;
}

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
            const size_t note_ons = pairer.Pair(&track);
            builder.AddTrack(track, note_ons);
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
