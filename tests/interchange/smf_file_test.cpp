// The Standard MIDI File kit: reading, note pairing and writing, on bytes built in code.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "support/byte_mutation.h"
#include "interchange/smf/smf_file.h"
#include "interchange/smf_test_bytes.h"

namespace zerlin {
namespace {

using testing::Bytes;
using testing::Chunk;
using testing::Concat;
using testing::EndOfTrack;
using testing::Header;
using testing::Message;
using testing::Meta;
using testing::Tempo;
using testing::Track;

// Only passes the status on and checks nothing itself, so the tests for refused files can use it
// as well as those for valid ones.
smf::ReadStatus Read(const Bytes& bytes, smf::File* file) { return smf::ReadSmf(bytes.data(), bytes.size(), file); }

// For files that must be writable. A refusal is recorded as a test failure and the bytes are still
// returned, so tests that expect a refusal call WriteSmf directly.
Bytes Write(const smf::File& file) {
    Bytes bytes;
    EXPECT_TRUE(smf::WriteSmf(file, &bytes));
    return bytes;
}

// Two tracks, an unknown chunk between them, running status, a long delta, system-exclusive events
// of both kinds and bytes after the end of a track.
Bytes RichFile() {
    // The header declares two tracks although three chunks follow, because only MTrk chunks count
    // towards that number. In the second track the deltas add up to ticks 0, 0, 48, 48, 96, 96, 96
    // and 106. Changing any delta or event here moves the counts and ticks that the reader tests
    // spell out.
    return Concat({
        Header(1, 2, 96),
        Track({Meta(0, 0x03, "conductor"), Tempo(0, 500000), Tempo(0x4000, 1000000)}),
        Chunk("XFIH", {1, 2, 3}),
        Chunk("MTrk", Concat({
                          Message(0, {0xF0, 0x03, 0x7E, 0x7F, 0xF7}),
                          Message(0, {0x90, 60, 100}),
                          Message(48, {64, 90}),           // running status
                          Message(0, {0xC1, 5}),           // one data byte
                          Message(48, {0x80, 60, 0}),
                          Message(0, {0x90, 64, 0}),       // a note off as a note on with velocity 0
                          Message(0, {0xF7, 0x01, 0x42}),  // an escape
                          Meta(10, 0x05, "la"),
                          EndOfTrack(5),
                          Message(0, {0x90, 70, 70}),      // after the end: not an event
                      })),
    });
}

TEST(SmfReader, ReadsTracksEventsAndAbsoluteTicks) {
    smf::File file;
    // ASSERT rather than EXPECT here and at the sizes below, since the lines after them index into
    // the tracks and would run past the end if the read had failed.
    ASSERT_EQ(Read(RichFile(), &file), smf::ReadStatus::kOk);
    EXPECT_EQ(file.format, 1);
    EXPECT_EQ(file.division, 96);
    ASSERT_EQ(file.tracks.size(), 2u);

    const auto& conductor = file.tracks[0];
    ASSERT_EQ(conductor.size(), 3u);  // the end-of-track event is not kept
    EXPECT_TRUE(conductor[0].IsMeta(smf::kMetaTrackName));
    EXPECT_EQ(conductor[0].payload, "conductor");
    EXPECT_TRUE(conductor[2].IsMeta(smf::kMetaTempo));
    // 0x4000 needs 15 bits, so this delta takes three bytes at seven bits each and exercises a
    // quantity longer than two bytes.
    EXPECT_EQ(conductor[2].tick, 0x4000);
    // A tempo is kept as its three raw bytes, highest first: 0x0F4240 is 1000000.
    EXPECT_EQ(conductor[2].payload, std::string("\x0F\x42\x40", 3));

    const auto& notes = file.tracks[1];
    // Ten messages went into the chunk. The end-of-track event is not kept and the note on after
    // it is not read, which leaves eight.
    ASSERT_EQ(notes.size(), 8u);
    EXPECT_EQ(notes[0].status, 0xF0);
    // The payload leaves out the 0xF0 and the length byte but keeps the closing 0xF7, which the
    // length of 3 covers.
    EXPECT_EQ(notes[0].payload, std::string("\x7E\x7F\xF7", 3));
    EXPECT_TRUE(notes[1].IsNoteOn());
    // The file holds no status byte for this event. The reader fills in the 0x90 of the event
    // before it, so users of the event need not know about running status.
    EXPECT_EQ(notes[2].status, 0x90);
    EXPECT_EQ(notes[2].Key(), 64);
    EXPECT_EQ(notes[2].tick, 48);
    EXPECT_EQ(notes[3].status, 0xC1);
    EXPECT_EQ(notes[3].data1, 5);
    EXPECT_TRUE(notes[4].IsNoteOff());
    EXPECT_EQ(notes[4].tick, 96);
    // The status byte of this event is 0x90. Velocity 0 alone makes it a note off.
    EXPECT_TRUE(notes[5].IsNoteOff());
    EXPECT_EQ(notes[6].status, 0xF7);
    EXPECT_TRUE(notes[7].IsMeta(smf::kMetaLyric));
    // The ticks are absolute: 48 + 48 + 10 = 106, with the zero deltas adding nothing.
    EXPECT_EQ(notes[7].tick, 106);
}

// Track by track into one vector, as the import reads: each track as ReadSmf gives it.
smf::ReadStatus ReadTrackByTrack(const Bytes& bytes, std::vector<std::vector<smf::Event>>* tracks) {
    smf::SmfReader reader;
    if (const smf::ReadStatus status = reader.Begin(bytes.data(), bytes.size()); status != smf::ReadStatus::kOk) {
        return status;
    }
    // The same vector goes into every call without being cleared here, so anything NextTrack left
    // over from the track before would show up in the copies.
    std::vector<smf::Event> events;
    while (reader.NextTrack(&events)) {
        tracks->push_back(events);
    }
    // NextTrack returns false both after the last track and on a fault. Only the status tells the
    // two apart, so it has to be asked for after the loop.
    return reader.status();
}

// The ASSERT on the sizes keeps b[i] in range, but it leaves only this helper, and the calling
// test goes on. Durations are not compared, as they come from pairing and not from reading.
void ExpectSameEvents(const std::vector<smf::Event>& a, const std::vector<smf::Event>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].tick, b[i].tick) << i;
        EXPECT_EQ(a[i].status, b[i].status) << i;
        EXPECT_EQ(a[i].data1, b[i].data1) << i;
        EXPECT_EQ(a[i].data2, b[i].data2) << i;
        EXPECT_EQ(a[i].payload, b[i].payload) << i;
    }
}

