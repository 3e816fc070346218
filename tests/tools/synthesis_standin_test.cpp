// The local stand-in of the singing service: it sings the syllables it is sent at the requested
// pitch, timing and energy in each singer's voice, and its metadata are the test fake's.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <array>
#include <functional>
#include <future>
#include <limits>
#include <map>
#include <numbers>
#include <vector>

#include "fakes/fake_synthesis_service.h"
#include "synthesis_standin/phrase_request.h"
#include "synthesis_standin/standin_service.h"
#include "synthesis_standin/syllable_bank.h"
#include "synthesis_standin/syllable_table.h"
#include "tools/sung_requests.h"
#include "tools/voice_measures.h"

namespace {

using zerlin::synthesis_standin::StandinSynthesisService;
namespace answers = zerlin::synthesis_answers;

using sung_requests::kRate;
using sung_requests::PhoneFrames;
using sung_requests::Sing;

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

// ---------------------------------------------------------------------------------------------
// Phrases sent as the editor sends them: an opening silence of 0.2 s, one syllable per note, a
// closing silence; the wave request carries the phones and curves the metadata answers gave.

namespace measures = voice_measures;

using SungNote = zerlin::synthesis_standin::PhraseNote;

constexpr double kLead = 0.2;   // the opening silence

ZW::Singing::ScoreTemplate ScoreOf(const std::vector<SungNote>& notes) {
    return zerlin::synthesis_standin::PhraseScore(notes, kLead);
}

ZW::Singing::SingingRequest WaveRequest(const ZW::Singing::ScoreTemplate& score, const std::string& font) {
    return zerlin::synthesis_standin::PhraseWaveRequest(score, font);
}

std::vector<double> SingPhrase(const std::vector<SungNote>& notes, const std::string& font = "orin") {
    return Sing(WaveRequest(ScoreOf(notes), font));
}

double Hz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

struct PitchCase {
    const char* syllable;
    int pitch;
    double seconds;
};

class SungPitchTest : public ::testing::TestWithParam<PitchCase> {};

TEST_P(SungPitchTest, HoldsTheNotesPitchOverTheMiddleOfTheNote) {
    const PitchCase c = GetParam();
    const std::vector<double> wave = SingPhrase({{c.syllable, c.pitch, c.seconds}});
    const double f0 = measures::Fundamental(
        measures::Slice(wave, kRate, kLead + 0.2 * c.seconds, kLead + 0.8 * c.seconds), kRate);
    EXPECT_NEAR(measures::Cents(f0, Hz(c.pitch)), 0.0, 5.0) << c.syllable << " at " << c.pitch << ": " << f0 << " Hz";
}

INSTANTIATE_TEST_SUITE_P(
    Syllables, SungPitchTest,
    ::testing::Values(PitchCase{"yi", 48, 0.5}, PitchCase{"yi", 60, 0.5}, PitchCase{"yi", 67, 0.5},
                      PitchCase{"yi", 69, 0.5}, PitchCase{"yi", 84, 0.5}, PitchCase{"shan", 48, 0.5},
                      PitchCase{"shan", 60, 0.5}, PitchCase{"shan", 67, 0.5}, PitchCase{"shan", 69, 0.5},
                      PitchCase{"shan", 84, 0.5}, PitchCase{"liang", 48, 0.5}, PitchCase{"liang", 60, 0.5},
                      PitchCase{"liang", 67, 0.5}, PitchCase{"liang", 69, 0.5}, PitchCase{"liang", 84, 0.5},
                      PitchCase{"jing", 48, 0.5}, PitchCase{"jing", 60, 0.5}, PitchCase{"jing", 67, 0.5},
                      PitchCase{"jing", 69, 0.5}, PitchCase{"jing", 84, 0.5},
                      // long notes stretch the vowel, not the pitch; short ones keep it too
                      PitchCase{"yi", 60, 2.0}, PitchCase{"liang", 84, 2.0}, PitchCase{"jing", 48, 2.0},
                      PitchCase{"yi", 84, 0.125}, PitchCase{"shan", 60, 0.125}, PitchCase{"liang", 48, 0.125},
                      PitchCase{"jing", 60, 0.125}));

TEST(SynthesisStandin, FricativeNoiseStartsWhereItsInitialDoes) {
    // Each fricative follows a sung "a", so the noise rises out of a voiced vowel, not out of silence.
    for (const char* syllable : {"shan", "san", "xi"}) {
        const auto request = WaveRequest(ScoreOf({{"a", 57, 0.5}, {syllable, 57, 0.5}}), "orin");
        const std::vector<double> wave = Sing(request);
        const double initial = PhoneFrames(request).at(4) / 200.0;   // -sil-, a's three, this initial
        // High-band energy (4-10 kHz) every 2.5 ms. The rise is where it first gets half-way (in dB)
        // from the vowel's level to the fricative's peak.
        const double vowel = measures::BandPower(measures::Slice(wave, kRate, initial - 0.1, initial - 0.09), kRate, 4000, 10000);
        std::vector<std::pair<double, double>> track;
        double peak = 0;
        for (double t = initial - 0.06; t < initial + 0.06; t += 0.0025) {
            const double band = measures::BandPower(measures::Slice(wave, kRate, t - 0.005, t + 0.005), kRate, 4000, 10000);
            track.emplace_back(t, band);
            peak = std::max(peak, band);
        }
        double rise = -1;
        for (const auto& [t, band] : track) {
            if (band >= std::sqrt(vowel * peak)) {
                rise = t;
                break;
            }
        }
        EXPECT_NEAR(rise, initial, 0.010) << syllable;
        // Noise, not harmonics: it carries more high band than the vowel before it (espeak-ng's "sh",
        // the quietest of the three, by about 7 dB).
        EXPECT_GT(peak, 3 * vowel) << syllable;
    }
}

// Band levels (dB) of 16 bands up to 8 kHz over a stretch: a coarse spectrum to compare sounds by.
// One FFT per stretch: a DFT per band took about a minute per pair under ThreadSanitizer (the
// distances differ by under 0.03 dB).
std::vector<double> BandLevels(const std::vector<double>& x) {
    const std::vector<double> power = measures::PaddedPowerSpectrum(x);
    std::vector<double> levels;
    for (int band = 0; band < 16; ++band) {
        levels.push_back(10 * std::log10(measures::BandOf(power, kRate, band * 500.0, (band + 1) * 500.0) + 1e-12));
    }
    return levels;
}

double SpectralDistance(const std::vector<double>& a, const std::vector<double>& b) {
    const std::vector<double> la = BandLevels(a), lb = BandLevels(b);
    double mean = 0;
    for (size_t i = 0; i < la.size(); ++i) mean += la[i] - lb[i];
    mean /= static_cast<double>(la.size());
    double sum = 0;   // the shape, not the loudness
    for (size_t i = 0; i < la.size(); ++i) sum += (la[i] - lb[i] - mean) * (la[i] - lb[i] - mean);
    return std::sqrt(sum / static_cast<double>(la.size()));
}

struct PairCase {
    const char* first;
    const char* second;
    const char* differs;   // the part where they differ
    const char* same;      // the parts where they are the same phones ("vowel coda")
};

class MinimalPairTest : public ::testing::TestWithParam<PairCase> {};

TEST_P(MinimalPairTest, DifferWhereTheirPhonesDifferAndNowhereElse) {
    const PairCase c = GetParam();
    // Each on a 0.8 s note after a sung "a"; the stretches are taken from each request's own phones.
    const auto stretches = [](const char* syllable) {
        const auto request = WaveRequest(ScoreOf({{"a", 57, 0.5}, {syllable, 57, 0.8}}), "orin");
        const std::vector<double> wave = Sing(request);
        const std::vector<int> f = PhoneFrames(request);   // f[4..6]: initial, vowel, coda
        const auto part = [&](double from, double to) { return measures::Slice(wave, kRate, from / 200.0, to / 200.0); };
        return std::array<std::vector<double>, 3>{part(f[4] + 2, f[5]), part(f[5] + 16, f[6] - 8), part(f[6] + 10, f[6] + 30)};
    };
    const auto a = stretches(c.first);
    const auto b = stretches(c.second);
    const char* names[] = {"initial", "vowel", "coda"};
    for (int part = 0; part < 3; ++part) {
        const double distance = SpectralDistance(a[static_cast<size_t>(part)], b[static_cast<size_t>(part)]);
        if (std::string(names[part]) == c.differs) {
            EXPECT_GT(distance, 6.0) << c.first << "/" << c.second << " " << names[part];
        } else if (std::string(c.same).find(names[part]) != std::string::npos) {
            EXPECT_LT(distance, 3.0) << c.first << "/" << c.second << " " << names[part];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Pairs, MinimalPairTest,
                         // Before n and ng the vowels differ a little too ([a] and [ɑ], [ə] and [ɤ]).
                         ::testing::Values(PairCase{"shan", "san", "initial", "vowel coda"},
                                           PairCase{"jing", "ying", "initial", "vowel coda"},
                                           PairCase{"shan", "shang", "coda", "initial"},
                                           PairCase{"fen", "feng", "coda", "initial"}));

TEST(SynthesisStandin, VowelsCarryTheirFormants) {
    struct Case {
        const char* syllable;
        bool open;   // /a/ rather than /i/
    };
    for (const Case c : {Case{"yi", false}, Case{"ji", false}, Case{"a", true}, Case{"ba", true}}) {
        const std::vector<double> wave = SingPhrase({{c.syllable, 50, 1.0}});
        const auto [f1, f2] = measures::Formants(measures::Slice(wave, kRate, kLead + 0.3, kLead + 0.6), kRate);
        if (c.open) {
            EXPECT_GT(f1, 700) << c.syllable;
            EXPECT_LT(f2, 1500) << c.syllable;
        } else {
            EXPECT_LT(f1, 500) << c.syllable;
            EXPECT_GT(f2, 1800) << c.syllable;
        }
    }
}

TEST(SynthesisStandin, FemaleSingersFormantsSitAboveMaleOnes) {
    // /a/'s first two formants, and /i/'s second: the first of /i/ (about 300 Hz) lies within a
    // harmonic or two of any sung pitch, too close to them to measure to 12 %.
    struct Case {
        const char* syllable;
        bool first_formant;
    };
    for (const Case c : {Case{"ba", true}, Case{"yi", false}}) {
        // Each singer sung once, then every female one against every male one.
        std::map<std::string, std::pair<double, double>> formants;
        for (const char* font : {"lumi", "vesper", "orin", "tarn"}) {
            const std::vector<double> wave = SingPhrase({{c.syllable, 53, 1.0}}, font);
            formants[font] = measures::Formants(measures::Slice(wave, kRate, kLead + 0.3, kLead + 0.6), kRate);
        }
        for (const char* female : {"lumi", "vesper"}) {
            for (const char* male : {"orin", "tarn"}) {
                const auto high = formants.at(female);
                const auto low = formants.at(male);
                if (c.first_formant) {
                    EXPECT_GE(high.first, 1.12 * low.first) << c.syllable << " F1 " << female << "/" << male;
                }
                EXPECT_GE(high.second, 1.12 * low.second) << c.syllable << " F2 " << female << "/" << male;
            }
        }
    }
}

TEST(SynthesisStandin, SyllablesFollowTheRequestedEnergy) {
    auto request_at = [](float energy) {
        auto request = WaveRequest(ScoreOf({{"shan", 60, 0.6}, {"liang", 64, 0.6}}), "orin");
        for (float& value : *request.mutable_singingparam()->mutable_energyvalue()) {
            if (value > 0.1F) value = energy;   // the sung frames
        }
        return request;
    };
    const std::vector<double> loud = Sing(request_at(0.8F));
    const std::vector<double> soft = Sing(request_at(0.2F));
    for (const double at : {kLead + 0.3, kLead + 0.9}) {
        const double ratio = measures::Rms(measures::Slice(loud, kRate, at, at + 0.1)) /
                             measures::Rms(measures::Slice(soft, kRate, at, at + 0.1));
        EXPECT_NEAR(ratio, 4.0, 0.2) << at;
    }
}

TEST(SynthesisStandin, VoicedInitialSoundsBeforeItsNoteAtItsPitch) {
    // The pitch curve is 0 before the first note; "m" and "l" still sing there, on the note's pitch.
    for (const char* syllable : {"ma", "li"}) {
        const auto request = WaveRequest(ScoreOf({{syllable, 57, 0.6}}), "orin");
        const std::vector<double> wave = Sing(request);
        const double initial = PhoneFrames(request).at(1) / 200.0;
        ASSERT_LT(initial + 0.04, kLead) << syllable;
        const std::vector<double> consonant = measures::Slice(wave, kRate, initial + 0.01, kLead - 0.01);
        EXPECT_GT(measures::Rms(consonant), 0.005) << syllable;
        EXPECT_NEAR(measures::Cents(measures::Fundamental(consonant, kRate), Hz(57)), 0.0, 10.0) << syllable;
    }
}

TEST(SynthesisStandin, SungLengthIsExactAndTheClosingSilenceSilent) {
    const auto request = WaveRequest(ScoreOf({{"yi", 60, 0.5}, {"shan", 60, 0.5}, {"liang", 67, 0.5}}), "lumi");
    const std::vector<double> wave = Sing(request);
    ASSERT_EQ(wave.size(), static_cast<size_t>(answers::WaveSamplesBefore(request.singingparam().framecount(), kRate)));
    const double closing = PhoneFrames(request).back() / 200.0;
    EXPECT_GT(measures::Rms(measures::Slice(wave, kRate, closing - 0.1, closing)), 0.01);
    EXPECT_LT(measures::Rms(measures::Slice(wave, kRate, closing + 0.03, static_cast<double>(wave.size()) / kRate)), 1e-4);
}

// Requests the editor should not send still get a WAV of the asked length, sung or silent, never
// garbage.
TEST(SynthesisStandin, OddPhonesStillGiveAWaveOfTheAskedLength) {
    struct Case {
        const char* name;
        std::function<void(ZW::Singing::SingingRequest&)> edit;
    };
    const std::vector<Case> cases = {
        {"unknown ids", [](ZW::Singing::SingingRequest& r) {
             for (auto& phone : *r.mutable_singingparam()->mutable_phones()) {
                 if (phone.id() != 3) phone.set_id(phone.id() + 1000);
             }
         }},
        {"one-phone syllable", [](ZW::Singing::SingingRequest& r) {
             auto* syllable = r.mutable_scoretemplate()->mutable_fragments(0)->mutable_syllables(1);
             syllable->mutable_phoneids()->Truncate(1);
             r.mutable_singingparam()->mutable_phones()->DeleteSubrange(2, 2);
         }},
        {"two-phone syllable", [](ZW::Singing::SingingRequest& r) {
             r.mutable_scoretemplate()->mutable_fragments(0)->mutable_syllables(1)->mutable_phoneids()->Truncate(2);
             r.mutable_singingparam()->mutable_phones()->DeleteSubrange(3, 1);
         }},
        {"frames out of order", [](ZW::Singing::SingingRequest& r) {
             auto* phones = r.mutable_singingparam()->mutable_phones();
             phones->Mutable(2)->set_startframeindex(phones->Get(5).startframeindex() + 40);
             phones->Mutable(6)->set_startframeindex(-30);
         }},
        {"no syllables, phones only", [](ZW::Singing::SingingRequest& r) { r.mutable_scoretemplate()->clear_fragments(); }},
    };
    for (const Case& c : cases) {
        auto request = WaveRequest(ScoreOf({{"yi", 60, 0.4}, {"shan", 62, 0.4}, {"jing", 64, 0.4}}), "orin");
        c.edit(request);
        const std::vector<double> wave = Sing(request);
        ASSERT_EQ(wave.size(), static_cast<size_t>(answers::WaveSamplesBefore(request.singingparam().framecount(), kRate))) << c.name;
        double peak = 0;
        for (double v : wave) peak = std::max(peak, std::abs(v));
        EXPECT_GT(peak, 0.01) << c.name << " sings";
        EXPECT_LT(peak, 0.99) << c.name << " does not clip";
    }
}

TEST(SynthesisStandin, UnknownTriplesSingLa) {
    auto unknown = WaveRequest(ScoreOf({{"la", 60, 0.6}}), "orin");
    for (auto& phone : *unknown.mutable_singingparam()->mutable_phones()) {
        if (phone.id() == 73) phone.set_id(7);   // "aa" + a_h a_h: no syllable has it
    }
    EXPECT_EQ(Sing(unknown), SingPhrase({{"la", 60, 0.6}}));
}

TEST(SynthesisStandin, SameRequestGivesTheSameBytesAlsoWhenSungAtOnce) {
    const auto request = WaveRequest(ScoreOf({{"yi", 60, 0.3}, {"shan", 60, 0.3}, {"jing", 67, 0.3}}), "vesper");
    // The analyses warm up on their own thread meanwhile, as they do when the service starts.
    zerlin::synthesis_standin::SyllableBank::Instance().WarmInBackground();
    auto sing = [&request] { return StandinSynthesisService::SingWave(request); };
    auto first = std::async(std::launch::async, sing);
    auto second = std::async(std::launch::async, sing);
    const std::string a = first.get();
    const std::string b = second.get();
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, sing());
}

TEST(SynthesisStandin, LogsOneLinePerRequestWithFragmentSyllablesLengthAndTime) {
    std::vector<std::string> lines;
    StandinSynthesisService service([&lines](const std::string& line) { lines.push_back(line); });
    auto score = ScoreOf({{"yi", 60, 0.5}, {"shan", 60, 0.5}});
    // The fragment sits 12.5 s into its pattern, as the editor numbers its frames.
    for (auto& syllable : *score.mutable_fragments(0)->mutable_syllables()) {
        syllable.mutable_notes(0)->set_startframeindex(syllable.notes(0).startframeindex() + 2500);
    }
    ZW::Singing::SingingBaseMetadataRequest base;
    *base.mutable_scoretemplate() = score;
    ZW::Singing::MetadataReply metadata;
    ASSERT_TRUE(service.FetchBaseMetadataInput(nullptr, &base, &metadata).ok());
    const auto request = WaveRequest(ScoreOf({{"yi", 60, 0.5}, {"shan", 60, 0.5}}), "orin");
    ZW::Singing::WaveReply wave;
    ASSERT_TRUE(service.FetchWave(nullptr, &request, &wave).ok());
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[0].rfind("base metadata: fragment at 12.50 s, 2 syllables (yi shan), 1.50 s, took ", 0), 0U) << lines[0];
    EXPECT_EQ(lines[1].rfind("wave: fragment at 0.00 s, 2 syllables (yi shan), 1.52 s, took ", 0), 0U) << lines[1];
    EXPECT_NE(lines[1].find(" ms"), std::string::npos) << lines[1];
}

TEST(SynthesisStandin, InitialsTakeTheirOwnLengthsAndCodasComeLate) {
    struct Case {
        std::vector<SungNote> notes;
        int syllable;              // which sung syllable to look at
        double initial_before;     // seconds its initial starts before its note
        double coda_at;            // seconds after its note start its coda starts
    };
    const std::vector<Case> cases = {
        {{{"ba", 60, 1.0}}, 0, 0.078, 0.85},                         // b: its own 78 ms; coda 150 ms before the end
        {{{"shan", 60, 1.0}}, 0, 0.100, 0.85},                       // sh: 117 ms, held to 100 ms
        {{{"a", 60, 0.2}, {"shan", 60, 0.4}}, 1, 0.050, 0.3},        // a quarter of the 0.2 s note before
        {{{"a", 60, 1.0}, {"yi", 60, 0.2}}, 1, 0.095, 0.15},         // y: 95 ms; a short note: three quarters in
    };
    for (const Case& c : cases) {
        ZW::Singing::SingingBaseMetadataRequest request;
        *request.mutable_scoretemplate() = ScoreOf(c.notes);
        ZW::Singing::MetadataReply reply;
        answers::AnswerBase(&request, &reply);
        double note = kLead;
        for (int i = 0; i < c.syllable; ++i) note += c.notes[static_cast<size_t>(i)].seconds;
        const int first = 1 + 3 * c.syllable;
        ASSERT_GT(reply.predictedphones_size(), first + 2);
        EXPECT_NEAR(note - reply.predictedphones(first).starttimeinsec(), c.initial_before, 0.001) << c.notes[static_cast<size_t>(c.syllable)].syllable;
        EXPECT_NEAR(reply.predictedphones(first + 1).starttimeinsec(), note, 0.001);
        EXPECT_NEAR(reply.predictedphones(first + 2).starttimeinsec() - note, c.coda_at, 0.001) << c.notes[static_cast<size_t>(c.syllable)].syllable;
    }
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------------------------
// Curves the editor would not send: a value that is not a number, or a pitch no singer reaches.

double Peak(const std::vector<double>& x) {
    double peak = 0;
    for (const double v : x) peak = std::max(peak, std::abs(v));
    return peak;
}

TEST(SynthesisStandin, UnusableCurveValuesAreSilentOrClampedAndSpoilNothingElse) {
    const auto phrase = WaveRequest(ScoreOf({{"yi", 60, 0.5}, {"shan", 62, 0.5}, {"jing", 64, 0.5}}), "orin");
    const std::vector<double> reference = Sing(phrase);
    const double vowel = kLead + 1.25;   // the middle of "jing"
    const double reference_rms = measures::Rms(measures::Slice(reference, kRate, vowel - 0.05, vowel + 0.05));
    ASSERT_GT(reference_rms, 0.01);
    const int nan_frame = static_cast<int>((kLead + 0.25) * 200);   // in "yi"
    struct Case {
        const char* name;
        std::function<void(ZW::Singing::SingingParameter&)> edit;
        bool jing_sings;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<Case> cases = {
        // One such frame once made the rest of the fragment digital silence.
        {"one NaN energy", [&](ZW::Singing::SingingParameter& p) { p.set_energyvalue(nan_frame, nan); }, true},
        {"one NaN breath", [&](ZW::Singing::SingingParameter& p) { p.set_apvalue(nan_frame, nan); }, true},
        {"one NaN pitch", [&](ZW::Singing::SingingParameter& p) { p.set_orif0(nan_frame, nan); }, true},
        {"one infinite energy", [&](ZW::Singing::SingingParameter& p) { p.set_energyvalue(nan_frame, std::numeric_limits<float>::infinity()); }, true},
        // Pitches near 0 once asked for millions of harmonics a frame: they are silent.
        {"pitch 1e-5 Hz", [](ZW::Singing::SingingParameter& p) { for (float& f : *p.mutable_orif0()) f = f > 0 ? 1e-5F : f; }, false},
        {"pitch above the highest", [](ZW::Singing::SingingParameter& p) { for (float& f : *p.mutable_orif0()) f = f > 0 ? 1e9F : f; }, true},
    };
    for (const Case& c : cases) {
        auto request = phrase;
        c.edit(*request.mutable_singingparam());
        const std::vector<double> wave = Sing(request);
        ASSERT_EQ(wave.size(), reference.size()) << c.name;
        const double rms = measures::Rms(measures::Slice(wave, kRate, vowel - 0.05, vowel + 0.05));
        if (c.jing_sings) {
            EXPECT_GT(rms, 0.3 * reference_rms) << c.name;
        } else {
            EXPECT_LT(rms, 1e-3) << c.name;
        }
        EXPECT_LT(Peak(wave), 0.99) << c.name << " does not clip";
    }
}

// ---------------------------------------------------------------------------------------------
// A request of silences and breaths only is silent whatever its pitch and energy say: its phones
// say what is sung. One that names no phones at all hums.

TEST(SynthesisStandin, SilencesAreSilentAndARequestWithoutPhonesHums) {
    auto silences = WaveRequest(ScoreOf({{"yi", 60, 0.5}, {"shan", 62, 0.5}}), "orin");
    auto* syllables = silences.mutable_scoretemplate()->mutable_fragments(0)->mutable_syllables();
    for (auto& syllable : *syllables) {
        syllable.clear_phoneids();
        syllable.add_phoneids(syllable.notes(0).pitch() > 0 ? 4 : 3);   // the sung ones become breaths
    }
    auto* param = silences.mutable_singingparam();
    param->clear_phones();
    for (const auto& syllable : *syllables) {
        auto* phone = param->add_phones();
        phone->set_id(syllable.phoneids(0));
        phone->set_startframeindex(static_cast<int>(syllable.notes(0).startframeindex()));
    }
    for (float& f : *param->mutable_orif0()) f = 220.0F;
    for (float& e : *param->mutable_energyvalue()) e = 0.8F;
    const std::vector<double> silent = Sing(silences);
    ASSERT_EQ(silent.size(), static_cast<size_t>(answers::WaveSamplesBefore(param->framecount(), kRate)));
    EXPECT_EQ(Peak(silent), 0.0);

    auto unnamed = silences;
    unnamed.mutable_singingparam()->clear_phones();
    for (auto& syllable : *unnamed.mutable_scoretemplate()->mutable_fragments(0)->mutable_syllables()) syllable.clear_phoneids();
    const std::vector<double> hum = Sing(unnamed);
    ASSERT_EQ(hum.size(), silent.size());
    EXPECT_NEAR(measures::Cents(measures::Fundamental(measures::Slice(hum, kRate, 0.4, 0.8), kRate), 220.0), 0.0, 10.0);
}

// ---------------------------------------------------------------------------------------------
// Work no longer wanted ends: the check is asked while the wave is sung, and a yes ends it.

TEST(SynthesisStandin, SingingEndsOnceItIsNoLongerWanted) {
    std::vector<SungNote> notes;
    for (int i = 0; i < 20; ++i) notes.push_back({i % 2 == 0 ? "yi" : "shan", 60 + i % 5, 0.5});
    const auto request = WaveRequest(ScoreOf(notes), "orin");
    int asked = 0;
    EXPECT_EQ(StandinSynthesisService::SingWave(request, [&] { return ++asked < 0; }).value(),
              StandinSynthesisService::SingWave(request))
        << "a check that never says stop changes nothing";
    const double seconds = request.singingparam().framecount() / 200.0;
    EXPECT_GE(asked, 10 * seconds) << "asked at least every 100 ms of the wave";
    // Stopping at any point of the work, from the syllables' analyses to the last samples.
    for (const int allowed : {0, 1, asked / 4, asked / 2, asked - 2}) {
        int left = allowed;
        EXPECT_FALSE(StandinSynthesisService::SingWave(request, [&] { return left-- <= 0; }).has_value())
            << "stopped after " << allowed << " of " << asked << " checks";
    }
}

}  // namespace
