/*
 * Tests reading of legacy project streams through QNrbfStream. Inputs are either whole files from
 * WriteLegacyProject, which begin with two strings that must be read before the model, or bare
 * graphs put together record by record with NrbfWriter, which begin at the header. Results are
 * judged by the stream's status and by the model's fields. The first tests cover well-formed input
 * in its different layouts; the later ones cover bad strings, malformed graphs, truncation and
 * random changes, where a failure must show in the status and leave no partly filled model behind.
 */
#include "works/project/nrbf/qnrbf_stream.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <random>

#include "works/project/nrbf/legacy_project_writer.h"
#include "works/project/nrbf/nrbf_writer.h"
#include "works/project/nrbf/zl_app_model.h"
#include "works/project/nrbf/zl_singing_track.h"
#include "support/byte_mutation.h"

using zerlin::testing::LegacyNoteSpec;
using zerlin::testing::LegacyProjectSpec;
using zerlin::testing::LegacyTrackSpec;
using zerlin::testing::NrbfMember;
using zerlin::testing::NrbfWriter;
using zerlin::testing::WriteLegacyProject;

namespace {

struct ReadResult {
    QString magic;
    QString version;
    QDataStream::Status status = QDataStream::Ok;
    QNrbf::ZLAppModel model;
};

// Takes the bytes by value because the stream wants a pointer to a modifiable array. The status is
// taken after the last read, so it covers both strings and the model: a failure in the first
// string still shows at the end.
ReadResult ReadAll(QByteArray bytes) {
    ReadResult result;
    QNrbfStream stream(&bytes, QIODevice::ReadOnly);
    stream >> result.magic >> result.version;
    stream >> result.model;
    result.status = stream.status();
    return result;
}

// The track list has four entries, not two: singing, audio, null, singing. Tests address them by
// these positions. The first track carries the special cases: a lyric used twice, a null lyric, a
// nonzero skip and a pitch line. The last one leaves its notes empty and its pitch line unset, so
// that absence is covered as well.
LegacyProjectSpec TwoTrackProject() {
    LegacyProjectSpec spec;
    spec.version = QStringLiteral("2.3.1");
    spec.tempos = {{0, 12000}, {3840, 9050}};
    spec.beats = {{0, 4, 4}, {8, 3, 4}};
    LegacyTrackSpec first;
    first.volume = 0.25;
    first.pan = -0.5;
    first.name = QStringLiteral("主唱");
    first.mute = true;
    first.notes = {{0, 480, 72, QStringLiteral("中"), 0}, {480, 240, 30, QStringLiteral("-"), 1},
                   {720, 240, 60, QString(), 0}, {960, 480, 65, QStringLiteral("中"), 0}};
    first.pitch_line = QList<zerlin::testing::LegacyPointSpec>{{1920, 6950}, {2000, 1000}};
    LegacyTrackSpec audio;
    audio.kind = LegacyTrackSpec::Kind::kAudio;
    LegacyTrackSpec null_track;
    null_track.kind = LegacyTrackSpec::Kind::kNull;
    LegacyTrackSpec second;
    second.solo = true;
    second.name = QStringLiteral("Harmony");
    spec.tracks = {first, audio, null_track, second};
    return spec;
}

// A stream holding one root class with the given member types and raw member bytes.
QByteArray RootWith(const QList<NrbfMember>& members, const std::function<void(NrbfWriter&)>& values,
                    const QString& name = QStringLiteral("Zerlin.Model.ZLAppModel")) {
    // Id 1 is taken by the root and id 2 by the library, so records written by the callback need
    // ids from 3 up unless a clash is the purpose. The callback must write one value per member,
    // in the order of the member list.
    NrbfWriter w;
    w.Header(1).Library(2, QStringLiteral("L"));
    w.ClassWithMembersAndTypes(1, name, members, 2);
    values(w);
    w.MessageEnd();
    return w.bytes();
}

// The model's three lists, all null: the smallest well-formed model.
const QList<NrbfMember> kEmptyModelMembers = {NrbfMember::Object("TempoList"), NrbfMember::Object("BeatList"),
                                              NrbfMember::Object("TrackList")};

// A model with null tempo and beat lists and the given track list value.
QByteArray ModelWithTrackList(const std::function<void(NrbfWriter&)>& list) {
    return RootWith(kEmptyModelMembers, [&](NrbfWriter& w) {
        w.Null().Null();
        list(w);
    });
}

// A tempo list (array id 5) of one record that describes the class (id 6), then one record per
// id, each right after the one before: a run of records when the ids follow one another.
void TempoRecords(NrbfWriter& w, const QList<qint32>& ids) {
    // The extra element is the describing record itself: ids {7, 8} give an array of length 3
    // holding records 6, 7 and 8.
    w.ArraySingleObject(5, static_cast<qint32>(ids.size()) + 1);
    w.ClassWithMembersAndTypes(6, "ZLTempo", {NrbfMember::Int32("Pos"), NrbfMember::Int32("Tempo")}, 2);
    w.Int32(0).Int32(12000);
    for (const qint32 id : ids) {
        // The id doubles as the position, and the tempo comes last, so the final four bytes of the
        // list belong to the last record's tempo.
        w.ClassWithId(id, 6).Int32(id).Int32(12000);
    }
}

// For graphs without the two leading strings: the first byte read is already the header record.
QDataStream::Status ReadModelOnly(QByteArray bytes) {
    QNrbfStream stream(&bytes, QIODevice::ReadOnly);
    QNrbf::ZLAppModel model;
    stream >> model;
    return stream.status();
}

}  // namespace

