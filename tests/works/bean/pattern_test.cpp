/*
 * Checks singing and audio patterns and the ids that identify them. A singing pattern holds a list
 * of notes and three curves with one value per tick, and the tests follow how changes of length,
 * notes or curves show up in its getters. Changing the real length or position also raises a range
 * flag; it starts out raised, so tests that watch it lower it first. The id tests show that
 * ordering and equality look at different members, which matters when ids serve as map keys.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>

#include "log_capture.h"
#include "works/bean/audio_pattern.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"

namespace zerlin {
namespace {

// Exact comparison works because the fill values are stored unchanged. A wrong size returns from
// this helper only; the calling test goes on.
void ExpectCurvesAre(SingPattern& p, int length, float value) {
    for (int id = 0; id < 3; ++id) {
        ASSERT_EQ(p.GetCurve(id).size(), length);
        EXPECT_EQ(p.GetCurve(id).count(value), length) << "curve " << id;
    }
}

void ClearFlags(Pattern& p) { p.set_is_range_changed(false); }

std::shared_ptr<Note> MakeNote(int start, int width, const char* lyric = "啦") {
    auto note = std::make_shared<Note>(start, width, 60);
    note->set_lyric(QString::fromUtf8(lyric));
    return note;
}

TEST(SingPatternTest, NewPatternIsBlankAndFlaggedForFitting) {
    SingPattern p(0, 21120);
    EXPECT_EQ(p.type(), 1);
    EXPECT_TRUE(p.name().isEmpty());
    EXPECT_EQ(p.GetName(), QStringLiteral("未命名"));
    EXPECT_EQ(p.play_pos(), 0);
    EXPECT_EQ(p.play_dur(), 21120);
    // One slot for each tick from 0 to 21120, both ends included, hence 21121; -1 marks a tick
    // without a value.
    ExpectCurvesAre(p, 21121, -1.f);
    EXPECT_EQ(p.rap_type(), -1);
    EXPECT_EQ(p.view_range().start_tick, -1);
    EXPECT_EQ(p.view_range().end_tick, -1);
    EXPECT_EQ(p.view_range().low_pitch, -1);
    EXPECT_EQ(p.view_range().high_pitch, -1);
    EXPECT_TRUE(p.sing_method_id().isEmpty());
    EXPECT_TRUE(p.is_range_changed());
    EXPECT_FALSE(p.is_mute());
    EXPECT_EQ(p.pattern_id(), PatternID());
    EXPECT_EQ(p.owner(), nullptr);
}

TEST(SingPatternTest, GrowingKeepsValuesAndFillsMinusOneRaisingTheRangeFlag) {
    SingPattern p(0, 1920);
    for (int id = 0; id < 3; ++id) p.GetCurve(id).fill(0.5f);
    ClearFlags(p);
    test::LogCapture log;

    p.set_real_dur(3840);
    EXPECT_TRUE(log.Contains(google::GLOG_INFO, "zerlin::SingPattern::set_real_dur, dur 3840"));
    EXPECT_EQ(p.real_dur(), 3840);
    for (int id = 0; id < 3; ++id) {
        const QList<float>& curve = p.GetCurve(id);
        ASSERT_EQ(curve.size(), 3841);
        EXPECT_EQ(curve.mid(0, 1921), QList<float>(1921, 0.5f));
        // Of the 3841 slots the first 1921 are the old ticks 0 to 1920, and the 1920 new ones
        // start at tick 1921.
        EXPECT_EQ(curve.mid(1921), QList<float>(1920, -1.f));
    }
    EXPECT_TRUE(p.is_range_changed());

    ClearFlags(p);
    // Shrinking cuts the values past tick 1920 and raises the flag just as growing does.
    p.set_real_dur(1920);
    for (int id = 0; id < 3; ++id) EXPECT_EQ(p.GetCurve(id), QList<float>(1921, 0.5f));
    EXPECT_TRUE(p.is_range_changed());
}

TEST(SingPatternTest, WhichSettersRaiseTheRangeFlag) {
    struct Case {
        const char* what;
        std::function<void(SingPattern&)> edit;
        bool range;
    };
    const std::vector<Case> cases = {
        {"real_pos", [](SingPattern& p) { p.set_real_pos(100); }, true},
        {"play_pos", [](SingPattern& p) { p.set_play_pos(10); }, false},
        {"play_dur", [](SingPattern& p) { p.set_play_dur(10); }, false},
        {"name", [](SingPattern& p) { p.set_name(QStringLiteral("A")); }, false},
        {"mute", [](SingPattern& p) { p.set_is_mute(true); }, false},
        {"singer", [](SingPattern& p) { p.set_singer_id(QStringLiteral("s")); }, false},
        {"add note", [](SingPattern& p) { p.AddNote(MakeNote(0, 10)); }, false},
        {"add notes", [](SingPattern& p) { p.AddNotes({MakeNote(0, 10)}); }, false},
        {"add no notes", [](SingPattern& p) { p.AddNotes({}); }, false},
        {"remove absent note", [](SingPattern& p) { EXPECT_FALSE(p.RemoveNote(MakeNote(0, 10))); }, false},
        {"rap type", [](SingPattern& p) { p.set_rap_type(2); }, false},
        {"view range", [](SingPattern& p) { p.SetViewRange(0, 10, 40, 80); }, false},
    };
    for (const Case& c : cases) {
        // Each case gets a new pattern, so a flag raised by one edit cannot leak into the next and
        // the order of the cases does not matter.
        SingPattern p(0, 1920);
        ClearFlags(p);
        c.edit(p);
        EXPECT_EQ(p.is_range_changed(), c.range) << c.what;
    }
}

TEST(SingPatternTest, NoteListOperations) {
    SingPattern p(0, 1920);
    auto a = MakeNote(480, 240);
    auto b = MakeNote(0, 240);
    auto c = MakeNote(960, 100);
    p.AddNote(a);
    p.AddNote(b);
    p.AddNote(c);
    EXPECT_EQ(p.GetNoteCount(), 3);
    // Indexes follow the order of adding until SortNotes runs; then the start ticks decide, which
    // puts b (0) before a (480).
    EXPECT_EQ(p.GetNoteIndex(b), 1);
    EXPECT_EQ(p.GetNoteIndex(MakeNote(0, 240)), -1);  // identity, not value
    p.SortNotes();
    EXPECT_EQ(p.GetNote(0), b);
    EXPECT_EQ(p.GetNote(1), a);
    EXPECT_TRUE(p.RemoveNote(a));
    EXPECT_EQ(p.GetNoteCount(), 2);
    EXPECT_EQ(p.GetNoteIndex(a), -1);

    // Many at once go after the notes already there, in their order.
    auto d = MakeNote(1200, 10);
    auto e = MakeNote(1100, 10);
    // d starts after e yet stays in front of it: AddNotes appends without sorting, so a caller who
    // needs tick order must call SortNotes.
    p.AddNotes({d, e});
    ASSERT_EQ(p.GetNoteCount(), 4);
    EXPECT_EQ(p.GetNote(2), d);
    EXPECT_EQ(p.GetNote(3), e);
}

TEST(SingPatternTest, NoteAtAndNearTickIncludeBothEnds) {
    SingPattern p(0, 1920);
    auto note = MakeNote(100, 50);
    p.AddNote(note);
    EXPECT_EQ(p.GetNoteAtTick(150), note);
    EXPECT_EQ(p.GetNoteAtTick(100), note);
    EXPECT_EQ(p.GetNoteAtTick(151), nullptr);
    // The note covers 100 to 150. A tolerance of 10 reaches 100 from tick 90 but only 99 from 89,
    // and reaches back to 150 from 160.
    EXPECT_EQ(p.GetNoteNearTick(90, 10), note);
    EXPECT_EQ(p.GetNoteNearTick(89, 10), nullptr);
    EXPECT_EQ(p.GetNoteNearTick(160, 10), note);
}

TEST(SingPatternTest, CurveSegmentsAndCopies) {
    auto p = std::make_shared<SingPattern>(0, 100);
    for (int i = 0; i <= 100; ++i) p->GetCurve(1)[i] = i / 100.f;

    // The copy must stay apart from later writes: tick 0 becomes 0.9 in the pattern while the
    // snapshot keeps 0.
    QList<float> snapshot = p->CopyCurve(1);
    p->GetCurve(1)[0] = 0.9f;
    EXPECT_EQ(snapshot[0], 0.f);
    EXPECT_EQ(snapshot.size(), 101);

    // A start at real_dur leaves no ticks to return, which is reported as null rather than as an
    // empty segment.
    EXPECT_EQ(p->GetCurveSegment(100, 5), nullptr);
    auto tail = p->GetCurveSegment(90, 50);
    ASSERT_NE(tail, nullptr);
    EXPECT_EQ(tail->GetLength(), 10);  // up to real_dur, not real_dur + 1
    // Index 0 of the segment is tick 90 of the pattern, whose value is 90 / 100.
    EXPECT_EQ(tail->GetCurve(1)[0], 0.9f);

    auto clone = std::make_shared<SingPattern>(0, 100);
    clone->CopyCurvesFrom(p);
    EXPECT_EQ(clone->GetCurve(1), p->GetCurve(1));
    EXPECT_EQ(clone->GetCurve(0), QList<float>(101, -1.f));

    p->GetCurve(0).fill(60.5f);
    p->ResetPitchCurve();
    EXPECT_EQ(p->GetCurve(0), QList<float>(101, -1.f));
}

TEST(SingPatternTest, JoinLyricsSeparatesLatinWordsOnly) {
    SingPattern p(0, 1920);
    p.AddNote(MakeNote(0, 10, "hello"));
    p.AddNote(MakeNote(10, 10, "world"));
    p.AddNote(MakeNote(20, 10, "啦"));
    // The space follows a Latin word even when the next lyric is Chinese, and none trails the last
    // lyric. A start index equal to the note count gives an empty string, and -1 gives the whole
    // text.
    EXPECT_EQ(p.JoinLyrics(0, true), QStringLiteral("hello world 啦"));
    EXPECT_EQ(p.JoinLyrics(0, false), QStringLiteral("helloworld啦"));
    EXPECT_EQ(p.JoinLyrics(1, true), QStringLiteral("world 啦"));
    EXPECT_EQ(p.JoinLyrics(3, true), QString());
    EXPECT_EQ(p.JoinLyrics(-1, false), QStringLiteral("helloworld啦"));
}

TEST(SingPatternTest, DebugTextListsEveryNote) {
    SingPattern p(QStringLiteral("Verse"), 0, 1920, 0, 1920);
    auto note = MakeNote(0, 10, "你");
    note->SetPronunciation(QStringLiteral("ni"));
    p.AddNote(note);
    p.AddNote(MakeNote(10, 10));
    EXPECT_EQ(p.GetDebugText(), QStringLiteral(" Verse:  你=ni 啦=la"));
}

TEST(AudioPatternTest, DefaultsAndFragmentHandOver) {
    AudioPattern p(QStringLiteral("/tmp/a.wav"), QString(), 0, 1920, 0, 1920);
    EXPECT_EQ(p.type(), 0);
    EXPECT_EQ(p.GetName(), QStringLiteral("未命名"));
    EXPECT_EQ(p.rising_falling_tone(), 0.f);
    EXPECT_FALSE(p.is_added_to_engine());
    EXPECT_FALSE(p.is_fragments_loaded());
    EXPECT_EQ(p.sample_rate(), 0);
    EXPECT_EQ(p.GetFragmentCount(), 0);

    std::list<std::vector<float>> summary = {{0.1f, 0.2f}, {0.3f}};
    // The list is taken by reference and handed over, so the caller's summary is left empty. A
    // second call replaces the two earlier fragments instead of adding to them.
    p.SetFragments(summary);
    EXPECT_TRUE(summary.empty());
    EXPECT_EQ(p.GetFragmentCount(), 2);
    std::list<std::vector<float>> again = {{1.f}};
    p.SetFragments(again);
    EXPECT_EQ(p.GetFragments(), (std::list<std::vector<float>>{{1.f}}));

    // An audio pattern keeps the base length change: range flag only.
    ClearFlags(p);
    p.set_real_dur(3840);
    EXPECT_TRUE(p.is_range_changed());
}

TEST(PatternIDTest, OrderedByAddressAloneButEqualOnlyWithTrackAndEngineId) {
    SingTrack track(QStringLiteral("#8E9CB6"), QStringLiteral("s"));
    PatternID full;
    full.set_pattern_ptr_id(0x1000);
    full.set_track(&track);
    full.set_engine_track_id(3);
    full.set_engine_pattern_id(7);
    PatternID bare(0x1000);

    EXPECT_FALSE(full < bare);
    EXPECT_FALSE(bare < full);
    EXPECT_FALSE(full == bare);

    // The engine track id takes no part in equality: 4 against 3 still compares equal.
    PatternID other_engine_track = full;
    other_engine_track.set_engine_track_id(4);
    EXPECT_TRUE(other_engine_track == full);

    // A map keyed by identity finds a pattern's entry from its address alone.
    std::map<PatternID, int> per_pattern{{full, 42}};
    // std::map looks keys up with operator< alone, so bare reaches the entry although it does not
    // equal full under operator==. Two ids with the same address can therefore not be separate
    // keys.
    EXPECT_EQ(per_pattern.at(bare), 42);
    EXPECT_TRUE(PatternID(-5) < PatternID(5));  // signed order
}

TEST(PatternIDTest, AddressConstructorLogsAndPrintsFixedForm) {
    // Must exist before the id, because the line is logged by the constructor.
    test::LogCapture log;
    PatternID id(4096);
    EXPECT_TRUE(
        log.Contains(google::GLOG_INFO, "zerlin::PatternID::PatternID, pattern_ptr_id 4096"));
    EXPECT_EQ(id.track(), nullptr);
    EXPECT_EQ(id.engine_track_id(), -1);
    EXPECT_EQ(id.engine_pattern_id(), -1);
    std::ostringstream out;
    out << id;
    // With no track set the first number prints as 0, and nothing separates 4096 from the next
    // word.
    EXPECT_EQ(out.str(), "Track id 0, pattern id 4096Audio track id -1, audio pattern id -1");
}

}  // namespace
}  // namespace zerlin
