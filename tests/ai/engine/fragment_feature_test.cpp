// Frame units and the rules of the fragment record.
#include <gtest/gtest.h>

#include "ai/engine/fragment_feature.h"
#include "ai/engine/frame_util.h"
#include "works/bean/curve_container.h"

namespace {

using zerlin::FragmentFeature;
using zerlin::SyllableFeature;

// Makes one sung syllable with a single note; the three phone ids mark it as sung, where a silence
// has one.
std::shared_ptr<SyllableFeature> Sung(int frame, int pitch, const std::string& lyric) {
    auto syllable = std::make_shared<SyllableFeature>();
    auto note = std::make_shared<zerlin::NoteFeature>(frame, pitch);
    note->set_lyric(lyric);
    syllable->notes().append(note);
    syllable->phone_ids() = {10, 20, 30};
    return syllable;
}

// All three converters have the same signature, so a function pointer lets one table cover them.
struct FrameCase { const char* name; int32_t (*convert)(double); double seconds; int32_t frame; };

TEST(FrameUtil, ConversionsRoundTheirOwnWay) {
    // At 200 frames per second, 0.0025 s is exactly half a frame and rounds to 1, its negative to
    // −1, while 0.0024 s is 0.48 and gives 0. For −0.001 s, or −0.2 frames, floor gives −1 and
    // ceil 0, so truncating toward zero would fail the floor case. The last inputs, 200.98 and
    // 200.02 frames, sit close to a whole frame to catch rounding to nearest.
    const FrameCase cases[] = {
        {"round half away from zero", zerlin::SecondToFrameRound, 0.0025, 1},
        {"round negative half", zerlin::SecondToFrameRound, -0.0025, -1},
        {"round just below half", zerlin::SecondToFrameRound, 0.0024, 0},
        {"floor before zero", zerlin::SecondToFrameFloor, -0.001, -1},
        {"floor", zerlin::SecondToFrameFloor, 1.0049, 200},
        {"ceil before zero", zerlin::SecondToFrameCeil, -0.001, 0},
        {"ceil", zerlin::SecondToFrameCeil, 1.0001, 201},
    };
    for (const FrameCase& c : cases) {
        EXPECT_EQ(c.convert(c.seconds), c.frame) << c.name;
    }
    EXPECT_DOUBLE_EQ(zerlin::FrameToSecond(461), 2.305);
}

TEST(FragmentFeature, EndIsLastSyllableStartPlusTailAndFramesCountBothEnds) {
    FragmentFeature fragment;
    // The last syllable starts at 400 / 200 = 2.0 s and the tail adds 0.3 s, so the end is 2.3 s.
    // That is frame 460, and counting frame 0 as well gives 461.
    fragment.syllables() = {zerlin::MakeSilenceSyllable(0), Sung(100, 60, "a"), zerlin::MakeSilenceSyllable(400)};
    EXPECT_DOUBLE_EQ(fragment.GetStartSeconds(), 0.0);
    EXPECT_DOUBLE_EQ(fragment.GetEndSeconds(), 2.3);
    EXPECT_EQ(fragment.GetFrameCount(), 461);
}

TEST(FragmentFeature, FadesAreOrderedAndCappedAtFiftyMilliseconds) {
    struct Case { double start, end, stored_start, stored_end; };
    // The odd constant is 0.05 as a float widened to double: the cap is a float value, and the
    // exact comparisons below would fail against a plain 0.05. A span of 0.02 s is under the cap
    // and stays whole; an empty or reversed one leaves the fields at zero.
    const Case cases[] = {
        {1.0, 1.2, 1.0, 1.0 + 0.05000000074505806},
        {1.0, 1.02, 1.0, 1.02},
        {1.0, 1.0, 0.0, 0.0},    // not a span: ignored
        {1.2, 1.0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        FragmentFeature fragment;
        fragment.SetFade1(c.start, c.end);
        fragment.SetFade2(c.start, c.end);
        EXPECT_EQ(fragment.fade_start1(), c.stored_start) << c.start << ".." << c.end;
        EXPECT_EQ(fragment.fade_end1(), c.stored_end) << c.start << ".." << c.end;
        EXPECT_EQ(fragment.fade_start2(), c.stored_start);
        EXPECT_EQ(fragment.fade_end2(), c.stored_end);
    }
}

TEST(FragmentFeature, HeadSilenceIsTheOpeningSilenceUnlessItBecameABreath) {
    FragmentFeature fragment;
    // From frame −40 to the sung note at 120 are 160 frames, which is 0.8 s.
    fragment.syllables() = {zerlin::MakeSilenceSyllable(-40), Sung(120, 60, "a"), zerlin::MakeSilenceSyllable(300)};
    EXPECT_FLOAT_EQ(fragment.head_silence(), 0.8F);   // until the splitter has placed the syllables
    fragment.UpdateHeadSilence();
    EXPECT_FLOAT_EQ(fragment.head_silence(), 0.8F);

    // Only the phone changes. The syllable still counts as silence in the wide sense (IsSilence)
    // but no longer as the silence phone (IsSil), and the head silence depends on the narrow one.
    fragment.syllables().first()->SetFirstPhone(zerlin::kBreathPhoneId);
    EXPECT_TRUE(fragment.syllables().first()->IsSilence());
    EXPECT_FALSE(fragment.syllables().first()->IsSil());
    fragment.UpdateHeadSilence();
    EXPECT_EQ(fragment.head_silence(), 0.0F);
}

TEST(FragmentFeature, TextJoinsFirstNoteLyrics) {
    FragmentFeature fragment;
    auto slurred = Sung(200, 62, "好");
    // A second note in the same syllable, as in a slur. Its lyric must not reach the text, which
    // takes the first note of each syllable; the breath and the silences add nothing either.
    slurred->notes().append(std::make_shared<zerlin::NoteFeature>(240, 64));
    slurred->notes().last()->set_lyric("-");
    fragment.syllables() = {zerlin::MakeSilenceSyllable(0), Sung(100, 60, "你"), slurred,
                            zerlin::MakeBreathSyllable(300), zerlin::MakeSilenceSyllable(400)};
    EXPECT_EQ(fragment.GetText(), "你好");
    EXPECT_EQ(fragment.LastSyllable(), fragment.syllables().last());
}

TEST(FragmentFeature, CurvesReadEmptyWhenMissing) {
    FragmentFeature fragment;
    // Without a container the read gives an empty curve instead of failing, so callers need no
    // check of their own.
    EXPECT_TRUE(fragment.GetCurve(0).isEmpty());
    auto curves = std::make_shared<zerlin::CurveContainer>(4);
    curves->GetCurve(1)[2] = 0.5F;
    fragment.set_curves(curves);
    ASSERT_EQ(fragment.GetCurve(1).size(), 4);
    EXPECT_EQ(fragment.GetCurve(1)[2], 0.5F);
    // A container is attached now, but this curve was never filled, and that reads as empty too.
    EXPECT_TRUE(fragment.GetCurve(3).isEmpty());
}

TEST(FragmentFeature, CopySharesContentButNotItsOwnFields) {
    FragmentFeature original;
    original.syllables() = {zerlin::MakeSilenceSyllable(0), zerlin::MakeSilenceSyllable(60)};
    original.set_base_metadata_reply(std::make_shared<ZW::Singing::MetadataReply>());
    original.set_hash_id(7);

    // The copy gets its own list and its own plain fields, but the list holds shared pointers.
    // Appending to the copy leaves the original at two syllables, while a change made inside a
    // shared syllable would show in both.
    FragmentFeature copy = original;
    copy.set_hash_id(8);
    copy.syllables().append(zerlin::MakeSilenceSyllable(90));
    EXPECT_EQ(original.hash_id(), 7U);
    EXPECT_EQ(original.syllables().size(), 2);
    EXPECT_EQ(copy.syllables()[0], original.syllables()[0]);   // same syllable object
    EXPECT_EQ(copy.base_metadata_reply(), original.base_metadata_reply());
}

}  // namespace