TEST(QNrbfStreamTest, ReadsLeadingStringsAndWholeModel) {
    const ReadResult read = ReadAll(WriteLegacyProject(TwoTrackProject()));
    ASSERT_EQ(read.status, QDataStream::Ok);
    EXPECT_EQ(read.magic, "ZRLP");
    EXPECT_EQ(read.version, "2.3.1");

    const QNrbf::ZLAppModel& model = read.model;
    ASSERT_EQ(model.tempos.size(), 2);
    EXPECT_EQ(model.tempos[1].pos, 3840);
    EXPECT_EQ(model.tempos[1].tempo, 9050);
    ASSERT_EQ(model.beats.size(), 2);
    EXPECT_EQ(model.beats[1].bar_index, 8);
    EXPECT_EQ(model.beats[1].numerator, 3);
    EXPECT_EQ(model.beats[1].denominator, 4);

    ASSERT_EQ(model.tracks.size(), 4);
    EXPECT_EQ(model.tracks[1]->Kind(), 1);
    EXPECT_TRUE(model.tracks[2].isNull());
    // The kind is asserted before the cast, since staticCast checks nothing at run time.
    ASSERT_EQ(model.tracks[0]->Kind(), 0);
    const auto first = model.tracks[0].staticCast<QNrbf::ZLSingingTrack>();
    EXPECT_EQ(first->volume, 0.25);
    EXPECT_EQ(first->pan, -0.5);
    EXPECT_EQ(first->name, QStringLiteral("主唱"));
    EXPECT_TRUE(first->mute);
    EXPECT_FALSE(first->solo);
    ASSERT_EQ(first->notes.size(), 4);
    EXPECT_EQ(first->notes[1].start, 480);
    EXPECT_EQ(first->notes[1].length, 240);
    EXPECT_EQ(first->notes[1].key, 30);
    EXPECT_EQ(first->notes[1].lyric, "-");
    EXPECT_EQ(first->notes[1].skip, 1);
    // A null lyric comes back as an empty string; isEmpty holds for a null and an empty QString
    // alike.
    EXPECT_TRUE(first->notes[2].lyric.isEmpty());
    // The repeated lyric is written once and referred to the second time.
    EXPECT_EQ(first->notes[3].lyric, QStringLiteral("中"));
    ASSERT_NE(first->user_pitch_line, nullptr);
    ASSERT_EQ(first->user_pitch_line->size(), 2);
    EXPECT_EQ(first->user_pitch_line->at(0).tick, 1920);
    EXPECT_EQ(first->user_pitch_line->at(0).value, 6950);

    const auto second = model.tracks[3].staticCast<QNrbf::ZLSingingTrack>();
    EXPECT_EQ(second->name, "Harmony");
    EXPECT_TRUE(second->solo);
    EXPECT_TRUE(second->notes.isEmpty());
    // An unset pitch line must read as a null pointer, so that it stays distinct from a line that
    // exists but has no points.
    EXPECT_EQ(second->user_pitch_line, nullptr);
}

