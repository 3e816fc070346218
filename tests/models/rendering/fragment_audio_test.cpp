// The audio hand-over: fade ends taken from the predicted phones, and which waves the engine gets.
#include <gtest/gtest.h>

#include <vector>

#include "ai/engine/fragment_feature.h"
#include "audio/support/engine_fixture.h"
#include "audio/support/wav_bytes.h"
#include "models/rendering/steps/fragment_audio.h"

namespace {

using zerlin::FragmentFeature;

// Checks the two steps that hand a rendered fragment to the audio engine. FragmentFadeEnds runs on
// fragments built in memory, with phone start times placed in their metadata replies, and must
// give the ends of both fades. SetFragmentAudio runs against an engine holding one track and one
// pattern, and must return a positive id for a wave it can place and -1 otherwise. kSpan is the
// float 0.05 widened to double, because EXPECT_DOUBLE_EQ would tell it apart from the double
// literal 0.05.
constexpr double kSpan = static_cast<double>(0.05F);

// Opens at 0.5 s (frame 100) with a silence, sings one syllable at 0.6 s; end 0.9 s.
std::shared_ptr<FragmentFeature> MakeFragment() {
    auto f = std::make_shared<FragmentFeature>();
    f->syllables().append(zerlin::MakeSilenceSyllable(100));
    f->syllables().append(zerlin::MakeSilenceSyllable(120));
    return f;
}

// Adds one phone per number, in order, so a position in the list is the phone index that the fade
// code reads. The template lets the same lists fill a singing or a rap reply.
template <typename Reply>
std::shared_ptr<Reply> PhonesStartingAt(const std::vector<float>& starts) {
    auto reply = std::make_shared<Reply>();
    for (float start : starts) {
        reply->add_predictedphones()->set_starttimeinsec(start);
    }
    return reply;
}

struct FadeCase {
    const char* name;
    std::vector<float> phone_starts;
    bool rap;
    double fade_in_end, fade_out_end;
};

// Expected ends are the phone's time plus the 0.5 s fragment start, capped at the fade's own start
// plus kSpan. Row one has 11 phones, so count-4 is index 7: 0.5 + 0.31 = 0.81, below the cap of
// 0.85. Row two has 9, so index 5 gives 0.5 + 0.9 = 1.4, which is cut to 0.85.
TEST(FragmentFadeEnds, FollowThePredictedPhonesOrTheFragmentsOwnFades) {
    // Fades: in 0.5 → 0.54, out 0.8 → 0.84 (seconds from the pattern start).
    const FadeCase cases[] = {
        {"phones 4 and count-4 inside the span",
         {0, 0, 0, 0, 0.02F, 0.03F, 0, 0.31F, 0, 0, 0},
         false,
         0.5 + static_cast<double>(0.02F),
         0.5 + static_cast<double>(0.31F)},
        {"held to 50 ms past the fade start", {0, 0, 0, 0, 0.2F, 0.9F, 0, 0, 0}, false, 0.5 + kSpan, 0.8 + kSpan},
        {"rap reply read for a rap fragment",
         {0, 0.4F, 0, 0, 0.01F},
         true,
         0.5 + static_cast<double>(0.01F),
         0.8 + kSpan},
        // Fewer than five phones have no phone 4: reading it would run past the reply.
        {"four phones keep the fragment's fade ends", {0, 0, 0.01F, 0.02F}, false, 0.54, 0.84},
        {"no phones", {}, false, 0.54, 0.84},
    };
    for (const FadeCase& c : cases) {
        auto f = MakeFragment();
        f->SetFade1(0.5, 0.54);
        f->SetFade2(0.8, 0.84);
        f->set_is_rap(c.rap);
        if (c.rap) {
            f->set_rap_metadata_reply(PhonesStartingAt<ZW::Singing::RapMetadataReply>(c.phone_starts));
            // A decoy with late phones: if the base reply were read for a rap fragment, the
            // fade-in would end at the 0.55 cap instead of 0.51 and the row would fail.
            f->set_base_metadata_reply(PhonesStartingAt<ZW::Singing::MetadataReply>({9, 9, 9, 9, 9, 9}));
        } else {
            f->set_base_metadata_reply(PhonesStartingAt<ZW::Singing::MetadataReply>(c.phone_starts));
        }
        const auto [in_end, out_end] = zerlin::FragmentFadeEnds(*f);
        EXPECT_DOUBLE_EQ(in_end, c.fade_in_end) << c.name;
        EXPECT_DOUBLE_EQ(out_end, c.fade_out_end) << c.name;
    }
    // Six phones are enough to compute ends from, but neither fade was set, so both must stay
    // exactly 0.0.
    auto no_fades = MakeFragment();
    no_fades->set_base_metadata_reply(PhonesStartingAt<ZW::Singing::MetadataReply>({0, 0, 0, 0, 0.3F, 0.3F}));
    const auto [in_end, out_end] = zerlin::FragmentFadeEnds(*no_fades);
    EXPECT_EQ(in_end, 0.0);
    EXPECT_EQ(out_end, 0.0);
}

class SetFragmentAudioTest : public audio::test::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        track = audio::sdk::addTrack(0);
        pattern = audio::sdk::addAISingerPattern(track, 0, 10, 0, 10);
        ASSERT_GE(track, 0);
        ASSERT_GT(pattern, 0);
    }

    std::shared_ptr<FragmentFeature> Rendered(const std::string& wave_bytes) {
        auto f = MakeFragment();
        f->pattern_id().set_engine_track_id(track);
        f->pattern_id().set_engine_pattern_id(pattern);
        // Three phones are too few to move a fade end, so these tests depend on the wave alone.
        f->set_base_metadata_reply(PhonesStartingAt<ZW::Singing::MetadataReply>({0, 0.1F, 0.2F}));
        auto wave = std::make_shared<ZW::Singing::WaveReply>();
        wave->set_wavedata(wave_bytes);
        f->set_wave_reply(wave);
        return f;
    }

    static std::string Sine() {
        // 4410 samples at 44100 Hz make 0.1 s of a constant level, which is enough because only
        // decoding and placing are tested.
        std::vector<float> samples(4410, 0.25F);
        const auto bytes = audio::test::MakeWav(samples, 44100, 1);
        return {bytes.begin(), bytes.end()};
    }

    int track = -1;
    int64_t pattern = -1;
};

