// The local synthesis service's voice: CPU time per second of sung audio once every syllable is
// analysed, the first use of a syllable (espeak-ng and the analysis), and how long the first
// fragment of a 30-second phrase takes to come back over loopback (base and addition metadata,
// then the wave: what the editor waits for between Play and the first sound) against the vowel the
// service sang before.
#include <benchmark/benchmark.h>
#include <grpcpp/grpcpp.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "synthesis_standin/phrase_request.h"
#include "synthesis_standin/standin_service.h"
#include "synthesis_standin/standin_voice.h"
#include "synthesis_standin/syllable_bank.h"
#include "synthesis_standin/syllable_table.h"
#include "synthesis_standin/synthesis_answers.h"

namespace {

using namespace zerlin::synthesis_standin;

const std::array<const char*, 7> kLyric = {"yi", "shan", "yi", "shan", "liang", "jing", "jing"};
const std::array<int, 7> kTune = {60, 60, 67, 67, 69, 69, 67};

// 一闪一闪亮晶晶 over and over on quarter-second to one-second notes.
std::vector<PhraseNote> Phrase(double seconds) {
    std::vector<PhraseNote> notes;
    double at = 0;
    for (size_t i = 0; at < seconds; ++i) {
        const double length = 0.25 * static_cast<double>(1 + i % 4);
        notes.push_back({kLyric[i % kLyric.size()], kTune[i % kTune.size()], length});
        at += length;
    }
    return notes;
}

void BM_ColdSyllable(benchmark::State& state) {
    SyllableBank& bank = SyllableBank::Instance();
    bank.Get("la");   // espeak-ng's own start is not a syllable's cost
    const std::set<std::string> warm(kLyric.begin(), kLyric.end());
    size_t next = 0;
    const auto& all = AllSyllables();
    for (auto _ : state) {
        while (next < all.size() && (warm.contains(std::string(all[next])) || all[next] == "la")) ++next;
        if (next == all.size()) {
            state.SkipWithError("ran out of syllables");
            break;
        }
        benchmark::DoNotOptimize(bank.Get(all[next++]));
    }
}
BENCHMARK(BM_ColdSyllable)->Iterations(200)->Unit(benchmark::kMillisecond);

void BM_SungSecond(benchmark::State& state) {
    const auto request = PhraseWaveRequest(PhraseScore(Phrase(30), 0.2), "lumi");
    for (const char* syllable : kLyric) SyllableBank::Instance().Get(syllable);
    const double seconds = request.singingparam().framecount() / 200.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(StandinSynthesisService::SingWave(request));
    }
    // CPU milliseconds per second of audio.
    state.counters["cpu_ms_per_audio_s"] =
        benchmark::Counter(seconds / 1000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SungSecond)->Unit(benchmark::kMillisecond);

// The service as it was: metadata alike, the wave a vowel at oriF0 and energyValue.
class VowelService final : public ZW::Singing::ZeriradizuSinging::Service {
public:
    grpc::Status FetchBaseMetadataInput(grpc::ServerContext*, const ZW::Singing::SingingBaseMetadataRequest* request,
                                        ZW::Singing::MetadataReply* reply) override {
        zerlin::synthesis_answers::AnswerBase(request, reply);
        return grpc::Status::OK;
    }
    grpc::Status FetchAdditionMetadata(grpc::ServerContext*, const ZW::Singing::SingingAdditionMetadataRequest* request,
                                       ZW::Singing::MetadataReply* reply) override {
        zerlin::synthesis_answers::AnswerAddition(request, reply);
        return grpc::Status::OK;
    }
    grpc::Status FetchWave(grpc::ServerContext*, const ZW::Singing::SingingRequest* request,
                           ZW::Singing::WaveReply* reply) override {
        const auto& param = request->singingparam();
        const std::vector<float> f0(param.orif0().begin(), param.orif0().end());
        const std::vector<float> energy(param.energyvalue().begin(), param.energyvalue().end());
        reply->set_wavedata(zerlin::synthesis_answers::WavFile(SingingVoice(f0, energy, 44100), 44100));
        return grpc::Status::OK;
    }
};

// The first fragment of the 30-second phrase: its first eight notes, as the editor splits at rests.
void FirstFragmentOverLoopback(benchmark::State& state, grpc::Service& service) {
    grpc::ServerBuilder builder;
    int port = 0;
    builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port);
    builder.RegisterService(&service);
    auto server = builder.BuildAndStart();
    auto stub = ZW::Singing::ZeriradizuSinging::NewStub(
        grpc::CreateChannel("127.0.0.1:" + std::to_string(port), grpc::InsecureChannelCredentials()));
    std::vector<PhraseNote> notes = Phrase(30);
    notes.resize(8);
    for (const PhraseNote& note : notes) SyllableBank::Instance().Get(note.syllable);
    const auto score = PhraseScore(notes, 0.2);
    for (auto _ : state) {
        ZW::Singing::SingingBaseMetadataRequest base_request;
        *base_request.mutable_scoretemplate() = score;
        ZW::Singing::MetadataReply base, addition;
        grpc::ClientContext c1, c2, c3;
        stub->FetchBaseMetadataInput(&c1, base_request, &base);
        ZW::Singing::SingingAdditionMetadataRequest addition_request;
        *addition_request.mutable_scoretemplate() = score;
        addition_request.mutable_param()->set_framecount(base.f0s_size() + 3);
        stub->FetchAdditionMetadata(&c2, addition_request, &addition);
        ZW::Singing::WaveReply wave;
        stub->FetchWave(&c3, PhraseWaveRequest(score, "orin"), &wave);
        benchmark::DoNotOptimize(wave);
    }
    server->Shutdown();
}

void BM_FirstFragmentSung(benchmark::State& state) {
    StandinSynthesisService service;
    FirstFragmentOverLoopback(state, service);
}
BENCHMARK(BM_FirstFragmentSung)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FirstFragmentVowel(benchmark::State& state) {
    VowelService service;
    FirstFragmentOverLoopback(state, service);
}
BENCHMARK(BM_FirstFragmentVowel)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