// The reader keeps objects and member slots in blocks: a work of many notes spans several of them,
// and every note must come back from its own place.
TEST(QNrbfStreamTest, ReadsEveryNoteOfAWorkSpanningManyBlocks) {
    LegacyProjectSpec spec = TwoTrackProject();
    LegacyTrackSpec& track = spec.tracks[0];
    track.notes.clear();
    constexpr int kNotes = 20000;
    for (int i = 0; i < kNotes; ++i) {
        // The fields cycle with different periods, so a note read from a neighbour's place shows
        // up. Note 100, for example, has start 24000, length 122, key 64, a null lyric and skip 0.
        track.notes.push_back({i * 240, 120 + i % 7, 24 + i % 60, i % 3 == 0 ? QStringLiteral("啦") : QString(), i % 2});
    }
    const ReadResult read = ReadAll(WriteLegacyProject(spec));
    ASSERT_EQ(read.status, QDataStream::Ok);
    const auto first = read.model.tracks[0].staticCast<QNrbf::ZLSingingTrack>();
    ASSERT_EQ(first->notes.size(), kNotes);
    int wrong = 0;
    for (int i = 0; i < kNotes; ++i) {
        const auto& note = first->notes[i];
        const bool same = note.start == i * 240 && note.length == 120 + i % 7 && note.key == 24 + i % 60 &&
                          note.lyric == (i % 3 == 0 ? QStringLiteral("啦") : QString()) && note.skip == i % 2;
        // The counter goes up on each mismatch, but only the first three are printed, so a
        // systematic error does not flood the log with 20000 messages.
        if (!same && ++wrong <= 3) {
            ADD_FAILURE() << "note " << i << " read back as start " << note.start << ", key " << note.key;
        }
    }
    EXPECT_EQ(wrong, 0);
    // The last track lies after the long note list, so its name also shows that the reader kept
    // its place in the stream.
    EXPECT_EQ(read.model.tracks[3].staticCast<QNrbf::ZLSingingTrack>()->name, "Harmony");
}

TEST(QNrbfStreamTest, ReadsClassesWithoutMemberTypesAndPlainArrays) {
    // Members written as records (no type list), lists as plain object arrays.
    NrbfWriter w;
    // No library record is written although the class records name library 2; the read is still
    // expected to succeed.
    w.Header(1);
    // The root's name has no namespace here, while RootWith puts one in front; the reader has to
    // accept both.
    w.ClassWithMembers(1, QStringLiteral("ZLAppModel"), {"TempoList", "BeatList", "TrackList"}, 2);
    w.ArraySingleObject(3, 1);
    w.ClassWithMembers(4, QStringLiteral("ZLTempo"), {"Pos", "Tempo"}, 2);
    // Without a type list the reader cannot know a member's type in advance, so each value is a
    // record carrying its own type byte: 08 08, then the four bytes of the number.
    w.PrimitiveTyped(8).Int32(960).PrimitiveTyped(8).Int32(6000);
    w.Null();  // no time signatures
    // One null-run record fills the three slots, so the track list must still come out with size
    // 3.
    w.ArraySingleObject(5, 3).NullMultiple(3);
    w.MessageEnd();
    QByteArray bytes = w.bytes();
    QNrbfStream stream(&bytes, QIODevice::ReadOnly);
    QNrbf::ZLAppModel model;
    stream >> model;
    ASSERT_EQ(stream.status(), QDataStream::Ok);
    ASSERT_EQ(model.tempos.size(), 1);
    EXPECT_EQ(model.tempos[0].pos, 960);
    EXPECT_EQ(model.tempos[0].tempo, 6000);
    EXPECT_TRUE(model.beats.isEmpty());
    ASSERT_EQ(model.tracks.size(), 3);
    EXPECT_TRUE(model.tracks[0].isNull());
}

