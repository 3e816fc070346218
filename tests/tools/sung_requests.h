#pragma once
// The local stand-in's waves for requests, read back as samples: for its tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "synthesis_standin/standin_service.h"

namespace sung_requests {

inline constexpr int kRate = zerlin::synthesis_standin::StandinSynthesisService::kSampleRate;

// Mono 16-bit samples of a WAV as the stand-in writes it; empty when the header is not that.
inline std::vector<double> Samples(const std::string& wav) {
    auto u16 = [&](size_t at) { return static_cast<uint16_t>(static_cast<uint8_t>(wav[at]) | static_cast<uint8_t>(wav[at + 1]) << 8); };
    auto u32 = [&](size_t at) { return static_cast<uint32_t>(u16(at)) | static_cast<uint32_t>(u16(at + 2)) << 16; };
    if (wav.size() < 44 || wav.compare(0, 4, "RIFF") != 0 || wav.compare(8, 4, "WAVE") != 0 || u16(20) != 1 ||
        u16(22) != 1 || u32(24) != static_cast<uint32_t>(kRate) || u16(34) != 16 || u32(40) != wav.size() - 44) {
        return {};
    }
    std::vector<double> samples;
    samples.reserve((wav.size() - 44) / 2);
    for (size_t at = 44; at + 1 < wav.size(); at += 2) {
        samples.push_back(static_cast<int16_t>(u16(at)) / 32768.0);
    }
    return samples;
}

inline std::vector<double> Sing(const ZW::Singing::SingingRequest& request) {
    zerlin::synthesis_standin::StandinSynthesisService service;
    ZW::Singing::WaveReply reply;
    EXPECT_TRUE(service.FetchWave(nullptr, &request, &reply).ok());
    return Samples(reply.wavedata());
}

// Where the request puts a syllable's phones (frames), read back from the request itself.
inline std::vector<int> PhoneFrames(const ZW::Singing::SingingRequest& request) {
    std::vector<int> frames;
    for (const auto& phone : request.singingparam().phones()) frames.push_back(phone.startframeindex());
    return frames;
}

}  // namespace sung_requests
