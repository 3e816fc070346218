// Generated patterns through the whole road from notes to fragment features: whatever the notes,
// the fragments must keep the shape the synthesis requests rely on.
#include <gtest/gtest.h>

#include <QSet>

#include <algorithm>
#include <limits>
#include <random>

#include "ai/engine/score_util.h"
#include "ai/engine/split_util.h"
#include "ai/engine/score_test_support.h"
#include "util/pinyin/pinyin.h"
#include "works/bean/curve_container.h"

namespace zerlin {
namespace {

constexpr int kPatternCount = 300;
// The slack absorbs rounding when a duration is the sum of several note lengths.
constexpr double kLongestSungSyllable = 6.1 + 1e-9;

class PatternGenerator {
public:
    // The same seed gives the same patterns on every run with one standard library. The engine's
    // output is fixed by the C++ standard, that of the distributions is not, so another library
    // may produce other patterns.
    explicit PatternGenerator(uint32_t seed) : random_(seed) {}

    std::shared_ptr<Work> MakeWork() {
        auto work = std::make_shared<Work>();
        work->AddTempo(0, static_cast<float>(Uniform(60, 200)));
        // Half of the works change tempo part way, so times can't be had from ticks by a single
        // factor.
        if (Chance(0.5)) {
            work->AddTempo(Int(1000, 40000), static_cast<float>(Uniform(40, 240)));
        }
        work->AddBeat(0, 4, 4);
        work->AddTone(0, Chance(0.5) ? QStringLiteral("-") : QStringLiteral("C大调"));
        return work;
    }

    std::shared_ptr<SingPattern> MakePattern() {
        const int real_dur = Int(2000, 60000);
        // The window always stays inside the pattern. With real_dur 10000 and play_pos 4000,
        // play_dur is either 6000 or anything from 0 to 6000, so windows with nothing in them
        // occur too.
        const int play_pos = Chance(0.7) ? 0 : Int(0, real_dur / 2);
        const int play_dur = Chance(0.7) ? real_dur - play_pos : Int(0, real_dur - play_pos);
        auto pattern = std::make_shared<SingPattern>(QString(), Int(0, 20000), real_dur, play_pos, play_dur);
        const int rap_types[] = {-1, -1, 1, 2, 3};
        pattern->set_rap_type(rap_types[Int(0, 4)]);
        // Legato patterns have no rests to cut at, so their fragments must overlap.
        const bool legato = Chance(0.3);
        int tick = Int(0, 2000);
        // Zero notes is a legal draw, and a full pattern ends the loop early.
        const int count = Int(0, 150);
        for (int i = 0; i < count && tick < real_dur; ++i) {
            // About one note in twenty is nearly or fully empty, and about as many are far longer
            // than usual; the rest lie between 20 and 1200 ticks.
            const int width = Chance(0.05) ? Int(0, 30) : (Chance(0.05) ? Int(3000, 9000) : Int(20, 1200));
            auto note = std::make_shared<Note>(tick, width, Int(20, 110));
            note->set_lyric(legato ? QStringLiteral("la") : Lyric());
            const QString pronunciations[] = {QString(), QString(), QStringLiteral("ni"), QStringLiteral("zz")};
            note->SetPronunciation(pronunciations[Int(0, 3)]);
            note->set_state(Chance(0.92) ? Note::kStateValid : Note::kStateOverlap);
            note->set_tonic(Int(-1, 100));
            note->set_left_pitch(Chance(0.5) ? -1.0F : static_cast<float>(Uniform(30, 90)));
            note->set_right_pitch(Chance(0.5) ? -1.0F : static_cast<float>(Uniform(30, 90)));
            if (Chance(0.3)) {
                note->set_user_consonant_len(Int(1, 1200));
            }
            if (Chance(0.4)) {
                note->set_sp_len(Int(-100, 1000));
            }
            pattern->AddNote(note);
            // Mostly forward, sometimes overlapping or with long silences.
            const int step = legato ? Int(0, 60)
                                    : (Chance(0.1) ? -Int(0, width) : (Chance(0.15) ? Int(500, 4000) : Int(0, 300)));
            // A negative step reaches back into the note just added: from tick 1000 with width
            // 400, a step of −100 starts the next note at 1300. It is never below −width, so note
            // starts never go backwards.
            tick = std::max(0, tick + width + step);
        }
        QList<float>& pitch = pattern->GetCurve(CurveContainer::kPitchCurve);
        // Sets scattered points at random distances of 1 to 400, leaving what lies between as it
        // was, so the curve has jumps and gaps.
        for (qsizetype i = 0; i < pitch.size(); i += Int(1, 400)) {
            pitch[i] = static_cast<float>(Uniform(-1, 90));
        }
        return pattern;
    }

private:
    QString Lyric() {
        const char* lyrics[] = {"a", "你", "好", "-", "-la", "", "ni", "x", "☆", "la"};
        // The bounds must match the ten entries above; the same goes for the other tables indexed
        // through Int.
        return QString::fromUtf8(lyrics[Int(0, 9)]);
    }
    // Both ends are included. A high below low would be undefined for the distribution, so it is
    // raised to low and the draw returns low.
    int Int(int low, int high) { return std::uniform_int_distribution<int>(low, std::max(low, high))(random_); }
    double Uniform(double low, double high) { return std::uniform_real_distribution<double>(low, high)(random_); }
    bool Chance(double p) { return std::bernoulli_distribution(p)(random_); }