TEST(SmfReader, TrackByTrackIntoOneVectorGivesEachTrackAlone) {
    const Bytes bytes = RichFile();
    smf::File file;
    ASSERT_EQ(Read(bytes, &file), smf::ReadStatus::kOk);
    std::vector<std::vector<smf::Event>> tracks;
    ASSERT_EQ(ReadTrackByTrack(bytes, &tracks), smf::ReadStatus::kOk);
    ASSERT_EQ(tracks.size(), file.tracks.size());
    for (size_t t = 0; t < tracks.size(); ++t) {
        ExpectSameEvents(tracks[t], file.tracks[t]);
    }

    smf::SmfReader reader;
    ASSERT_EQ(reader.Begin(bytes.data(), bytes.size()), smf::ReadStatus::kOk);
    EXPECT_EQ(reader.division(), 96);
    EXPECT_EQ(reader.track_count(), 2u);
    std::vector<smf::Event> events;
    ASSERT_TRUE(reader.NextTrack(&events));
    ASSERT_TRUE(reader.NextTrack(&events));
    EXPECT_FALSE(reader.NextTrack(&events));
    // The vector held the second track before this call. The call that finds no more tracks has to
    // empty it, so a caller cannot take the old events for a new track.
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(reader.status(), smf::ReadStatus::kOk);
}

