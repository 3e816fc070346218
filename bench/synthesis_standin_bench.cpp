// The local synthesis service's voice: CPU time per second of sung audio once every syllable is
// analysed, the first use of a syllable (espeak-ng and the analysis), and how long the first
// fragment of a 30-second phrase takes to come back over loopback (base and addition metadata,
// then the wave: what the editor waits for between Play and the first sound) against the vowel the
// service sang before. Then the stand-ins as the processes `make run` starts: how long each request
// no editor sends takes to be refused or answered (target: under 1 s each), and how long the
// synthesis stand-in takes to stop a wave once its call is cancelled and to end once it gets SIGTERM
// while it sings (target: under 1 s).
#include <benchmark/benchmark.h>
#include <grpcpp/grpcpp.h>

#include <array>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "support/bench_run.h"
#include "tools/standin_processes.h"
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

// What the first use of a syllable costs: espeak-ng speaks it and it is analysed, as the bank does
// before it keeps the analysis (the bank itself would answer every later repetition from its cache).
void BM_ColdSyllable(benchmark::State& state) {
    SyllableBank& bank = SyllableBank::Instance();
    bank.Get("la");   // espeak-ng's own start is not a syllable's cost
    const auto& all = AllSyllables();
    size_t next = 0;
    for (auto _ : state) {
        const std::string_view syllable = all[next++ % all.size()];
        const SpokenSyllable spoken = bank.Speak(syllable);
        const PhoneTriple ids = PhonesOfSyllable(syllable);
        const SyllableAnalysis analysis = AnalyseSpeech(spoken.samples, spoken.phonemes, ids[1] == ids[2]);
        if (analysis.Frames() == 0) {
            state.SkipWithError("espeak-ng did not speak the syllable");
            break;
        }
        benchmark::DoNotOptimize(analysis);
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
        const grpc::Status base_status = stub->FetchBaseMetadataInput(&c1, base_request, &base);
        ZW::Singing::SingingAdditionMetadataRequest addition_request;
        *addition_request.mutable_scoretemplate() = score;
        addition_request.mutable_param()->set_framecount(base.f0s_size() + 3);
        const grpc::Status addition_status = stub->FetchAdditionMetadata(&c2, addition_request, &addition);
        ZW::Singing::WaveReply wave;
        const grpc::Status wave_status = stub->FetchWave(&c3, PhraseWaveRequest(score, "orin"), &wave);
        // A call that failed would time nothing worth reporting.
        if (!base_status.ok() || !addition_status.ok() || !wave_status.ok() || wave.wavedata().empty()) {
            state.SkipWithError("a call to the service failed");
            break;
        }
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

// ---------------------------------------------------------------------------------------------
// The stand-ins as their own processes

namespace processes = standin_processes;

// One synthesis stand-in for the hostile requests, started once with every syllable analysed.
struct SynthesisStandin {
    processes::StandinProcess process{ZERLIN_SYNTHESIS_STANDIN};
    std::unique_ptr<processes::Stub> stub;
    bool ready = false;

    SynthesisStandin() {
        const std::string port = process.WaitFor("listening on 127\\.0\\.0\\.1:([0-9]+)");
        ready = !port.empty() && !process.WaitFor("([0-9]+) of [0-9]+ syllables analysed").empty();
        stub = ZW::Singing::ZeriradizuSinging::NewStub(
            grpc::CreateChannel("127.0.0.1:" + port, grpc::InsecureChannelCredentials()));
    }
    static SynthesisStandin& Shared() {
        static SynthesisStandin standin;
        return standin;
    }
};

void HostileSynthesis(benchmark::State& state, const processes::HostileRequest& hostile) {
    SynthesisStandin& standin = SynthesisStandin::Shared();
    if (!standin.ready) {
        state.SkipWithError("the synthesis stand-in did not start");
        return;
    }
    for (auto _ : state) {
        const processes::Answer answer = hostile.send(*standin.stub);
        const bool refused = answer.status.error_code() == grpc::StatusCode::INVALID_ARGUMENT;
        if (refused != hostile.refused || (!refused && !answer.status.ok())) {
            state.SkipWithError("not answered as it should be");
            break;
        }
    }
}

void HostileHttp(benchmark::State& state, const processes::HostileHttpRequest& hostile) {
    static processes::StandinProcess standin(ZERLIN_REST_STANDIN);
    static const std::string port = standin.WaitFor("listening on http://127\\.0\\.0\\.1:([0-9]+)");
    if (port.empty()) {
        state.SkipWithError("the REST stand-in did not start");
        return;
    }
    for (auto _ : state) {
        // Timed to the status line, as a client sees the refusal; the connection's close follows
        // once the stand-in has let the client see it.
        const processes::RawAnswer answer = processes::SendRaw(std::stoi(port), hostile.bytes, false);
        if (answer.status_line.rfind(hostile.status, 0) != 0) {
            state.SkipWithError("not refused as it should be");
            break;
        }
    }
}

std::string RowName(const char* prefix, const char* name) {
    std::string row = std::string(prefix) + "/" + name;
    for (char& c : row) c = c == ' ' ? '_' : c;
    return row;
}

[[maybe_unused]] const bool kHostileRows = [] {
    for (const processes::HostileRequest& hostile : processes::HostileSynthesisRequests()) {
        benchmark::RegisterBenchmark(RowName("BM_HostileSynthesis", hostile.name).c_str(), HostileSynthesis, hostile)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(3);
    }
    for (const processes::HostileHttpRequest& hostile : processes::HostileHttpRequests()) {
        benchmark::RegisterBenchmark(RowName("BM_HostileHttp", hostile.name).c_str(), HostileHttp, hostile)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(3);
    }
    return true;
}();

// The longest wave the stand-in sings, cancelled once the process is busy singing it: from the
// cancel to the stand-in's log line that it stopped.
void BM_StopOnCancel(benchmark::State& state) {
    SynthesisStandin& standin = SynthesisStandin::Shared();
    if (!standin.ready) {
        state.SkipWithError("the synthesis stand-in did not start");
        return;
    }
    const auto request = processes::LongestPhrase();
    int stopped = 0;
    for (auto _ : state) {
        grpc::ClientContext context;
        auto call = std::async(std::launch::async, [&] { return processes::SendWave(*standin.stub, request, &context); });
        if (!processes::BusyFor(standin.process, 0.2, [&] { return call.wait_for(std::chrono::seconds(0)) == std::future_status::ready; })) {
            state.SkipWithError("the wave was not being sung");
            break;
        }
        const auto began = std::chrono::steady_clock::now();
        context.TryCancel();
        // The n-th such line of the log.
        std::string pattern;
        for (int i = 0; i <= stopped; ++i) pattern += "\\(stopped: the call was cancelled\\)[\\s\\S]*?";
        const bool logged = !standin.process.WaitFor("(" + pattern + ")").empty();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
        call.get();
        ++stopped;
        if (!logged) {
            state.SkipWithError("the stand-in did not log that it stopped");
            break;
        }
    }
}
BENCHMARK(BM_StopOnCancel)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// A stand-in of its own each time: SIGTERM once it is busy singing the longest wave, timed until
// the process has ended.
void BM_StopOnSigterm(benchmark::State& state) {
    const auto request = processes::LongestPhrase();
    for (auto _ : state) {
        processes::StandinProcess standin(ZERLIN_SYNTHESIS_STANDIN);
        const std::string port = standin.WaitFor("listening on 127\\.0\\.0\\.1:([0-9]+)");
        if (port.empty() || standin.WaitFor("([0-9]+) of [0-9]+ syllables analysed").empty()) {
            state.SkipWithError("the synthesis stand-in did not start");
            break;
        }
        auto stub = ZW::Singing::ZeriradizuSinging::NewStub(
            grpc::CreateChannel("127.0.0.1:" + port, grpc::InsecureChannelCredentials()));
        auto call = std::async(std::launch::async, [&] { return processes::SendWave(*stub, request); });
        if (!processes::BusyFor(standin, 0.2, [&] { return call.wait_for(std::chrono::seconds(0)) == std::future_status::ready; })) {
            state.SkipWithError("the wave was not being sung");
            break;
        }
        const auto began = std::chrono::steady_clock::now();
        const int status = standin.Terminate();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
        call.get();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the stand-in did not end by itself");
            break;
        }
    }
}
BENCHMARK(BM_StopOnSigterm)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The pair, run in turns with the ratio printed last (support/bench_run.h).
[[maybe_unused]] const bool kPairs = bench::Pair("first fragment against the vowel", "BM_FirstFragmentSung",
                                                 "BM_FirstFragmentVowel", bench::PairClock::real);

}  // namespace

ZERLIN_BENCHMARK_MAIN()
