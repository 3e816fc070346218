// The four request builders: what goes where, how the service's earlier answers merge with the
// user's edits, and when a build fails.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ai/engine/fragment_feature.h"
#include "ai/engine/frame_util.h"
#include "ai/engine/synth_util.h"
#include "works/bean/curve_container.h"

namespace {

using zerlin::FragmentFeature;
using zerlin::SyllableFeature;

// Builds small fragments and service replies by hand, runs the request builders on them and
// compares the filled messages or the returned code. TwoSyllables is the usual starting point:
// Sung and AddPhone fill its syllables and reply phones, and a test then changes one input before
// building. The replies stay shared with the fragment, so an edit made through the fixture after
// construction shows up in the next request. Reply phones are matched to syllables by position, so
// the two lists have to be changed together. The last test leaves the builders and checks the
// conversion from seconds to frames.
std::shared_ptr<SyllableFeature> Sung(int frame, int pitch, int consonant = 0) {
    auto syllable = std::make_shared<SyllableFeature>();
    syllable->notes().append(std::make_shared<zerlin::NoteFeature>(frame, pitch));
    syllable->phone_ids() = {10, 20, 30};
    syllable->set_consonant_duration(consonant);
    return syllable;
}

// A reply names a phone by its id written as decimal text and times it in seconds, while a request
// carries a numeric id and a frame index. Times convert at 200 frames per second, so 0.75 s
// becomes frame 150.
void AddPhone(google::protobuf::RepeatedPtrField<ZW::Singing::PredictedPhone>* phones, const std::string& name,
              float seconds) {
    auto* phone = phones->Add();
    phone->set_phonename(name);
    phone->set_starttimeinsec(seconds);
}

// Opening silence at frame 0, two sung syllables (the second with a 6-frame consonant), closing
// silence at frame 300: 361 frames, so every request array holds 364 values.
struct TwoSyllables {
    std::shared_ptr<FragmentFeature> fragment = std::make_shared<FragmentFeature>();
    std::shared_ptr<ZW::Singing::MetadataReply> base = std::make_shared<ZW::Singing::MetadataReply>();
    std::shared_ptr<ZW::Singing::MetadataReply> addition = std::make_shared<ZW::Singing::MetadataReply>();
    static constexpr int kFrames = 364;