TEST(SmfReader, FormatZeroAndMissingEndOfTrackAreRead) {
    // Built with Chunk instead of Track so that the bytes hold no end-of-track event. The end of
    // the chunk then ends the track, and this is not an error.
    const Bytes bytes = Concat({Header(0, 1, 480), Chunk("MTrk", Message(0, {0x90, 60, 1}))});
    smf::File file;
    ASSERT_EQ(Read(bytes, &file), smf::ReadStatus::kOk);
    EXPECT_EQ(file.format, 0);
    ASSERT_EQ(file.tracks.size(), 1u);
    EXPECT_EQ(file.tracks[0].size(), 1u);
}

// One refused input. The text in what becomes part of the test's name, so it must be unique among
// the rows and hold only letters and digits.
struct BadFile {
    const char* what;
    Bytes bytes;
    smf::ReadStatus status;
};

class SmfReaderRefuses : public ::testing::TestWithParam<BadFile> {};

TEST_P(SmfReaderRefuses, WithAFailureStatusAndAnEmptyFile) {
    smf::File file;
    // Starts with tracks already in the file, so the check below proves that a failed read clears
    // them and not merely that it adds none.
    file.tracks.resize(3);
    EXPECT_EQ(Read(GetParam().bytes, &file), GetParam().status);
    EXPECT_TRUE(file.tracks.empty());
    // Read track by track, the same fault ends the reading.
    std::vector<std::vector<smf::Event>> tracks;
    // Only the status is compared. Tracks that were read before the fault may already be in the
    // vector, which differs from ReadSmf, where a fault in the second track empties the whole
    // file.
    EXPECT_EQ(ReadTrackByTrack(GetParam().bytes, &tracks), GetParam().status);
}

// A well-formed track, so that a row using it is refused for its header or for what stands around
// the track.
const Bytes kTrack = Track({Message(0, {0x90, 60, 100}), Message(10, {0x80, 60, 0})});