// Records whose members all have fixed sizes are read where they lie, and runs of them (one after
// another with consecutive ids) are kept whole: the members of every width must come out at
// their own record's place, a reference into a run must find its record, and a wide member
// (Double) must not shift the ones after it.
TEST(QNrbfStreamTest, ReadsRecordsOfFixedSizeMembersAndRunsOfThem) {
    // These supply raw bytes for two widths that NrbfWriter has no method for. They copy the
    // host's byte order, so like NrbfWriter::Double they count on a little-endian host.
    const auto int16 = [](qint16 value) { return QByteArray(reinterpret_cast<const char*>(&value), sizeof value); };
    const auto single = [](float value) { return QByteArray(reinterpret_cast<const char*>(&value), sizeof value); };
    // The negative position shows that the sign survives the read.
    const QList<std::array<qint32, 2>> tempos = {{-7, 12000}, {960, 9050}, {1920, 13300}, {2880, 6000}};
    QByteArray bytes = RootWith(kEmptyModelMembers, [&](NrbfWriter& w) {
        // Three records in a run after the one that describes the class, then another class,
        // the run's second record once more by reference, and a record that is not the run's next.
        w.ArraySingleObject(3, 7);
        // The members take 1, 2, 4, 1, 4 and 4 bytes, 16 per record, which puts Pos at offset 3
        // and Tempo at offset 12. Pos is therefore unaligned, and a wrong width for any earlier
        // member would spoil both values.
        w.ClassWithMembersAndTypes(4, "ZLTempo",
                                   {NrbfMember{"Flags", 0, 2, {}, 0}, NrbfMember{"Id", 0, 7, {}, 0},
                                    NrbfMember::Int32("Pos"), NrbfMember::Bool("On"),
                                    NrbfMember{"Gain", 0, 11, {}, 0}, NrbfMember::Int32("Tempo")},
                                   2);
        w.Byte(0xFF).Raw(int16(-2)).Int32(tempos[0][0]).Bool(true).Raw(single(0.5f)).Int32(tempos[0][1]);
        for (int i = 1; i < 4; ++i) {
            // The ids are 5, 6 and 7, consecutive with the describing record 4, which makes them a
            // run.
            w.ClassWithId(4 + i, 4);
            w.Byte(static_cast<quint8>(i)).Raw(int16(static_cast<qint16>(-i))).Int32(tempos[i][0]).Bool(false);
            w.Raw(single(1.5f)).Int32(tempos[i][1]);
        }
        // Same class name, but the two members are swapped and the rest are gone. Values must be
        // found by member name in the record's own description: 11000 is the tempo and 3840 the
        // position, hence {3840, 11000} below.
        w.ClassWithMembersAndTypes(8, "ZLTempo", {NrbfMember::Int32("Tempo"), NrbfMember::Int32("Pos")}, 2);
        w.Int32(11000).Int32(3840);
        w.Reference(6);  // the run's second record
        // This points back to class 4 after class 8 was described, so the reader must use the
        // layout of the id it names, not the latest one for that class name. Id 20 also breaks the
        // sequence.
        w.ClassWithId(20, 4).Byte(0).Raw(int16(0)).Int32(4800).Bool(false).Raw(single(0.0f)).Int32(10000);
        // Time signatures with a Double first: kept member by member.
        w.ArraySingleObject(9, 2);
        w.ClassWithMembersAndTypes(10, "ZLBeat",
                                   {NrbfMember::Double("Swing"), NrbfMember::Int32("BarIndex"),
                                    NrbfMember::Int32("Numerator"), NrbfMember::Int32("Denominator")},
                                   2);
        w.Double(0.25).Int32(0).Int32(4).Int32(4);
        w.ClassWithId(11, 10).Double(-1.0).Int32(8).Int32(6).Int32(8);
        w.Null();
    });
    QNrbfStream stream(&bytes, QIODevice::ReadOnly);
    QNrbf::ZLAppModel model;
    stream >> model;
    ASSERT_EQ(stream.status(), QDataStream::Ok);
    QList<std::array<qint32, 2>> read;
    for (const QNrbf::ZLTempo& tempo : model.tempos) {
        read.append({tempo.pos, tempo.tempo});
    }
    // The fifth value comes from the swapped layout. The sixth repeats tempos[2], because id 6 was
    // written with i = 2.
    EXPECT_EQ(read, (QList<std::array<qint32, 2>>{tempos[0], tempos[1], tempos[2], tempos[3], {3840, 11000},
                                                  tempos[2], {4800, 10000}}));
    ASSERT_EQ(model.beats.size(), 2);
    EXPECT_EQ(model.beats[1].bar_index, 8);
    EXPECT_EQ(model.beats[1].numerator, 6);
    EXPECT_EQ(model.beats[1].denominator, 8);
}

