// The local stand-in of the singing service: its voice follows the requested pitch and energy,
// and its metadata are the test fake's.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "fakes/fake_synthesis_service.h"
#include "synthesis_standin/standin_service.h"

namespace {

using zerlin::synthesis_standin::StandinSynthesisService;
namespace answers = zerlin::synthesis_answers;

constexpr int kRate = StandinSynthesisService::kSampleRate;

// Mono 16-bit samples of a WAV as the stand-in writes it; empty when the header is not that.
std::vector<double> Samples(const std::string& wav) {
    auto u16 = [&](size_t at) { return static_cast<uint16_t>(static_cast<uint8_t>(wav[at]) | static_cast<uint8_t>(wav[at + 1]) << 8); };
    auto u32 = [&](size_t at) { return static_cast<uint32_t>(u16(at)) | static_cast<uint32_t>(u16(at + 2)) << 16; };
    if (wav.size() < 44 || wav.compare(0, 4, "RIFF") != 0 || wav.compare(8, 4, "WAVE") != 0 || u16(20) != 1 ||
        u16(22) != 1 || u32(24) != static_cast<uint32_t>(kRate) || u16(34) != 16 || u32(40) != wav.size() - 44) {
        return {};
    }
    std::vector<double> samples;
    for (size_t at = 44; at + 1 < wav.size(); at += 2) {
        samples.push_back(static_cast<int16_t>(u16(at)) / 32768.0);
    }
    return samples;
}

std::vector<double> Window(const std::vector<double>& samples, double centre_seconds, int length) {
    const auto first = static_cast<size_t>(centre_seconds * kRate) - static_cast<size_t>(length / 2);
    return {samples.begin() + static_cast<std::ptrdiff_t>(first),
            samples.begin() + static_cast<std::ptrdiff_t>(first + static_cast<size_t>(length))};
}

// Fundamental by autocorrelation (60–1000 Hz), refined between lags by a parabola.
double Fundamental(const std::vector<double>& x) {
    auto r = [&](int lag) {
        double sum = 0;
        for (size_t i = 0; i + static_cast<size_t>(lag) < x.size(); ++i) {
            sum += x[i] * x[i + static_cast<size_t>(lag)];
        }
        return sum;
    };
    const int min_lag = kRate / 1000;
    const int max_lag = kRate / 60;
    const double zero = r(0);
    int best = 0;
    // The first lag whose correlation comes close to the strongest one is the period.
    double strongest = 0;
    for (int lag = min_lag; lag <= max_lag; ++lag) {
        strongest = std::max(strongest, r(lag));
    }
    for (int lag = min_lag + 1; lag < max_lag; ++lag) {
        const double here = r(lag);
        if (here > 0.9 * strongest && here >= r(lag - 1) && here >= r(lag + 1) && here > 0.3 * zero) {
            best = lag;
            break;
        }
    }
    if (best == 0) {
        return 0;
    }
    const double a = r(best - 1), b = r(best), c = r(best + 1);
    const double shift = 0.5 * (a - c) / (a - 2 * b + c);
    return kRate / (best + shift);
}

double Rms(const std::vector<double>& x) {
    double sum = 0;
    for (double v : x) sum += v * v;
    return std::sqrt(sum / static_cast<double>(x.size()));
}

// Share of the power that lies above the fundamental `f0`.
double PowerAboveFundamental(const std::vector<double>& x, double f0) {
    double re = 0, im = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        const double phase = 2.0 * std::numbers::pi * f0 * static_cast<double>(i) / kRate;
        re += x[i] * std::cos(phase);
        im += x[i] * std::sin(phase);
    }
    const double n = static_cast<double>(x.size());
    const double fundamental = 2.0 * (re * re + im * im) / (n * n);
    const double total = Rms(x) * Rms(x);
    return (total - fundamental) / total;
}

std::vector<double> Sing(const ZW::Singing::SingingRequest& request) {
    StandinSynthesisService service;
    ZW::Singing::WaveReply reply;
    EXPECT_TRUE(service.FetchWave(nullptr, &request, &reply).ok());
    return Samples(reply.wavedata());
}