// kTruncated means the bytes run out, at the end of the file or of the track; kMalformed means
// they are there but break the format; kUnsupported means a readable header with a format or
// division that is not handled. A note on that stops after key 60 is truncated, while one followed
// by 0x80 is malformed, since a data byte is below 0x80. Four 0x81 bytes each announce another
// byte, so that quantity would need a fifth and is malformed. The 0xE728 division has its top bit
// set, which marks SMPTE time.
INSTANTIATE_TEST_SUITE_P(
    Files, SmfReaderRefuses,
    ::testing::Values(
        BadFile{"Empty", {}, smf::ReadStatus::kNotMidi},
        BadFile{"NotAHeader", Concat({Chunk("RIFF", {0, 0, 0, 0, 0, 0}), kTrack}), smf::ReadStatus::kNotMidi},
        BadFile{"ShortHeader", Concat({Chunk("MThd", {0, 1, 0, 1}), kTrack}), smf::ReadStatus::kMalformed},
        BadFile{"HeaderPastTheEnd", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1}, smf::ReadStatus::kTruncated},
        BadFile{"DivisionZero", Concat({Header(1, 1, 0), kTrack}), smf::ReadStatus::kUnsupported},
        BadFile{"SmpteDivision", Concat({Header(1, 1, 0xE728), kTrack}), smf::ReadStatus::kUnsupported},
        BadFile{"FormatTwo", Concat({Header(2, 1, 480), kTrack}), smf::ReadStatus::kUnsupported},
        BadFile{"TrackLongerThanTheFile",
                Concat({Header(1, 1, 480), {'M', 'T', 'r', 'k', 0, 0, 1, 0}, Message(0, {0x90, 60, 100})}),
                smf::ReadStatus::kTruncated},
        BadFile{"FewerTracksThanDeclared", Concat({Header(1, 2, 480), kTrack}), smf::ReadStatus::kTruncated},
        BadFile{"SecondTrackCutOff", Concat({Header(1, 2, 480), kTrack, Chunk("MTrk", {0x00, 0x90, 60})}),
                smf::ReadStatus::kTruncated},
        BadFile{"FiveByteQuantity", Concat({Header(0, 1, 480), Chunk("MTrk", {0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 60, 1})}),
                smf::ReadStatus::kMalformed},
        BadFile{"QuantityCutOff", Concat({Header(0, 1, 480), Chunk("MTrk", {0x81, 0x81})}), smf::ReadStatus::kTruncated},
        BadFile{"DataWithoutStatus", Concat({Header(0, 1, 480), Chunk("MTrk", {0x00, 60, 100})}), smf::ReadStatus::kMalformed},
        BadFile{"RealTimeStatus", Concat({Header(0, 1, 480), Chunk("MTrk", {0x00, 0xF8})}), smf::ReadStatus::kMalformed},
        BadFile{"StatusAsData", Concat({Header(0, 1, 480), Chunk("MTrk", {0x00, 0x90, 60, 0x80})}), smf::ReadStatus::kMalformed},
        BadFile{"MessageCutOff", Concat({Header(0, 1, 480), Chunk("MTrk", {0x00, 0x90, 60})}), smf::ReadStatus::kTruncated},
        BadFile{"MetaLongerThanTheTrack", Concat({Header(0, 1, 480), Chunk("MTrk", {0x00, 0xFF, 0x05, 0x10, 'a'})}),
                smf::ReadStatus::kTruncated},
        BadFile{"SysExLongerThanTheTrack", Concat({Header(0, 1, 480), Chunk("MTrk", {0x00, 0xF0, 0x7F})}),
                smf::ReadStatus::kTruncated}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(SmfPairing, ANoteOffClosesTheLatestOpenNoteOfItsChannelAndKey) {
    // The first track's events fall on ticks 0, 10, 10, 20, 25, 30, 30 and 30. Key 60 is struck
    // twice on channel 0 before any note off, so the order of closing shows in the durations: 20 -
    // 10 = 10 for the later note and 30 - 0 = 30 for the earlier.
    const Bytes bytes = Concat({
        Header(1, 2, 480),
        Track({
            Message(0, {0x90, 60, 100}),   // 0: closed last, at 30
            Message(10, {0x90, 60, 100}),  // 1: closed first, at 20
            Message(0, {0x91, 60, 100}),   // 2: channel 1, closed at 25
            Message(10, {0x80, 60, 0}),    // 3: closes 1
            Message(5, {0x91, 60, 0}),     // 4: closes 2
            Message(5, {0x90, 60, 0}),     // 5: closes 0
            Message(0, {0x80, 61, 0}),     // 6: nothing open on this key
            Message(0, {0x90, 62, 100}),   // 7: never closed
        }),
        Track({Message(0, {0x80, 62, 0})}),  // pairing stays within a track
    });
    smf::File file;
    ASSERT_EQ(Read(bytes, &file), smf::ReadStatus::kOk);
    smf::PairNotes(&file);
    const auto& events = file.tracks[0];
    // A note off receives the duration of the note it closes, so events 1 and 3 both have 10. A
    // note off without a note and a note that is never closed both have 0.
    const int64_t expected[] = {30, 10, 15, 10, 15, 30, 0, 0};
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(events[i].duration, expected[i]) << "event " << i;
    }
    // Key 62 is still open at the end of the first track, and this note off must not close it.
    EXPECT_EQ(file.tracks[1][0].duration, 0);

    // Paired one track at a time, each track's note ons are counted; a note on of velocity 0 is a
    // note off.
    smf::NotePairer pairer;
    // Events 0, 1, 2 and 7 are counted, the last although it is never closed. These tracks were
    // paired once already, and the duration of 30 below shows that pairing again does not add to
    // the old values.
    EXPECT_EQ(pairer.Pair(&file.tracks[0]), 4u);
    EXPECT_EQ(pairer.Pair(&file.tracks[1]), 0u);
    EXPECT_EQ(file.tracks[0][0].duration, 30);
}

