// The whole song's range, as the audio export takes it and the works list shows it.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "audio/sdk/audio_sdk.h"
#include "models/song_length.h"
#include "works/bean/audio_pattern.h"
#include "works/bean/audio_track.h"
#include "works/bean/note.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/work.h"

namespace zerlin {
namespace {

// At 120 beats a minute two beats pass each second, so a beat is 480 ticks long.
constexpr int kTicksPerSecond = 960;  // 120 BPM

/// A sketch as a new work starts it: one singing pattern of 22 s holding notes up to 13 s.
struct Sketch {
    // The notes sound from 1 to 5 s and from 12 to 13 s. The last end gives the 13.0 in the cases
    // below, while the pattern itself runs on to 22 s.
    Sketch() {
        work.AddTempo(0, 120.0f);
        work.AddBeat(0, 4, 4);
        voice = std::make_shared<SingTrack>(QStringLiteral("#336699"), QStringLiteral("s"));
        pattern = std::make_shared<SingPattern>(0, 22 * kTicksPerSecond);
        pattern->AddNote(std::make_shared<Note>(kTicksPerSecond, 4 * kTicksPerSecond, 60));
        pattern->AddNote(std::make_shared<Note>(12 * kTicksPerSecond, kTicksPerSecond, 62));
        voice->AddPattern(pattern);
        work.AddTrack(voice);
    }
    // Each call adds a track of its own, so the mute flag silences this clip and leaves the voice
    // alone. The played window covers the full length: a clip from 2 to 20 s is 18 * 960 = 17280
    // ticks long.
    void AddClip(int start_seconds, int end_seconds, bool muted_track) {
        auto backing = std::make_shared<AudioTrack>();
        const int length = (end_seconds - start_seconds) * kTicksPerSecond;
        backing->AddPattern(std::make_shared<AudioPattern>(QStringLiteral("/x.wav"), QStringLiteral("x"),
                                                           start_seconds * kTicksPerSecond, length, 0, length));
        backing->set_mute(muted_track);
        work.AddTrack(backing);
    }

    Work work;
    std::shared_ptr<SingTrack> voice;
    std::shared_ptr<SingPattern> pattern;
};

struct RangeCase {
    const char* name;
    // Applied to a newly built Sketch in each case, so changes do not carry over from one case to
    // the next.
    std::function<void(Sketch&)> change;
    double start;
    double end;  // NAN: nothing sounds
};

class WholeSongRangeTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(WholeSongRangeTest, EndsAtTheLastSoundAndItsReverbTail) {
    Sketch sketch;
    GetParam().change(sketch);
    const SongRange range = WholeSongRange(sketch.work);
    // NaN is unequal to everything, itself included, so it has to be asked for with isnan;
    // EXPECT_NEAR against it would fail. The start value of such a case is not compared.
    if (std::isnan(GetParam().end)) {
        EXPECT_TRUE(range.IsEmpty());
        EXPECT_EQ(range.Length(), 0.0);
        return;
    }
    EXPECT_NEAR(range.start, GetParam().start, 1e-6);
    EXPECT_NEAR(range.end, GetParam().end, 1e-6);
}

// Decay plus pre-delay in seconds, the same 2.412 that the last test expects for preset 0.
const double kLargeHallTail = 2.4 + 0.012;

// The start is that of the first sounding pattern and not of its first note: the voice's first
// note comes at 1 s, yet the range starts at 0.0. Setting a reverb type alone adds no tail; the
// reverb must also be open. With a played window of 12.5 s, the note from 12 to 13 s counts only
// up to 12.5.
INSTANTIATE_TEST_SUITE_P(
    Sketches, WholeSongRangeTest,
    ::testing::Values(
        // The pattern's 9 s of silence after the last note used to be exported and listed.
        RangeCase{"LastNoteNotPatternEnd", [](Sketch&) {}, 0.0, 13.0},
        RangeCase{"ReverbRingsOn",
                  [](Sketch& s) {
                      s.voice->set_is_reverb_open(true);
                      s.voice->set_reverb_type(0);
                  },
                  0.0, 13.0 + kLargeHallTail},
        RangeCase{"ReverbSwitchedOff", [](Sketch& s) { s.voice->set_reverb_type(0); }, 0.0, 13.0},
        RangeCase{"LongerClip", [](Sketch& s) { s.AddClip(2, 20, false); }, 0.0, 20.0},
        RangeCase{"MutedTrackIsSilent", [](Sketch& s) { s.AddClip(2, 20, true); }, 0.0, 13.0},
        RangeCase{"TailOfTheEarlierTrackCanWin",
                  [](Sketch& s) {
                      s.voice->set_is_reverb_open(true);
                      s.voice->set_reverb_type(0);
                      // The clip ends last as a track, at 14 s, but the voice rings until 13 +
                      // 2.412 = 15.412 s. The tail must therefore be added for each track before
                      // the latest end is chosen.
                      s.AddClip(0, 14, false);
                  },
                  0.0, 13.0 + kLargeHallTail},
        RangeCase{"NoteCutByThePlayedWindow",
                  [](Sketch& s) { s.pattern->set_play_dur(12 * kTicksPerSecond + kTicksPerSecond / 2); }, 0.0,
                  12.5},
        RangeCase{"StartsAtTheFirstSoundingPattern",
                  [](Sketch& s) {
                      // Moving the pattern takes its notes along: the last end goes from 13 to 16
                      // s. The muted clip at 1 s must not pull the start forward.
                      s.pattern->set_real_pos(3 * kTicksPerSecond);
                      s.AddClip(1, 2, true);
                  },
                  3.0, 16.0},
        RangeCase{"MutedPatternIsSilent", [](Sketch& s) { s.pattern->set_is_mute(true); }, 0.0, NAN},
        RangeCase{"PatternWithoutNotes",
                  [](Sketch& s) {
                      // Takes the first note until none is left. The pattern keeps its 22 s, but
                      // without notes it makes no sound.
                      while (s.pattern->GetNoteCount() > 0) {
                          s.pattern->RemoveNote(s.pattern->GetNote(0));
                      }
                  },
                  0.0, NAN}),
    [](const ::testing::TestParamInfo<RangeCase>& info) { return std::string(info.param.name); });

TEST(ReverbTail, EachPresetRingsForItsDecayAndPreDelay) {
    const double expected[] = {2.412, 1.204, 1.010, 0.600, 1.004, 0.602};
    for (int preset = 0; preset < 6; ++preset) {
        EXPECT_NEAR(audio::sdk::getReverbTailSeconds(preset), expected[preset], 1e-6) << preset;
    }
    // Numbers outside the presets 0 to 5 give exactly zero, so the comparison needs no tolerance.
    for (const int other : {-1, 6, 99}) {
        EXPECT_EQ(audio::sdk::getReverbTailSeconds(other), 0.0) << other;
    }
}

}  // namespace
}  // namespace zerlin
