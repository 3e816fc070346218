// Content ids of a whole pattern (computed on the provider thread under its mutex) against one
// loopback round trip to the synthesis service, the cost they save when a cached answer is found.
#include <benchmark/benchmark.h>

#include <grpcpp/grpcpp.h>

#include "ai/engine/content_ids.h"
#include "ai/engine/fragment_feature.h"
#include "ai/engine/synth_util.h"
#include "fakes/fake_synthesis_service.h"
#include "support/bench_run.h"
#include "works/bean/curve_container.h"

namespace {

constexpr int kFragments = 30;
constexpr int kSyllables = 20;        // sung syllables of a 6 s fragment
constexpr int kFrames = 6 * 200 + 1;  // 6 s at 5 ms

std::shared_ptr<zerlin::FragmentFeature> MakeFragment(int index) {
    auto f = std::make_shared<zerlin::FragmentFeature>();
    f->set_phone_align_model_id("align-model-0001");
    f->set_pitch_model_id("pitch-model-0001");
    f->set_energy_model_id("energy-model-0001");
    f->set_wave_model_id("wave-model-0001");
    f->syllables().append(zerlin::MakeSilenceSyllable(0));
    for (int s = 0; s < kSyllables; ++s) {
        auto syllable = std::make_shared<zerlin::SyllableFeature>();
        auto note = std::make_shared<zerlin::NoteFeature>(40 + s * 55, 55 + (s + index) % 12);
        note->set_lyric("la");
        syllable->notes().append(note);
        syllable->phone_ids() = {10 + s, 20 + s, 30 + s};
        f->syllables().append(syllable);
    }
    auto curves = std::make_shared<zerlin::CurveContainer>(kFrames);
    for (int i = 0; i < kFrames; ++i) {
        curves->GetCurve(zerlin::CurveContainer::kPitchCurve)[i] = i % 3 == 0 ? 60.0F + i % 7 : -1.0F;
        curves->GetCurve(zerlin::CurveContainer::kEnergyCurve)[i] = i % 2 == 0 ? 0.5F : -1.0F;
    }
    f->set_curves(curves);
    f->pattern_id().set_pattern_ptr_id(0x7f0012345678);
    return f;
}

void BM_IdsOfA30FragmentPattern(benchmark::State& state) {
    std::vector<std::shared_ptr<zerlin::FragmentFeature>> pattern;
    for (int i = 0; i < kFragments; ++i) {
        pattern.push_back(MakeFragment(i));
    }
    for (auto _ : state) {
        for (auto& fragment : pattern) {
            zerlin::AssignFragmentCacheAndHashIds(*fragment, 48000);
        }
        benchmark::DoNotOptimize(pattern.back()->hash_id());
    }
}
BENCHMARK(BM_IdsOfA30FragmentPattern)->Unit(benchmark::kMicrosecond);

// One base-metadata call for one fragment to the fake service on 127.0.0.1.
void BM_LoopbackRoundTrip(benchmark::State& state) {
    zerlin::FakeSynthesisServer server(zerlin::FakeSynthesisServer::Transport::kLoopback);
    if (!server.is_running()) {
        state.SkipWithError("no loopback port");
        return;
    }
    auto stub = ZW::Singing::ZeriradizuSinging::NewStub(
        grpc::CreateChannel(server.address(), grpc::InsecureChannelCredentials()));
    ZW::Singing::SingingBaseMetadataRequest request;
    zerlin::CreateBaseMetadataRequest(&request, MakeFragment(0));
    for (auto _ : state) {
        grpc::ClientContext context;
        ZW::Singing::MetadataReply reply;
        benchmark::DoNotOptimize(stub->FetchBaseMetadataInput(&context, request, &reply).ok());
    }
}
BENCHMARK(BM_LoopbackRoundTrip)->Unit(benchmark::kMicrosecond);

// The pair, run in turns with the ratio printed last (support/bench_run.h).
[[maybe_unused]] const bool kPairs = bench::Pair("ids of a pattern against one loopback round trip",
                                                 "BM_IdsOfA30FragmentPattern", "BM_LoopbackRoundTrip",
                                                 bench::PairClock::real);

}  // namespace

ZERLIN_BENCHMARK_MAIN()