// NoteOffEvent produces status 0x90 with velocity 0, as the expected bytes below show. This gives
// the other form, on channel 0, so a test can check that both count as note offs when sorted.
smf::Event NoteOffAsStatus8(int64_t tick, int key) {
    smf::Event event = smf::NoteOffEvent(tick, 0, key);
    event.status = 0x80;
    return event;
}

// Leaves the division at its default, which the expected headers give as 480.
smf::File OneTrack(std::vector<smf::Event> events) {
    smf::File file;
    file.format = 0;
    file.tracks.push_back(std::move(events));
    return file;
}

TEST(SmfWriter, SortsByTickThenClassKeepingTheOrderOfEachClass) {
    // At one tick the order is meta events, other channel messages, note offs, note ons. Note offs
    // have to precede note ons: when a key is struck again on the tick where its last note ends,
    // the other order would make the note off close the new note. Keys 62 and 61 stay as given,
    // which shows that ties are not sorted by key, and the two note offs share a class though
    // their status bytes differ.
    const smf::File file = OneTrack({
        smf::NoteOnEvent(480, 0, 62, 50),
        smf::NoteOffEvent(480, 0, 60),
        smf::MetaEvent(480, smf::kMetaLyric, "b"),
        smf::ProgramChangeEvent(480, 0, 3),
        smf::MetaEvent(480, smf::kMetaLyric, "c"),
        smf::NoteOnEvent(480, 0, 61, 50),
        smf::MetaEvent(0, smf::kMetaLyric, "a"),
        smf::NoteOnEvent(0, 0, 60, 50),
        NoteOffAsStatus8(480, 61),
    });
    const Bytes expected = Concat({
        Header(0, 1, 480),
        Track({
            Meta(0, 0x05, "a"),
            Message(0, {0x90, 60, 50}),
            Meta(0x1E0, 0x05, "b"),
            Meta(0, 0x05, "c"),
            Message(0, {0xC0, 3}),
            Message(0, {0x90, 60, 0}),
            Message(0, {0x80, 61, 0}),
            Message(0, {0x90, 62, 50}),
            Message(0, {0x90, 61, 50}),
        }),
    });
    EXPECT_EQ(Write(file), expected);
    EXPECT_EQ(Write(file), expected);  // byte for byte the same on every run
}

// The export's shape: events in order, then a tempo map added after them. Events that meet at
// one tick and class keep the order they were added in across both parts.
TEST(SmfWriter, EventsAddedAfterASortedRunAreMergedInPlace) {
    // The tempo events come last and are themselves out of order, 480 before 0. The tempo at 0
    // lands behind lyric "a", which is of the same class and was added earlier, while lyric "c"
    // moves ahead of the note off at 960 that was added before it.
    const smf::File file = OneTrack({
        smf::MetaEvent(0, smf::kMetaLyric, "a"),
        smf::NoteOnEvent(0, 0, 60, 50),
        smf::MetaEvent(480, smf::kMetaLyric, "b"),
        smf::NoteOffEvent(480, 0, 60),
        smf::NoteOnEvent(480, 0, 62, 50),
        smf::NoteOffEvent(960, 0, 62),
        smf::TempoEvent(480, 1000000),
        smf::TempoEvent(0, 500000),
        smf::MetaEvent(960, smf::kMetaLyric, "c"),
    });
    const Bytes expected = Concat({
        Header(0, 1, 480),
        Track({
            Meta(0, 0x05, "a"),
            Tempo(0, 500000),
            Message(0, {0x90, 60, 50}),
            Meta(0x1E0, 0x05, "b"),
            Tempo(0, 1000000),
            Message(0, {0x90, 60, 0}),
            Message(0, {0x90, 62, 50}),
            Meta(0x1E0, 0x05, "c"),
            Message(0, {0x90, 62, 0}),
        }),
    });
    EXPECT_EQ(Write(file), expected);
}