TEST(QNrbfStreamTest, StringFailuresSetStatusAndStopLaterReads) {
    struct Case {
        const char* name;
        QByteArray bytes;
        QDataStream::Status status;
    };
    // Sizes are passed explicitly so that the bytes are exact. The first length promises 5 bytes
    // and only 3 follow; in the second both bytes announce another one. FF FF FF FF 0F decodes to
    // 2^32 - 1, which does not fit a signed 32-bit size.
    const Case cases[] = {
        {"empty stream", QByteArray(), QDataStream::ReadPastEnd},
        {"length beyond the end", QByteArray("\x05ZRL", 4), QDataStream::ReadPastEnd},
        {"unfinished length", QByteArray("\x80\x80", 2), QDataStream::ReadPastEnd},
        {"length of six bytes", QByteArray("\x80\x80\x80\x80\x80\x01", 6), QDataStream::ReadCorruptData},
        {"length above 2^31 - 1", QByteArray("\xFF\xFF\xFF\xFF\x0F", 5), QDataStream::ReadCorruptData},
    };
    for (const Case& c : cases) {
        // After a bad length a good string follows; it must not be read.
        QByteArray bytes = c.bytes;
        // Only the corrupt cases get the extra string. In the past-the-end cases it would supply
        // the missing bytes: the length 5 followed by ZRL would take two of them and succeed.
        if (c.status == QDataStream::ReadCorruptData) {
            bytes += NrbfWriter().LengthPrefixed("ok").bytes();
        }
        QNrbfStream stream(&bytes, QIODevice::ReadOnly);
        // Both start with old text, so the checks below prove that a failed read clears its
        // target, and so does a read attempted after the failure.
        QString first = "stale";
        QString second = "stale";
        stream >> first >> second;
        EXPECT_EQ(stream.status(), c.status) << c.name;
        EXPECT_TRUE(first.isEmpty()) << c.name;
        EXPECT_TRUE(second.isEmpty()) << c.name;  // nothing is read after a failure
    }
}

// 300 needs a two-byte length (AC 02). The second string proves that exactly 300 bytes were taken
// after it.
TEST(QNrbfStreamTest, ReadsLongStringWithMultiByteLength) {
    const QString text(300, QLatin1Char('x'));
    QByteArray bytes = NrbfWriter().LengthPrefixed(text).LengthPrefixed("tail").bytes();
    QNrbfStream stream(&bytes, QIODevice::ReadOnly);
    QString first;
    QString second;
    stream >> first >> second;
    EXPECT_EQ(stream.status(), QDataStream::Ok);
    EXPECT_EQ(first, text);
    EXPECT_EQ(second, "tail");
}