    TwoSyllables() {
        // These syllables use up the eight reply phones below in order: one for the opening
        // silence, three for each sung syllable, one for the closing silence.
        fragment->syllables() = {zerlin::MakeSilenceSyllable(0), Sung(140, 60), Sung(200, 62, 6),
                                 zerlin::MakeSilenceSyllable(300)};
        auto* phones = base->mutable_predictedphones();
        AddPhone(phones, "3", 0.0F);
        AddPhone(phones, "10", 0.7F);
        AddPhone(phones, "20", 0.75F);   // frame 150
        AddPhone(phones, "30", 0.9F);
        // Frame 196, four frames before the vowel, while the syllable asks for a consonant of 6,
        // so the two sources disagree on purpose. The ids 11, 21 and 31 also differ from the 10,
        // 20 and 30 that Sung stores, which shows whether a request took its ids from the reply or
        // from the syllable.
        AddPhone(phones, "11", 0.98F);
        AddPhone(phones, "21", 1.0F);    // frame 200
        AddPhone(phones, "31", 1.2F);
        AddPhone(phones, "3", 1.5F);
        fragment->set_base_metadata_reply(base);
        fragment->set_addition_metadata_reply(addition);
        fragment->set_phone_align_model_id("align");
        fragment->set_pitch_model_id("pitch");
        fragment->set_energy_model_id("energy");
        fragment->set_wave_model_id("voice");
    }
};

// Reduces phones to (id, start frame) pairs, so that a whole list can be compared with one literal
// and a mismatch prints both lists.
std::vector<std::pair<int, int>> PhonesOf(const google::protobuf::RepeatedPtrField<ZW::Singing::Phone>& phones) {
    std::vector<std::pair<int, int>> out;
    for (const auto& phone : phones) {
        out.emplace_back(phone.id(), phone.startframeindex());
    }
    return out;
}

TEST(SynthUtil, ModelIdsGoToTheirFields) {
    TwoSyllables s;
    ZW::Singing::SingingBaseMetadataRequest base;
    ZW::Singing::SingingAdditionMetadataRequest addition;
    ZW::Singing::RapMetadataRequest rap;
    ZW::Singing::SingingRequest singing;
    // No curves are set and the replies hold no f0, energy or breath values, so this also shows
    // that the builders succeed without them.
    ASSERT_EQ(zerlin::CreateBaseMetadataRequest(&base, s.fragment), 0);
    ASSERT_EQ(zerlin::CreateAdditionMetadataRequest(&addition, s.fragment), 0);
    ASSERT_EQ(zerlin::CreateRapBaseMetadataRequest(&rap, s.fragment), 0);
    ASSERT_EQ(zerlin::CreateSingingRequest(&singing, s.fragment), 0);
    EXPECT_EQ(base.phonealignfontid(), "align");
    EXPECT_EQ(base.pitchfontid(), "pitch");
    EXPECT_EQ(addition.energyfontid(), "energy");
    // No power model id is set on the fragment, and the field stays empty instead of borrowing the
    // energy id.
    EXPECT_EQ(addition.powerfontid(), "");
    EXPECT_EQ(rap.fontid(), "align");
    EXPECT_EQ(singing.fontname(), "voice");
}

TEST(SynthUtil, StartFramesShiftOnlyForAFragmentOpeningBeforeThePattern) {
    // The expected values are floats because a note's start frame is a float in the schema, unlike
    // the whole-number start frame of a phone.
    struct Case { int opening; std::vector<float> expected; };
    const Case cases[] = {
        {-40, {0, 120, 180}},    // every note moves by +40
        {300, {300, 420, 480}},  // counted from the pattern start, unchanged
    };
    for (const Case& c : cases) {
        auto fragment = std::make_shared<FragmentFeature>();
        fragment->syllables() = {zerlin::MakeSilenceSyllable(c.opening), Sung(c.opening + 120, 60),
                                 zerlin::MakeSilenceSyllable(c.opening + 180)};
        ZW::Singing::SingingBaseMetadataRequest request;
        ASSERT_EQ(zerlin::CreateBaseMetadataRequest(&request, fragment), 0);
        // The fragment count and the syllable count are asserted before indexing, since a wrong
        // size would make the accesses below read past the end.
        ASSERT_EQ(request.scoretemplate().fragments_size(), 1);
        const auto& syllables = request.scoretemplate().fragments(0).syllables();
        ASSERT_EQ(syllables.size(), 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(syllables[i].notes(0).startframeindex(), c.expected[static_cast<size_t>(i)]) << c.opening;
        }
        EXPECT_EQ(syllables[1].notes(0).pitch(), 60);
        EXPECT_EQ(syllables[0].phoneids_size(), 1);   // silences are sent like sung syllables
        EXPECT_EQ(syllables[1].phoneids(2), 30);
    }
}

// The second syllable's vowel stays at frame 200, so a consonant of 6 puts its initial at 200 - 6
// = 194 instead of the reply's 196. The tail phone 30 of the syllable before moves from 180 to
// 172, midway between its own vowel at 150 and the new initial at 194. The first syllable has a
// consonant length of 0, and its initial keeps the reply's frame 140.
TEST(SynthUtil, ConsonantLengthRetimesTheInitialAndThePreviousTail) {
    TwoSyllables s;
    ZW::Singing::SingingAdditionMetadataRequest request;
    ASSERT_EQ(zerlin::CreateAdditionMetadataRequest(&request, s.fragment), 0);
    const std::vector<std::pair<int, int>> expected = {
        {3, 0}, {10, 140}, {20, 150}, {30, 172}, {11, 194}, {21, 200}, {31, 240}, {3, 300}};
    EXPECT_EQ(PhonesOf(request.param().phones()), expected);
    EXPECT_EQ(request.param().framecount(), TwoSyllables::kFrames);
}

TEST(SynthUtil, PitchIsPaddedWithTheLastValueAndTakesValidUserPitch) {
    TwoSyllables s;
    // Ten different values, 100 to 109, so that each index shows whether it kept its own service
    // value, took the user's or was padded.
    for (int i = 0; i < 10; ++i) {
        s.base->add_f0s(100.0F + static_cast<float>(i));
    }
    // The curve has 20 cells against 364 request values. Frames past its end, like cells left at
    // -1, keep the service or padding value.
    auto curves = std::make_shared<zerlin::CurveContainer>(20);
    curves->GetCurve(0)[5] = 7000.0F;   // above the highest pitch: logged, service value kept
    curves->GetCurve(0)[6] = 440.0F;    // replaces
    curves->GetCurve(0)[7] = 30.0F;     // below the lowest pitch: kept silently
    s.fragment->set_curves(curves);

    ZW::Singing::SingingAdditionMetadataRequest request;
    ASSERT_EQ(zerlin::CreateAdditionMetadataRequest(&request, s.fragment), 0);
    const auto& f0 = request.param().f0();
    ASSERT_EQ(f0.size(), TwoSyllables::kFrames);
    EXPECT_EQ(f0[5], 105.0F);
    EXPECT_EQ(f0[6], 440.0F);
    EXPECT_EQ(f0[7], 107.0F);
    EXPECT_EQ(f0[8], 108.0F);   // −1 in the curve: kept
    // Covers the 354 padded values. ASSERT stops at the first wrong one, where EXPECT could report
    // hundreds of failures for a single mistake.
    for (int i = 10; i < f0.size(); ++i) {
        ASSERT_EQ(f0[i], 109.0F) << i;
    }

    // Without any f0 from the service, zeros except where the user drew.
    s.base->clear_f0s();
    // A fresh message, so nothing from the first build can satisfy the checks. The user's 440
    // still lands at index 6, which shows that the merge does not depend on the service having
    // sent a value there.
    ZW::Singing::SingingAdditionMetadataRequest bare;
    ASSERT_EQ(zerlin::CreateAdditionMetadataRequest(&bare, s.fragment), 0);
    EXPECT_EQ(bare.param().f0(0), 0.0F);
    EXPECT_EQ(bare.param().f0(6), 440.0F);
    EXPECT_EQ(bare.param().f0(TwoSyllables::kFrames - 1), 0.0F);
}

TEST(SynthUtil, SingingRequestCarriesAllCurvesAndNoMediaFormat) {
    TwoSyllables s;
    // One value is enough to fill the array: padding repeats it, so frame 100 below also reads
    // 220.
    s.base->add_f0s(220.0F);
    // Breath values come out as apvalue. Two different ones show that padding repeats the last,
    // 0.2, and not the first.
    s.addition->add_breath(0.1F);
    s.addition->add_breath(0.2F);
    for (int i = 0; i < 10; ++i) {
        s.addition->add_energy(0.5F);
    }
    // Curve 0 holds pitch and curve 1 energy. Both ends of the energy range, 0.0 and 1.0, count as
    // user values, so a drawn 0.0 silences the frame and is not mistaken for an unset cell, which
    // holds -1.
    auto curves = std::make_shared<zerlin::CurveContainer>(10);
    curves->GetCurve(1)[2] = 1.0F;   // replaces
    curves->GetCurve(1)[3] = 1.2F;   // out of range: logged and ignored
    curves->GetCurve(1)[4] = 0.0F;   // replaces
    s.fragment->set_curves(curves);

    ZW::Singing::SingingRequest request;
    ASSERT_EQ(zerlin::CreateSingingRequest(&request, s.fragment), 0);
    EXPECT_TRUE(request.isusingsingingparam());
    const auto& param = request.singingparam();
    EXPECT_FALSE(param.has_mediaformat());
    EXPECT_EQ(param.framecount(), TwoSyllables::kFrames);
    // Looping over pointers in a braced list compiles only while these fields share one type, here
    // a repeated float.
    for (const auto* curve : {&param.logf0(), &param.orif0(), &param.apvalue(), &param.energyvalue()}) {
        EXPECT_EQ(curve->size(), TwoSyllables::kFrames);
    }
    // Fields the builder leaves alone must stay empty, not be filled with 364 zeros.
    for (const auto* unused : {&param.volumeindb(), &param.aperiodicindb(), &param.spectranscoef(),
                               &param.powercoef(), &param.apcoef(), &param.powvalue(), &param.falsettovalue()}) {
        EXPECT_EQ(unused->size(), 0);
    }
    EXPECT_EQ(param.orif0(100), 220.0F);
    // The natural logarithm of the same pitch that orif0 carries in plain form.
    EXPECT_FLOAT_EQ(param.logf0(100), std::log(220.0F));
    EXPECT_EQ(param.apvalue(0), 0.1F);
    EXPECT_EQ(param.apvalue(TwoSyllables::kFrames - 1), 0.2F);
    EXPECT_EQ(param.energyvalue(1), 0.5F);
    EXPECT_EQ(param.energyvalue(2), 1.0F);
    EXPECT_EQ(param.energyvalue(3), 0.5F);
    EXPECT_EQ(param.energyvalue(4), 0.0F);
    EXPECT_EQ(PhonesOf(param.phones()).size(), 8U);
}

// The breath opening this fragment has phone id 4 in the reply. The addition request sends it as
// 3, the id of a silence, while the singing request passes 4 through.
TEST(SynthUtil, RapSilencePhoneIsSentAsSilOnlyInTheAdditionRequest) {
    auto fragment = std::make_shared<FragmentFeature>();
    fragment->set_is_rap(true);
    fragment->syllables() = {zerlin::MakeBreathSyllable(0), Sung(40, 60), zerlin::MakeSilenceSyllable(100)};
    auto rap = std::make_shared<ZW::Singing::RapMetadataReply>();
    for (const auto& [name, seconds] : std::vector<std::pair<std::string, float>>{
             {"4", 0.0F}, {"10", 0.17F}, {"20", 0.2F}, {"30", 0.4F}, {"3", 0.5F}}) {
        AddPhone(rap->mutable_predictedphones(), name, seconds);
    }
    fragment->set_rap_metadata_reply(rap);
    // An empty addition reply is enough for the singing request; a null one would fail it with
    // code 2.
    fragment->set_addition_metadata_reply(std::make_shared<ZW::Singing::MetadataReply>());

    ZW::Singing::SingingAdditionMetadataRequest addition;
    ASSERT_EQ(zerlin::CreateAdditionMetadataRequest(&addition, fragment), 0);
    EXPECT_EQ(addition.param().phones(0).id(), 3);
    ZW::Singing::SingingRequest singing;
    ASSERT_EQ(zerlin::CreateSingingRequest(&singing, fragment), 0);
    EXPECT_EQ(singing.singingparam().phones(0).id(), 4);

    // A rap fragment's base reply is its rap reply: a plain base reply does not count.
    fragment->set_rap_metadata_reply(nullptr);
    // For a fragment that is not rap, a base reply without phones builds with code 0, so the 1
    // expected below can only come from the missing rap reply.
    fragment->set_base_metadata_reply(std::make_shared<ZW::Singing::MetadataReply>());
    ZW::Singing::SingingAdditionMetadataRequest without;
    EXPECT_EQ(zerlin::CreateAdditionMetadataRequest(&without, fragment), 1);
}

TEST(SynthUtil, RapRequestSendsEverySyllableButSilences) {
    auto fragment = std::make_shared<FragmentFeature>();
    auto sung = Sung(40, 58);
    // Sung sets just the frame, the pitch and the phone ids, so the fields a rap note needs are
    // filled in here. The right pitch is left unset and reaches the request as -1.
    auto& note = *sung->notes().first();
    note.set_lyric("ni");
    note.set_start_time(0.2F);
    note.set_end_time(0.5F);
    note.set_tone(3);
    note.set_left_pitch(200.0F);
    auto breath = zerlin::MakeBreathSyllable(100);
    // With its lyric emptied, the breath adds nothing to the request text, yet it is still sent as
    // a note of its own.
    breath->notes().first()->set_lyric("");
    fragment->syllables() = {zerlin::MakeSilenceSyllable(0), sung, breath, zerlin::MakeSilenceSyllable(160)};
    fragment->UpdateHeadSilence();
    fragment->set_use_note_pitch(true);

    ZW::Singing::RapMetadataRequest request;
    ASSERT_EQ(zerlin::CreateRapBaseMetadataRequest(&request, fragment), 0);
    EXPECT_EQ(request.text(), "ni");
    ASSERT_EQ(request.rapnotes_size(), 2);   // the sung syllable and the breath
    const auto& sent = request.rapnotes(0);
    EXPECT_EQ(sent.lyric(), "ni");
    EXPECT_FLOAT_EQ(sent.starttimeinsec(), 0.2F);
    EXPECT_FLOAT_EQ(sent.endtimeinsec(), 0.5F);
    EXPECT_EQ(sent.tone(), 3);
    EXPECT_EQ(sent.notepitch(), 58);
    EXPECT_EQ(sent.rapctrlinfo().leftpitch(), 200.0F);
    EXPECT_EQ(sent.rapctrlinfo().rightpitch(), -1.0F);
    EXPECT_EQ(sent.phoneids_size(), 3);
    EXPECT_EQ(request.rapnotes(1).phoneids(0), 4);
    // The sung syllable starts at frame 40, and 40 / 200 gives 0.2 s of opening silence.
    EXPECT_FLOAT_EQ(request.headsilleninsec(), 0.2F);
    EXPECT_FLOAT_EQ(request.tailsilleninsec(), 0.18F);
    EXPECT_TRUE(request.isusingnotepitch());
}

TEST(SynthUtil, MissingRepliesFailWithTheirCodes) {
    TwoSyllables s;
    s.fragment->set_addition_metadata_reply(nullptr);
    ZW::Singing::SingingRequest no_addition;
    EXPECT_EQ(zerlin::CreateSingingRequest(&no_addition, s.fragment), 2);
    ZW::Singing::SingingAdditionMetadataRequest addition;
    // The addition request does not need the addition reply, so it still builds here.
    EXPECT_EQ(zerlin::CreateAdditionMetadataRequest(&addition, s.fragment), 0);

    s.fragment->set_base_metadata_reply(nullptr);
    ZW::Singing::SingingRequest no_base;
    // Both replies are missing at this point and the code is 1, so the base reply is checked
    // before the addition reply.
    EXPECT_EQ(zerlin::CreateSingingRequest(&no_base, s.fragment), 1);
    ZW::Singing::SingingAdditionMetadataRequest addition_no_base;
    EXPECT_EQ(zerlin::CreateAdditionMetadataRequest(&addition_no_base, s.fragment), 1);
    ZW::Singing::SingingBaseMetadataRequest base;
    // The base request is built from the fragment alone and needs neither reply.
    EXPECT_EQ(zerlin::CreateBaseMetadataRequest(&base, s.fragment), 0);
}

// A reply cut short must not be read past its end, and a phone not named by its id must not become a
// made-up id: both fail the build like a missing reply.
TEST(SynthUtil, UnusablePhonesFailTheBuildInsteadOfReadingPastTheReply) {
    // keep is how many of the eight reply phones remain, and rename, if not null, replaces the
    // name of the phone at index 5. The reply may end between syllables: 4 phones cover the
    // silence and the first sung syllable and pass, while 6 leave the second with two of its three
    // and fail.
    struct Case { const char* what; int keep; const char* rename; int expected; };
    const Case cases[] = {
        {"reply cut inside a sung syllable", 6, nullptr, 1},
        {"reply cut after the opening silence", 2, nullptr, 1},
        {"reply ends at a syllable boundary", 4, nullptr, 0},
        {"no phones at all", 0, nullptr, 0},
        {"phone named by text", 8, "a", 1},
        {"phone name with trailing text", 8, "21x", 1},
        {"empty phone name", 8, "", 1},
    };
    for (const Case& c : cases) {
        TwoSyllables s;
        auto* phones = s.base->mutable_predictedphones();
        while (phones->size() > c.keep) {
            phones->RemoveLast();
        }
        if (c.rename != nullptr) {
            // Index 5 is the second syllable's vowel, "21". It exists only if at least six phones
            // are kept, so cases that rename keep all eight.
            phones->Mutable(5)->set_phonename(c.rename);
        }
        ZW::Singing::SingingAdditionMetadataRequest addition;
        EXPECT_EQ(zerlin::CreateAdditionMetadataRequest(&addition, s.fragment), c.expected) << c.what;
        ZW::Singing::SingingRequest singing;
        EXPECT_EQ(zerlin::CreateSingingRequest(&singing, s.fragment), c.expected) << c.what;
    }
}

// A phone time that is not a number or lies far outside any song used to reach an undefined
// float-to-int conversion; such a reply fails the build like any other unusable one.
TEST(SynthUtil, UnusablePhoneTimesFailTheBuild) {
    const float nan = std::nanf("");
    const float inf = std::numeric_limits<float>::infinity();
    // phone is an index into the fixture's reply: 0 opening silence, 4 and 5 the second syllable's
    // initial and vowel, 7 closing silence. The bad initial fails although its time would be
    // replaced by frame 194, so a time is checked even where the consonant length overrides it. An
    // hour lies far beyond this 361-frame fragment and still passes.
    struct Case { const char* what; int phone; float seconds; int expected; };
    const Case cases[] = {
        {"NaN vowel time", 5, nan, 1},
        {"1e30 vowel time", 5, 1e30F, 1},
        {"-1e30 initial time", 4, -1e30F, 1},
        {"infinite silence time", 0, inf, 1},
        {"a day and a second", 7, 86401.0F, 1},
        {"late but usable", 7, 3600.0F, 0},
    };
    for (const Case& c : cases) {
        TwoSyllables s;
        s.base->mutable_predictedphones(c.phone)->set_starttimeinsec(c.seconds);
        ZW::Singing::SingingAdditionMetadataRequest addition;
        EXPECT_EQ(zerlin::CreateAdditionMetadataRequest(&addition, s.fragment), c.expected) << c.what;
        ZW::Singing::SingingRequest singing;
        EXPECT_EQ(zerlin::CreateSingingRequest(&singing, s.fragment), c.expected) << c.what;
    }
}

TEST(FrameUtil, TimesOutsideTheFrameRangeClampInsteadOfOverflowing) {
    // Derived from the two constants, so the test follows a change to either of them.
    const int32_t max_frame = static_cast<int32_t>(zerlin::kMaxFrameSeconds * zerlin::kFramesPerSecond);
    struct Case { double seconds; int32_t frame; };
    const Case cases[] = {
        {std::nan(""), 0}, {1e30, max_frame}, {-1e30, -max_frame},
        {std::numeric_limits<double>::infinity(), max_frame}, {0.0125, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zerlin::SecondToFrameRound(c.seconds), c.frame) << c.seconds;
        // The three conversions differ only for 0.0125 s, which is 2.5 frames: round and ceil give
        // 3, floor gives 2. NaN and the clamped values come out the same from all three.
        EXPECT_EQ(zerlin::SecondToFrameFloor(c.seconds), c.frame == 3 ? 2 : c.frame) << c.seconds;
        EXPECT_EQ(zerlin::SecondToFrameCeil(c.seconds), c.frame) << c.seconds;
    }
}

}  // namespace