// Whatever order the events come in, the writer's order is the stable sort by tick and class:
// random tracks with many ties (each event told apart by its data) against the same events sorted
// beforehand, which the writer then writes as they stand.
TEST(SmfWriter, OrdersAnyTrackAsAStableSortByTickAndClass) {
    // A fixed seed, so the round number in a failure message is enough to get the same events
    // again.
    std::mt19937 random(1107);
    // States the writer's class order a second time, so a change to the order there must be made
    // here too. IsNoteOff is asked before IsNoteOn because the note offs made below carry status
    // 0x90.
    const auto class_of = [](const smf::Event& event) {
        return event.IsMeta() ? 0 : event.IsNoteOff() ? 2 : event.IsNoteOn() ? 3 : 1;
    };
    for (int round = 0; round < 300; ++round) {
        std::vector<smf::Event> events;
        const int count = 1 + static_cast<int>(random() % 60);
        const bool classes_in_order = round % 2 == 0;  // the export's shape: each class comes in tick order
        int64_t next_tick[4] = {0, 0, 0, 0};
        for (int i = 0; i < count; ++i) {
            const int kind = static_cast<int>(random() % 4);
            int64_t tick = static_cast<int64_t>(random() % 6) * 120;
            if (classes_in_order) {
                // Moves this kind's own clock on by 0, 120 or 240 and uses the result. Each kind
                // thus never goes back in time, a step of 0 gives ties, and the kinds may still be
                // out of order with one another.
                tick = next_tick[kind] += static_cast<int64_t>(random() % 3) * 120;
            }
            // A data byte goes up to 127, hence the modulo. With at most 60 events the tags do not
            // repeat within a round.
            const int tag = i % 128;  // tells events of one tick and class apart
            switch (kind) {
                case 0:
                    events.push_back(smf::MetaEvent(tick, smf::kMetaLyric, std::to_string(i)));
                    break;
                case 1:
                    events.push_back(smf::ProgramChangeEvent(tick, 0, tag));
                    break;
                case 2:
                    events.push_back(smf::NoteOffEvent(tick, 0, tag));
                    break;
                default:
                    events.push_back(smf::NoteOnEvent(tick, 0, tag, 50));
                    break;
            }
        }
        if (classes_in_order) {
            // A tempo map added after everything else, as the export adds it.
            for (int t = 0; t < 3; ++t) {
                // The ticks are drawn at random, so this added part is usually unsorted. The tempo
                // values differ by t, so two of them swapped at one tick would change the bytes.
                events.push_back(smf::TempoEvent(static_cast<int64_t>(random() % 6) * 120, 400000 + t));
            }
        }
        std::vector<smf::Event> sorted = events;
        std::stable_sort(sorted.begin(), sorted.end(), [&class_of](const smf::Event& a, const smf::Event& b) {
            return a.tick != b.tick ? a.tick < b.tick : class_of(a) < class_of(b);
        });
        // The sorted copy already stands in the expected order, so the writer has nothing to move
        // there, and comparing bytes shows any tie that was broken differently.
        ASSERT_EQ(Write(OneTrack(events)), Write(OneTrack(sorted))) << "round " << round;
    }
}

TEST(SmfWriter, EndsEveryTrackWithOneEndOfTrack) {
    smf::File file;
    file.tracks.push_back({});
    // An end-of-track event placed before a note does not cut the track short. It is written after
    // the note at tick 10, with delta 0.
    file.tracks.push_back({smf::MetaEvent(0, smf::kMetaEndOfTrack, ""), smf::NoteOnEvent(10, 0, 60, 1)});
    // An end later than the last event keeps its tick, so the silence before it survives: 100 - 10
    // gives the delta of 90.
    file.tracks.push_back({smf::NoteOnEvent(10, 0, 60, 1), smf::MetaEvent(100, smf::kMetaEndOfTrack, "")});
    const Bytes expected = Concat({
        Header(1, 3, 480),
        Chunk("MTrk", {0x00, 0xFF, 0x2F, 0x00}),
        Track({Message(10, {0x90, 60, 1})}),
        Chunk("MTrk", Concat({Message(10, {0x90, 60, 1}), EndOfTrack(90)})),
    });
    EXPECT_EQ(Write(file), expected);
}