// Each stream is malformed in one way; none may be read, none may allocate by its counts.
TEST(QNrbfStreamTest, RefusesMalformedGraphs) {
    using Build = std::function<QByteArray()>;
    struct Case {
        const char* name;
        Build build;
        QDataStream::Status status;
    };
    const Case cases[] = {
        {"no header", [] { return NrbfWriter().Byte(5).bytes(); }, QDataStream::ReadCorruptData},
        {"wrong format version", [] { return NrbfWriter().Byte(0).Int32(1).Int32(-1).Int32(2).Int32(0).MessageEnd().bytes(); },
         QDataStream::ReadCorruptData},
        {"no message end", [] {
             QByteArray b = RootWith(kEmptyModelMembers, [](NrbfWriter& w) { w.Null().Null().Null(); });
             // Removes the one-byte end record and nothing else; the graph before it is complete.
             b.chop(1);
             return b;
         }, QDataStream::ReadPastEnd},
        {"root never written", [] { return NrbfWriter().Header(9).MessageEnd().bytes(); }, QDataStream::ReadCorruptData},
        {"root of another class",
         [] { return RootWith(kEmptyModelMembers, [](NrbfWriter& w) { w.Null().Null().Null(); }, "Other"); },
         QDataStream::ReadCorruptData},
        {"member missing",
         [] { return RootWith({NrbfMember::Object("TempoList")}, [](NrbfWriter& w) { w.Null(); }); },
         QDataStream::ReadCorruptData},
        {"unknown record type",
         [] { return RootWith(kEmptyModelMembers, [](NrbfWriter& w) { w.Byte(30).Null().Null(); }); },
         QDataStream::ReadCorruptData},
        {"unknown binary type",
         [] { return RootWith({NrbfMember{"TempoList", 9, 0, {}, 0}}, [](NrbfWriter&) {}); },
         QDataStream::ReadCorruptData},
        {"reference to nothing",
         [] { return ModelWithTrackList([](NrbfWriter& w) { w.Reference(77); }); }, QDataStream::ReadCorruptData},
        {"two objects with one id",
         [] { return ModelWithTrackList([](NrbfWriter& w) { w.ObjectString(1, "x"); }); },
         QDataStream::ReadCorruptData},
        {"class id refers to no class",
         [] { return ModelWithTrackList([](NrbfWriter& w) { w.ClassWithId(5, 40); }); },
         QDataStream::ReadCorruptData},
        {"null run outside an array",
         [] { return ModelWithTrackList([](NrbfWriter& w) { w.NullMultiple(3); }); }, QDataStream::ReadCorruptData},
        {"null run longer than its array",
         [] { return ModelWithTrackList([](NrbfWriter& w) { w.ArraySingleObject(5, 2).NullMultiple(3); }); },
         QDataStream::ReadCorruptData},
        {"negative array length",
         [] { return ModelWithTrackList([](NrbfWriter& w) { w.ArraySingleObject(5, -1); }); },
         QDataStream::ReadCorruptData},
        {"huge primitive array", [] {
             // The array claims 2^31 - 1 elements with only a few bytes behind it. The shortage
             // has to be noticed before room is made for them.
             return ModelWithTrackList([](NrbfWriter& w) { w.ArraySinglePrimitive(5, 0x7FFFFFFF, 9).Int32(1); });
         }, QDataStream::ReadPastEnd},
        {"huge member count", [] {
             // The stream ends right after the member count, so not one of the promised names
             // exists.
             return NrbfWriter().Header(1).Byte(5).Int32(1).LengthPrefixed("ZLAppModel").Int32(0x7FFFFFFF).bytes();
         }, QDataStream::ReadPastEnd},
        {"list of two billion null tracks", [] {
             // Here the counts agree: a five-byte null run fills the array exactly, so no bytes
             // are missing. Only a limit on the size can refuse it, hence corrupt data and not a
             // read past the end.
             return ModelWithTrackList([](NrbfWriter& w) { w.ArraySingleObject(5, 0x7FFFFFFF).NullMultiple(0x7FFFFFFF); });
         }, QDataStream::ReadCorruptData},
        {"unknown track class", [] {
             return ModelWithTrackList([](NrbfWriter& w) {
                 // The record is well formed and has no members, so only its class name can be the
                 // reason for refusal.
                 w.ArraySingleObject(5, 1).ClassWithMembers(6, "Zerlin.Model.ZLVideoTrack", {}, 2);
             });
         }, QDataStream::ReadCorruptData},
        {"tempo of the wrong primitive type", [] {
             return RootWith(kEmptyModelMembers, [](NrbfWriter& w) {
                 w.ArraySingleObject(5, 1).ClassWithMembersAndTypes(
                     6, "ZLTempo", {NrbfMember::Int32("Pos"), NrbfMember::Double("Tempo")}, 2);
                 // The value matches its declared type, so the bytes are consistent; the refusal
                 // has to come from the model wanting an integer tempo.
                 w.Int32(0).Double(120.0);
                 w.Null().Null();
             });
         }, QDataStream::ReadCorruptData},
        {"null tempo record", [] {
             // A null entry is allowed in the track list but not in the tempo list. The other two
             // nulls are the beat and track lists.
             return RootWith(kEmptyModelMembers, [](NrbfWriter& w) { w.ArraySingleObject(5, 1).Null().Null().Null(); });
         }, QDataStream::ReadCorruptData},
        {"list size beyond its items", [] {
             return ModelWithTrackList([](NrbfWriter& w) {
                 w.SystemClassWithMembersAndTypes(5, "System.Collections.Generic.List`1[[X]]",
                                                  {NrbfMember::Object("_items"), NrbfMember::Int32("_size")});
                 // The inner array is the value of _items and has one slot, while _size claims
                 // two; trusting _size would read beyond the array.
                 w.ArraySingleObject(6, 1).Null().Int32(2);
             });
         }, QDataStream::ReadCorruptData},
        {"one id twice in a run of records", [] {
             return RootWith(kEmptyModelMembers, [](NrbfWriter& w) {
                 TempoRecords(w, {7, 7});
                 w.Null().Null();
             });
         }, QDataStream::ReadCorruptData},
        {"an object with the id of a record in a run", [] {
             return RootWith(kEmptyModelMembers, [](NrbfWriter& w) {
                 TempoRecords(w, {7, 8});
                 // Id 8 exists only inside the run, so the check for duplicate ids has to look
                 // into runs as well as at single objects.
                 w.Null().ObjectString(8, "x");
             });
         }, QDataStream::ReadCorruptData},
        {"a run of records cut short", [] {
             QByteArray b = RootWith(kEmptyModelMembers, [](NrbfWriter& w) { TempoRecords(w, {7, 8}); });
             // Record 8 keeps its position but loses its tempo. The beat and track lists are not
             // written, since the read must fail before them.
             b.chop(5);  // the message end and the last record's tempo
             return b;
         }, QDataStream::ReadPastEnd},
        {"deeply nested arrays", [] {
             return ModelWithTrackList([](NrbfWriter& w) {
                 // Each array's single element is the next array, 100000 levels deep in about 900
                 // KB. The ids stay distinct, so the nesting itself must be refused; a reader
                 // recursing once per level without a limit could exhaust the stack.
                 for (int i = 0; i < 100000; ++i) {
                     w.ArraySingleObject(10 + i, 1);
                 }
             });
         }, QDataStream::ReadCorruptData},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadModelOnly(c.build()), c.status) << c.name;
    }
}