TEST_F(SetFragmentAudioTest, AddsADecodableWaveToItsPattern) {
    const int64_t id = zerlin::SetFragmentAudio(Rendered(Sine()));
    ASSERT_GT(id, 0);
    // Removal by track, pattern and id succeeds only if the audio really landed in that pattern.
    EXPECT_TRUE(audio::sdk::removeFragment(track, pattern, id));
}

// These used to count as delivered audio (and were cached) though the engine had nothing to play.
TEST_F(SetFragmentAudioTest, ReportsRejectionWhenNothingReachesTheEngine) {
    EXPECT_EQ(zerlin::SetFragmentAudio(Rendered("not an audio file")), -1) << "undecodable";
    EXPECT_EQ(zerlin::SetFragmentAudio(Rendered("")), -1) << "empty wave";
    auto no_wave = Rendered(Sine());
    no_wave->set_wave_reply(nullptr);
    EXPECT_EQ(zerlin::SetFragmentAudio(no_wave), -1) << "no wave reply";
    auto unknown_track = Rendered(Sine());
    unknown_track->pattern_id().set_engine_track_id(track + 100);
    EXPECT_EQ(zerlin::SetFragmentAudio(unknown_track), -1) << "engine refuses";
    // Stopping the engine comes last because the checks above need it running.
    audio::sdk::destroy();
    EXPECT_EQ(zerlin::SetFragmentAudio(Rendered(Sine())), -1) << "engine stopped";
}

}   // namespace
