// Curves are sampled every 5 ms for each request, and every reply is spread back tick by tick.
#include <benchmark/benchmark.h>

#include "ai/engine/fragment_feature.h"
#include "support/bench_run.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/work.h"

namespace {

// 120 BPM is 2 beats a second; at 480 ticks a beat that makes 960 ticks a second, so 57600 ticks
// in all.
constexpr int kPatternTicks = 60 * 960;  // one minute at 120 BPM

// The work reaches the pattern through its track, while the pattern member keeps a direct handle
// for the benchmarks.
struct Song {
    std::shared_ptr<zerlin::Work> work = std::make_shared<zerlin::Work>();
    std::shared_ptr<zerlin::SingPattern> pattern = std::make_shared<zerlin::SingPattern>(0, kPatternTicks);
    Song() {
        work->AddTempo(0, 120.0f);
        work->AddBeat(0, 4, 4);
        auto track = std::make_shared<zerlin::SingTrack>();
        work->AddTrack(track);
        track->AddPattern(pattern);
        for (int id = 0; id < 3; ++id) {
            // Taken by reference, so the writes land in the pattern's own curve. Indices 0, 3,
            // 6... become 0.5; the two values between keep what the pattern was built with.
            QList<float>& curve = pattern->GetCurve(id);
            for (qsizetype i = 0; i < curve.size(); i += 3) {
                curve[i] = 0.5f;
            }
        }
        work->ResetParams();
    }
};

void BM_ResampleCurves(benchmark::State& state) {
    const Song song;
    for (auto _ : state) {
        // 6.2 s in 5 ms steps is 1240 steps, the same span as the reply below.
        benchmark::DoNotOptimize(song.pattern->ResampleCurves(song.work, 0.0, 6.2, 0.005));
    }
}
BENCHMARK(BM_ResampleCurves);

void BM_ApplyAdditionMetadata(benchmark::State& state) {
    const Song song;
    auto fragment = std::make_shared<zerlin::FragmentFeature>();
    fragment->pattern_id() = song.pattern->pattern_id();
    fragment->set_real_dur(kPatternTicks);
    // Frames 0 and 1240 bound the fragment; counting both ends gives 1241 frames, one for each
    // energy value in the reply.
    for (int frame : {0, 1240}) {  // 6.2 s
        auto syllable = std::make_shared<zerlin::SyllableFeature>();
        syllable->notes().append(std::make_shared<zerlin::NoteFeature>(frame, 60));
        syllable->phone_ids().append(zerlin::kSilencePhoneId);
        fragment->syllables().append(syllable);
    }
    auto reply = std::make_shared<ZW::Singing::MetadataReply>();
    for (int i = 0; i < 1241; ++i) {
        // A ramp from 0 to 0.99 that restarts every 100 frames (0.5 s): frame 250 gets 0.5.
        reply->add_energy(static_cast<float>(i % 100) / 100.0f);
    }
    fragment->set_addition_metadata_reply(reply);
    // The const Song fixes only its pointers, not the work behind them, so each pass applies the
    // same reply to a work that earlier passes have already been through.
    for (auto _ : state) {
        song.work->ApplyAdditionMetadata(fragment);
    }
}
BENCHMARK(BM_ApplyAdditionMetadata);

}  // namespace

ZERLIN_BENCHMARK_MAIN()