    // All draws share this engine, so adding, removing or reordering one changes every pattern
    // after it.
    std::mt19937 random_;
};

// An ASSERT in a helper returns from the helper only, not from the test; the main loop therefore
// asks HasFailure before going on.
void ExpectScoreShape(const QuantifiedScore& score) {
    for (const auto& syllable : score.syllables) {
        ASSERT_FALSE(syllable->notes.isEmpty());
        for (const auto& note : syllable->notes) {
            EXPECT_GE(note->duration, 0.0);
            EXPECT_LE(note->key, QuantifiedNote::kMaxKey);
        }
        if (!syllable->IsRest()) {
            EXPECT_LE(syllable->Duration(), kLongestSungSyllable);
            EXPECT_LE(syllable->Consonant(), 0.755);
            EXPECT_GE(syllable->Consonant(), 0.0);
        }
    }
    if (!score.syllables.isEmpty()) {
        // Rests may stand between sung syllables, but not at either end of a score.
        EXPECT_FALSE(score.syllables.first()->IsRest());
        EXPECT_FALSE(score.syllables.last()->IsRest());
    }
}

void ExpectFeatureShape(const FragmentFeature& feature) {
    const auto& syllables = feature.syllables();
    ASSERT_GE(syllables.size(), 2);
    // value(0) gives a default for an empty list, where indexing would assert and take the whole
    // test run down.
    const int32_t first_phone = syllables.first()->phone_ids().value(0);
    EXPECT_TRUE(first_phone == kSilencePhoneId || first_phone == kBreathPhoneId);
    // The opening may be a breath, but the closing has to be the silence phone and nothing else.
    EXPECT_EQ(syllables.last()->phone_ids(), QList<int32_t>{kSilencePhoneId});
    // The lowest value lets the first note pass whatever its frame, which may be negative. It is
    // not reset per syllable, so the order is checked across syllable borders as well; equal
    // frames are allowed.
    int32_t previous_frame = std::numeric_limits<int32_t>::min();
    for (const auto& syllable : syllables) {
        ASSERT_FALSE(syllable->notes().isEmpty());
        if (syllable->IsSilence()) {
            EXPECT_EQ(syllable->phone_ids().size(), 1);
            // Silences are added around the singing and have no note behind them, while each sung
            // syllable must lead back to one.
            EXPECT_EQ(syllable->source_note(), nullptr);
        } else {
            EXPECT_EQ(syllable->phone_ids().size(), 3);
            EXPECT_NE(syllable->source_note(), nullptr);
        }
        for (const auto& note : syllable->notes()) {
            EXPECT_GE(note->start_frame(), previous_frame);
            previous_frame = note->start_frame();
        }
    }
    EXPECT_LE(feature.GetEndSeconds() - feature.GetStartSeconds(), kLongestFragmentSeconds);
    // A little over 0.05 because the cap is the float value of 0.05, about 0.05000000075, and the
    // subtraction adds rounding of its own.
    EXPECT_LE(feature.fade_end1() - feature.fade_start1(), 0.0500001);
    EXPECT_LE(feature.fade_end2() - feature.fade_start2(), 0.0500001);
    ASSERT_NE(feature.curves(), nullptr);
    EXPECT_GE(feature.curves()->GetLength(), 1);
}

class FragmentPropertyTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, since the tables are shared and lyrics can't
    // be turned into phones without them.
    static void SetUpTestSuite() { test::LoadPhoneTables(); }
};

TEST_F(FragmentPropertyTest, GeneratedPatternsGiveWellFormedFragments) {
    PatternGenerator generator(20240611);
    int fragment_total = 0;
    for (int i = 0; i < kPatternCount; ++i) {
        // Adds the pattern's number to each failure below, including those raised in the helpers;
        // with the fixed seed it points to one exact input.
        SCOPED_TRACE(::testing::Message() << "pattern " << i);
        const auto work = generator.MakeWork();
        const auto pattern = generator.MakePattern();
        const auto score = QuantifyScore(work, pattern);
        // A pattern may yield no score at all, and that is no failure here. The total at the end
        // keeps this from hiding a run in which nearly everything was skipped.
        if (!score) {
            continue;
        }
        ExpectScoreShape(*score);
        const auto fragments = QuantifiedScore::BuildFragments(score);
        const auto features = SplitFragments(score, fragments);
        // Features and fragments must match one to one, as a fragment that got lost would pass all
        // the checks on shape.
        ASSERT_EQ(features.size(), fragments.size());
        for (const auto& feature : features) {
            ExpectFeatureShape(*feature);
        }
        // Fragments move forward through the score, each starting no earlier than the one before.
        for (qsizetype k = 1; k < fragments.size(); ++k) {
            // Only the starts are compared, so overlap is allowed: syllables 0 to 5 followed by 4
            // to 9 pass, two fragments both starting at 4 do not. The lookup goes by pointer,
            // which also shows that fragments hold the score's own syllables and not copies.
            EXPECT_GT(score->syllables.indexOf(fragments[k]->syllables.first()),
                      score->syllables.indexOf(fragments[k - 1]->syllables.first()));
        }
        // No sung syllable is lost between fragments (unless a short group had to be capped).
        bool capped = false;
        QSet<const QuantifiedSyllable*> covered;
        for (const auto& fragment : fragments) {
            // A single fragment of 99 or more syllables switches the coverage check off for its
            // whole pattern, because syllables may then be left out by the cap.
            capped = capped || fragment->syllables.size() >= 99;
            for (const auto& syllable : fragment->syllables) {
                covered.insert(syllable.get());
            }
        }
        for (qsizetype k = 0; k < score->syllables.size() && !capped; ++k) {
            const auto& syllable = score->syllables[k];
            // Rests may fall between fragments, so only sung syllables have to be covered.
            EXPECT_TRUE(syllable->IsRest() || covered.contains(syllable.get())) << "syllable " << k;
        }
        fragment_total += static_cast<int>(features.size());
        // Stops at the first bad pattern, so one fault is not reported hundreds of times.
        if (HasFailure()) {
            break;
        }
    }
    // The generator must actually exercise the splitter, overlaps and long rests included.
    EXPECT_GT(fragment_total, kPatternCount);
}

// The synthesis channel's reply limit is sized by the longest fragment: a legato run of syllables
// each as long as the quantiser sings, the second of them crossing the window's end just after it
// starts, makes the longest overlap there is.
TEST_F(FragmentPropertyTest, LongestLegatoRunsStayWithinTheLongestFragment) {
    // Collected over all lead-ins, because only some of them bring a fragment near the limit.
    double longest = 0;
    for (const double lead_in : {0.0, 0.05, 0.09, 0.1, 0.2, 3.0}) {
        SCOPED_TRACE(::testing::Message() << "lead-in " << lead_in);
        const auto work = test::MakeMillisecondWork();
        auto pattern = std::make_shared<SingPattern>(QString(), 0, 120000, 0, 120000);
        double at = 0.5;
        // The notes end at 0.5 + 11 × 6.1 + 3.0 = 70.6 s at the latest, inside the 120 s pattern.
        // Only the second note takes the lead-in length, and a lead-in of zero leaves that note
        // out.
        for (int i = 0; i < 12; ++i) {
            // No rest anywhere: nothing to cut at, so fragments overlap.
            const double length = i == 1 ? lead_in : 6.1;
            if (length > 0) {
                test::AddNote(*pattern, at, length, QStringLiteral("la"));
                at += length;
            }
        }
        const auto score = QuantifyScore(work, pattern);
        // Unlike in the generated patterns, a missing score is a failure here, since every run has
        // notes to sing.
        ASSERT_NE(score, nullptr);
        const auto fragments = QuantifiedScore::BuildFragments(score);
        for (const auto& feature : SplitFragments(score, fragments)) {
            const double span = feature->GetEndSeconds() - feature->GetStartSeconds();
            EXPECT_LE(span, kLongestFragmentSeconds);
            longest = std::max(longest, span);
        }
    }
    // The runs reach close to the bound, so the bound is what a real fragment needs.
    EXPECT_GT(longest, 18.0);
}

}  // namespace
}  // namespace zerlin