TEST(SmfWriter, WritesLongQuantitiesAndReadsThemBack) {
    // 200 is above 127, so the length of the text takes two bytes as well.
    const std::string long_text(200, 'x');
    const smf::File file = OneTrack({
        smf::MetaEvent(0, smf::kMetaText, long_text),
        smf::NoteOnEvent(0x80, 0, 60, 1),
        smf::NoteOffEvent(0x80 + 0x0FFFFFFF, 0, 60),
    });
    const Bytes bytes = Write(file);
    const Bytes expected_start = Concat({Header(0, 1, 480), {'M', 'T', 'r', 'k'}});
    // The four length bytes after MTrk are not compared. The check also keeps both comparisons
    // below inside the buffer: the 14 header bytes, MTrk and the length make 22, more than the 16
    // bytes of the tail.
    ASSERT_GT(bytes.size(), expected_start.size() + 4);
    EXPECT_TRUE(std::equal(expected_start.begin(), expected_start.end(), bytes.begin()));
    // Delta 0x80 as 0x81 0x00 and the note on, the largest delta as FF FF FF 7F and the note off
    // with its status written out again, then the end of the track.
    const Bytes tail = {0x81, 0x00, 0x90, 60, 1, 0xFF, 0xFF, 0xFF, 0x7F, 0x90, 60, 0, 0x00, 0xFF, 0x2F, 0x00};
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), bytes.end() - static_cast<long>(tail.size())));

    smf::File back;
    ASSERT_EQ(Read(bytes, &back), smf::ReadStatus::kOk);
    ASSERT_EQ(back.tracks[0].size(), 3u);
    EXPECT_EQ(back.tracks[0][0].payload, long_text);
    EXPECT_EQ(back.tracks[0][2].tick, 0x80 + 0x0FFFFFFF);
}

TEST(SmfWriter, RefusesTicksItCannotWrite) {
    // Filled beforehand, so the last check shows that a refused write leaves the caller's bytes as
    // they were.
    Bytes out{1, 2, 3};
    EXPECT_FALSE(smf::WriteSmf(OneTrack({smf::NoteOnEvent(-1, 0, 60, 1)}), &out));
    EXPECT_FALSE(smf::WriteSmf(OneTrack({smf::NoteOnEvent(int64_t{0x0FFFFFFF} + 1, 0, 60, 1)}), &out));
    // The end-of-track event is held to the same limit, although it carries no note: its delta
    // from tick 0 would be one too large.
    EXPECT_FALSE(smf::WriteSmf(OneTrack({smf::MetaEvent(int64_t{0x10000000}, smf::kMetaEndOfTrack, "")}), &out));
    EXPECT_EQ(out, (Bytes{1, 2, 3}));
}