TEST(SynthesisStandin, SingsThePitchOfEachNoteWithHarmonics) {
    ZW::Singing::SingingRequest request;
    auto* fragment = request.mutable_scoretemplate()->add_fragments();
    const int pitches[] = {60, 64, 67};
    for (int i = 0; i < 3; ++i) {
        auto* note = fragment->add_syllables()->add_notes();
        note->set_startframeindex(static_cast<float>(i * 100));   // 0.5 s each
        note->set_pitch(pitches[i]);
    }
    const std::vector<double> wave = Sing(request);
    ASSERT_FALSE(wave.empty());
    const double expected[] = {261.6, 329.6, 392.0};
    for (int i = 0; i < 3; ++i) {
        const auto middle = Window(wave, 0.5 * i + 0.25, 2048);
        const double f0 = Fundamental(middle);
        EXPECT_NEAR(f0, expected[i], expected[i] * 0.01) << "note " << pitches[i];
        EXPECT_GE(PowerAboveFundamental(middle, f0), 1.0 / 3.0) << "note " << pitches[i];
    }
}

TEST(SynthesisStandin, FollowsTheRequestedEnergyAndIsSilentWithoutPitch) {
    auto request_with = [](float energy) {
        ZW::Singing::SingingRequest request;
        request.set_isusingsingingparam(true);
        auto* param = request.mutable_singingparam();
        param->set_framecount(300);
        for (int i = 0; i < 300; ++i) {
            param->add_orif0(i < 200 ? 300.0F : 0.0F);   // the last 0.5 s unvoiced
            param->add_energyvalue(energy);
        }
        return request;
    };
    const auto loud = Sing(request_with(0.8F));
    const auto soft = Sing(request_with(0.2F));
    ASSERT_EQ(loud.size(), soft.size());
    ASSERT_EQ(loud.size(), static_cast<size_t>(answers::WaveSamplesBefore(300, kRate)));
    const double ratio = Rms(Window(loud, 0.5, 4096)) / Rms(Window(soft, 0.5, 4096));
    EXPECT_NEAR(ratio, 4.0, 0.2);
    // After the short ramp (and the resonances' ring) the unvoiced end is silent.
    EXPECT_LT(Rms(Window(loud, 1.3, 4096)), 1e-4);
    // The voice starts with a ramp, not a jump.
    EXPECT_LT(std::abs(loud[0]), 1e-3);
}

TEST(SynthesisStandin, AnswersMetadataAsTheTestFakeDoesOverLoopback) {
    StandinSynthesisService service;
    grpc::ServerBuilder builder;
    int port = 0;
    builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port);
    builder.RegisterService(&service);
    auto server = builder.BuildAndStart();
    ASSERT_TRUE(server);
    zerlin::FakeSynthesisServer fake;
    auto standin = ZW::Singing::ZeriradizuSinging::NewStub(
        grpc::CreateChannel("127.0.0.1:" + std::to_string(port), grpc::InsecureChannelCredentials()));
    auto reference = fake.NewInProcessStub();

    ZW::Singing::SingingBaseMetadataRequest request;
    auto* syllable = request.mutable_scoretemplate()->add_fragments()->add_syllables();
    syllable->add_notes()->set_pitch(62);
    syllable->add_phoneids(10);
    syllable->add_phoneids(20);
    ZW::Singing::MetadataReply from_standin, from_fake;
    grpc::ClientContext a, b;
    ASSERT_TRUE(standin->FetchBaseMetadataInput(&a, request, &from_standin).ok());
    ASSERT_TRUE(reference->FetchBaseMetadataInput(&b, request, &from_fake).ok());
    EXPECT_GT(from_standin.f0s_size(), 0);
    EXPECT_EQ(from_standin.SerializeAsString(), from_fake.SerializeAsString());
    server->Shutdown();
}

}  // namespace