TEST(QNrbfStreamTest, FailedModelReadLeavesModelUnchanged) {
    QByteArray bytes = WriteLegacyProject(TwoTrackProject());
    // The strings and nearly the whole graph stay intact, so the failure comes late, when much has
    // already been read.
    bytes.chop(3);
    QNrbfStream stream(&bytes, QIODevice::ReadOnly);
    QString magic;
    QString version;
    QNrbf::ZLAppModel model;
    // A marker value: it survives only if the reader leaves the target alone until the whole read
    // has succeeded.
    model.tempos.append({7, 7});
    stream >> magic >> version >> model;
    EXPECT_EQ(stream.status(), QDataStream::ReadPastEnd);
    ASSERT_EQ(model.tempos.size(), 1);
    EXPECT_EQ(model.tempos[0].pos, 7);
}

TEST(QNrbfStreamTest, EveryTruncationFailsCleanly) {
    const QByteArray whole = WriteLegacyProject(TwoTrackProject());
    // Runs from the empty file up to one byte short of the whole, so even the loss of the end
    // record alone must be reported.
    for (qsizetype size = 0; size < whole.size(); ++size) {
        const ReadResult read = ReadAll(whole.left(size));
        EXPECT_NE(read.status, QDataStream::Ok) << "size " << size;
    }
}

// Random byte changes, insertions and cuts: reading either succeeds or reports a status.
// The point is the absence of crashes, out-of-range reads and runaway allocations under the
// sanitizers; a fixed seed keeps it deterministic.
TEST(QNrbfStreamTest, MutatedStreamsNeverCrash) {
    const QByteArray seed = WriteLegacyProject(TwoTrackProject());
    // One generator runs through the rounds, so they get different changes while the sequence
    // repeats on each run.
    std::mt19937 random(20240611);
    int refused = 0;
    for (int round = 0; round < 4000; ++round) {
        QByteArray bytes = seed;
        zerlin::testing::MutateBytes(bytes, random, 4);
        // If the changes removed everything, the unchanged file is read instead; such a round adds
        // nothing to the refused count.
        if (bytes.isEmpty()) {
            bytes = seed;
        }
        const ReadResult read = ReadAll(bytes);
        if (read.status != QDataStream::Ok) {
            ++refused;
            // ReadAll starts from a fresh model, so tracks found after a failure would mean that a
            // partial result leaked out.
            EXPECT_TRUE(read.model.tracks.isEmpty());
        }
    }
    // More than a quarter of the 4000 rounds must be refused.
    EXPECT_GT(refused, 1000);  // the mutations reach the checks, not only unread bytes
}