// Track by track, with the track storage reused: a short track after a long one carries none of
// the long one's bytes, and a writer that was told a different number of tracks writes nothing.
TEST(SmfWriter, WritesTrackByTrackAndHoldsToTheAnnouncedCount) {
    std::vector<smf::Event> long_track;
    for (int n = 0; n < 300; ++n) {
        long_track.push_back(smf::MetaEvent(n * 10, smf::kMetaLyric, std::string(20, 'x')));
        long_track.push_back(smf::NoteOnEvent(n * 10, 0, 60, 50));
    }
    smf::SmfWriter writer;
    ASSERT_TRUE(writer.Begin(1, 96, 2));
    ASSERT_TRUE(writer.AddTrack(long_track));
    // Given with the later event first. AddTrack sorts as WriteSmf does, so the bytes expected are
    // delta 5 for the note on and 7 - 5 = 2 for the note off.
    ASSERT_TRUE(writer.AddTrack({smf::NoteOffEvent(7, 1, 61), smf::NoteOnEvent(5, 1, 61, 9)}));
    Bytes bytes;
    ASSERT_TRUE(writer.Finish(&bytes));
    const Bytes short_track = Track({Message(5, {0x91, 61, 9}), Message(2, {0x91, 61, 0})});
    ASSERT_GT(bytes.size(), short_track.size());
    // The short track was added last and so must be the very end of the file. Bytes left over from
    // the long track would shift or follow it.
    EXPECT_TRUE(std::equal(short_track.begin(), short_track.end(), bytes.end() - static_cast<long>(short_track.size())));
    smf::File back;
    ASSERT_EQ(Read(bytes, &back), smf::ReadStatus::kOk);
    ASSERT_EQ(back.tracks.size(), 2u);
    EXPECT_EQ(back.tracks[0].size(), long_track.size());
    EXPECT_EQ(back.division, 96);

    Bytes out{1, 2, 3};
    smf::SmfWriter too_few;
    ASSERT_TRUE(too_few.Begin(1, 480, 2));
    ASSERT_TRUE(too_few.AddTrack({}));
    // A missing track can only be noticed here, since until Finish another AddTrack might still
    // come.
    EXPECT_FALSE(too_few.Finish(&out));
    smf::SmfWriter too_many;
    ASSERT_TRUE(too_many.Begin(0, 480, 1));
    ASSERT_TRUE(too_many.AddTrack({}));
    // One track too many is refused at once, and the writer stays failed, so Finish refuses too
    // even though the announced track was added.
    EXPECT_FALSE(too_many.AddTrack({}));
    EXPECT_FALSE(too_many.Finish(&out));
    smf::SmfWriter failed;
    ASSERT_TRUE(failed.Begin(1, 480, 2));
    EXPECT_FALSE(failed.AddTrack({smf::NoteOnEvent(-1, 0, 60, 1)}));
    // An empty track is fine by itself, as above. It is refused here because the failure before it
    // sticks to the writer.
    EXPECT_FALSE(failed.AddTrack({}));
    EXPECT_FALSE(failed.Finish(&out));
    EXPECT_FALSE(smf::SmfWriter().Begin(1, 0, 1));
    EXPECT_EQ(out, (Bytes{1, 2, 3}));
}

// Random edits of a valid file: the reader answers every one with a status and no sanitizer
// report, and whatever it accepts the writer writes and the reader takes back unchanged.
TEST(SmfReader, MutatedFilesNeverCrashAndWhatIsReadWritesBack) {
    const Bytes seed = RichFile();
    std::mt19937 random(50);
    int accepted = 0;
    for (int round = 0; round < 4000; ++round) {
        QByteArray mutated = testing::ToQt(seed);
        testing::MutateBytes(mutated, random, 4);
        const Bytes bytes = testing::FromQt(mutated);
        smf::File file;
        // A refusal is a valid answer to a damaged file. Which status comes back does not matter
        // here, only that the call returns.
        if (Read(bytes, &file) != smf::ReadStatus::kOk) {
            continue;
        }
        ++accepted;
        smf::PairNotes(&file);
        Bytes written;
        // Whatever was read must be writable: the reader takes no delta longer than four bytes, so
        // none exceeds the writer's limit.
        ASSERT_TRUE(smf::WriteSmf(file, &written)) << "round " << round;
        smf::File again;
        ASSERT_EQ(Read(written, &again), smf::ReadStatus::kOk) << "round " << round;
        ASSERT_EQ(again.tracks.size(), file.tracks.size());
        Bytes rewritten;
        ASSERT_TRUE(smf::WriteSmf(again, &rewritten));
        // Compared with the first written form and not with the mutated input, which may hold
        // running status or unsorted ties that the writer does not reproduce. After one pass the
        // bytes must no longer change.
        EXPECT_EQ(rewritten, written) << "round " << round;
    }
    // Guards the test itself. If nearly every mutated file were refused, the checks in the loop
    // would hardly run and the test would pass without showing anything.
    EXPECT_GT(accepted, 100);
}

}  // namespace
}  // namespace zerlin
