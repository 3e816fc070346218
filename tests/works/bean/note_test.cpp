/*
 * Checks how a note and its vibrato default, store and copy their values. Most tests build a note
 * on its own, change it through setters and compare the getters with exact values; two
 * parameterized suites run tables of texts and ranges through one test body each. The vibrato
 * object is the part that can be shared: it is created when first requested, keeps its address
 * afterwards, and must be created once even when two threads ask together.
 */
#include "works/bean/note.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iomanip>
#include <ostream>
#include <thread>
#include <vector>

#include "log_capture.h"

namespace zerlin {
namespace {

// Returns the nine numbers in the order Vibrato::Set takes them, so one exact array comparison
// covers the whole object and can use kSample directly.
std::array<float, 9> ValuesOf(const Vibrato& v) {
    return {v.start_percent(), v.end_percent(), v.freq(),        v.amp(),        v.phase(),
            v.attack_len(),    v.attack_vol(),  v.release_len(), v.release_vol()};
}

constexpr std::array<float, 9> kZeros{};
// All nine values differ, so two parameters or members swapped by mistake show up in the
// comparison.
constexpr std::array<float, 9> kSample{0.1f, 0.9f, 6.f, 1.f, 0.5f, 0.2f, 0.8f, 0.3f, 0.7f};

void SetSample(Vibrato& v) {
    v.Set(kSample[0], kSample[1], kSample[2], kSample[3], kSample[4], kSample[5], kSample[6],
          kSample[7], kSample[8]);
}

TEST(NoteTest, NewNoteHasTheDefaultsOfAnUncheckedLaNote) {
    Note note(480, 240, 60);
    EXPECT_EQ(note.start_pos(), 480);
    EXPECT_EQ(note.width_pos(), 240);
    EXPECT_EQ(note.key_index(), 60);
    EXPECT_EQ(note.lyric(), QStringLiteral("啦"));
    EXPECT_EQ(note.pronouncing(), QStringLiteral("la"));
    EXPECT_EQ(note.user_consonant_len(), 0);
    EXPECT_EQ(note.consonant_len(), 0);
    EXPECT_EQ(note.user_sp_len(), 0);
    EXPECT_EQ(note.sp_len(), 0);
    EXPECT_EQ(note.state(), 4);
    EXPECT_FALSE(note.IsValid());
    EXPECT_EQ(note.tone(), 1);
    EXPECT_EQ(note.tonic(), -1);
    EXPECT_EQ(note.left_pitch(), -1.f);
    EXPECT_EQ(note.right_pitch(), -1.f);
    EXPECT_EQ(note.computed_left_pitch(), -1.f);
    EXPECT_EQ(note.computed_right_pitch(), -1.f);
    EXPECT_FALSE(note.is_selected());
    ASSERT_NE(note.vibrato(), nullptr);
    EXPECT_EQ(ValuesOf(*note.vibrato()), kZeros);
    EXPECT_FALSE(note.HasVibrato());
}

TEST(NoteTest, UserLengthsWinOnlyWhenSet) {
    Note note(0, 480, 60);
    note.set_consonant_len(40);
    note.set_sp_len(40);
    note.set_user_consonant_len(-5);
    note.set_user_sp_len(-5);
    // A negative consonant length counts as unset, a negative breath length as set.
    EXPECT_EQ(note.GetConsonantLen(), 40);
    EXPECT_EQ(note.GetSpLen(), -5);
    note.set_user_consonant_len(12);
    note.set_user_sp_len(0);
    EXPECT_EQ(note.GetConsonantLen(), 12);
    EXPECT_EQ(note.GetSpLen(), 40);
}

TEST(NoteTest, SettingUserConsonantForgetsOnlyTheComputedRapPitches) {
    Note note(0, 480, 60);
    // Set before the pitches, because this setter resets the computed ones; the second call below
    // must find real values to clear.
    note.set_user_consonant_len(30);
    note.set_left_pitch(62);
    note.set_right_pitch(64);
    note.set_computed_left_pitch(61);
    note.set_computed_right_pitch(63);
    note.set_user_consonant_len(30);  // the same value still resets
    EXPECT_EQ(note.computed_left_pitch(), -1.f);
    EXPECT_EQ(note.computed_right_pitch(), -1.f);
    EXPECT_EQ(note.left_pitch(), 62.f);
    EXPECT_EQ(note.right_pitch(), 64.f);
}

struct TextCase {
    const char* lyric;
    const char* pronouncing;
    bool slur;
    bool empty;
};

// GoogleTest finds this overload through the parameter's namespace and uses it to show a failing
// case as text instead of raw bytes.
void PrintTo(const TextCase& c, std::ostream* out) {
    *out << '"' << c.lyric << "\" / \"" << c.pronouncing << '"';
}

class NoteTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(NoteTextTest, SlurAndEmptyText) {
    Note note(0, 480, 60);
    note.set_lyric(QString::fromUtf8(GetParam().lyric));
    note.SetPronunciation(QString::fromUtf8(GetParam().pronouncing));
    EXPECT_EQ(note.IsSlur(), GetParam().slur);
    EXPECT_EQ(note.IsTextEmpty(), GetParam().empty);
}

// A hyphen counts only as the first character, but in either text: "-x" with "la" and "啦" with
// "-la" are slurs, "a-b" is not. The text is empty only when both strings are, so an empty lyric
// pronounced "la" is not.
INSTANTIATE_TEST_SUITE_P(
    Texts, NoteTextTest,
    ::testing::Values(TextCase{"-", "la", true, false}, TextCase{"-", "", true, false},
                      TextCase{"啦", "-la", true, false}, TextCase{"啦", "-", true, false},
                      TextCase{"-x", "la", true, false}, TextCase{"a-b", "la", false, false},
                      TextCase{"", "", false, true}, TextCase{"", "la", false, false}));

struct RangeCase {
    float start;
    float end;
    bool has;
};

// Nine significant digits tell any two floats apart; the default six would print 0.5f and
// 0.5000001f alike.
void PrintTo(const RangeCase& c, std::ostream* out) {
    *out << std::setprecision(9) << c.start << " .. " << c.end;
}

class HasVibratoTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(HasVibratoTest, RangeMustExceedSinglePrecisionEpsilon) {
    Note note(0, 480, 60);
    note.vibrato()->set_start_percent(GetParam().start);
    note.vibrato()->set_end_percent(GetParam().end);
    EXPECT_EQ(note.HasVibrato(), GetParam().has);
}

// The second case sits exactly on the limit: 0.5000001f is stored as 0.5 plus two steps of 2^-24,
// which is 2^-23, the float epsilon, and a difference equal to it is not enough. The third differs
// by about 0.00001 and passes. An end before the start gives a negative difference, so the sign
// must be kept.
INSTANTIATE_TEST_SUITE_P(Ranges, HasVibratoTest,
                         ::testing::Values(RangeCase{0.5f, 0.5f, false},
                                           RangeCase{0.5f, 0.5000001f, false},
                                           RangeCase{0.5f, 0.50001f, true},
                                           RangeCase{0.6f, 0.5f, false},
                                           RangeCase{0.f, 1.f, true}));

TEST(NoteTest, CopyVibratoCopiesValuesIntoItsOwnObject) {
    auto source = std::make_shared<Note>(0, 480, 60);
    SetSample(*source->vibrato());
    Note copy(0, 480, 60);
    // Kept to prove that copying fills the existing object instead of taking over the source's
    // pointer.
    const Vibrato* own = copy.vibrato().get();

    copy.CopyVibrato(nullptr);
    EXPECT_EQ(ValuesOf(*copy.vibrato()), kZeros);

    copy.CopyVibrato(source);
    EXPECT_EQ(copy.vibrato().get(), own);
    EXPECT_EQ(ValuesOf(*copy.vibrato()), kSample);
    source->vibrato()->set_amp(3.f);
    EXPECT_EQ(copy.vibrato()->amp(), kSample[3]);
}

// The vibrato object is made on first request; until then every reader sees nine zeros, and
// copies between notes with and without one behave as between two made objects.
TEST(NoteTest, VibratoNeverAskedForReadsAsZerosAndCopiesLikeOne) {
    const auto fresh = std::make_shared<Note>(0, 480, 60);
    EXPECT_EQ(ValuesOf(fresh->vibrato_values()), kZeros);
    EXPECT_FALSE(fresh->HasVibrato());

    auto edited = std::make_shared<Note>(0, 480, 60);
    SetSample(*edited->vibrato());
    const Vibrato* own = edited->vibrato().get();
    // The source has no vibrato object yet, but this is not the null case: the nine values already
    // here are overwritten with zeros in place.
    edited->CopyVibrato(fresh);
    EXPECT_EQ(edited->vibrato().get(), own);
    EXPECT_EQ(ValuesOf(*edited->vibrato()), kZeros);
    EXPECT_FALSE(edited->HasVibrato());

    SetSample(*edited->vibrato());
    Note copy(0, 480, 60);
    copy.CopyVibrato(edited);
    EXPECT_EQ(ValuesOf(copy.vibrato_values()), kSample);
    EXPECT_TRUE(copy.HasVibrato());
    EXPECT_NE(copy.vibrato(), edited->vibrato());

    Note blank_copy(0, 480, 60);
    blank_copy.CopyVibrato(fresh);
    EXPECT_EQ(ValuesOf(blank_copy.vibrato_values()), kZeros);

    // From here on vibrato_values refers to this same object, so an edit through the pointer is
    // seen by HasVibrato: start 0 and end 0.5 make a range.
    const std::shared_ptr<Vibrato>& made = fresh->vibrato();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(fresh->vibrato().get(), made.get());
    EXPECT_EQ(&fresh->vibrato_values(), made.get());
    EXPECT_EQ(ValuesOf(*made), kZeros);
    made->set_end_percent(0.5f);
    EXPECT_TRUE(fresh->HasVibrato());
    EXPECT_EQ(fresh->vibrato_values().end_percent(), 0.5f);
}

// The rendering thread may be first to ask for a note's vibrato while the GUI thread does.
TEST(NoteTest, VibratoAskedForOnTwoThreadsAtOnceIsOneObject) {
    constexpr size_t kNotes = 2000;
    std::vector<std::shared_ptr<Note>> notes;
    for (size_t i = 0; i < kNotes; ++i) {
        notes.push_back(std::make_shared<Note>(static_cast<int>(i) * 480, 480, 60));
    }
    // Sized up front so that the reader fills slots of its own and the two threads share only the
    // notes.
    std::vector<const Vibrato*> seen_there(kNotes);
    std::thread reader([&notes, &seen_there] {
        for (size_t i = 0; i < kNotes; ++i) {
            // Every range is 0 to 0, so this holds for each note and no slot stays null. It also
            // makes the reader inspect the vibrato while the other thread may be creating it.
            if (!notes[i]->HasVibrato()) {
                seen_there[i] = notes[i]->vibrato().get();
            }
        }
    });
    std::vector<const Vibrato*> seen_here(kNotes);
    for (size_t i = 0; i < kNotes; ++i) {
        seen_here[i] = notes[i]->vibrato().get();
        EXPECT_EQ(notes[i]->vibrato_values().amp(), 0.0f);
    }
    // seen_there may be read only after the join, which orders the reader's writes before the
    // comparison.
    reader.join();
    EXPECT_EQ(seen_there, seen_here);
    // Two lists of nulls would compare equal as well, so this rules that out.
    EXPECT_EQ(std::count(seen_here.begin(), seen_here.end(), nullptr), 0);
}

TEST(VibratoTest, NullSourcesLeaveValuesAlone) {
    Vibrato from_null{std::shared_ptr<Vibrato>()};
    EXPECT_EQ(ValuesOf(from_null), kZeros);

    Vibrato v;
    SetSample(v);
    v.Assign(nullptr);
    EXPECT_EQ(ValuesOf(v), kSample);

    auto source =
        std::make_shared<Vibrato>(kSample[0], kSample[1], kSample[2], kSample[3], kSample[4],
                                  kSample[5], kSample[6], kSample[7], kSample[8]);
    EXPECT_EQ(ValuesOf(Vibrato(source)), kSample);
}

TEST(NoteTest, DumpWritesOneLineInFixedForm) {
    Note note(480, 240, 60);
    // Capturing starts after the note is built, so the single entry counted below comes from Dump.
    test::LogCapture log;
    note.Dump();
    ASSERT_EQ(log.Texts().size(), 1u);
    EXPECT_EQ(log.Texts()[0], "啦, pos 480, dur 240 pitch: 60 py: la");
}

TEST(VibratoTest, DumpNamesEveryValueInMemberOrder) {
    Vibrato v(0.1f, 0.9f, 6.f, 1.f, 0.5f, 0.2f, 0.8f, 0.3f, 0.7f);
    test::LogCapture log;
    v.Dump();
    ASSERT_EQ(log.Texts().size(), 1u);
    EXPECT_EQ(log.Texts()[0],
              "Vibrato: start_percent_ 0.1, end_percent 0.9, freq_ 6, amp_ 1, phase_ 0.5, "
              "attack_len_ 0.2, attack_vol_ 0.8, release_len_ 0.3, release_vol_ 0.7");
}

}  // namespace
}  // namespace zerlin
