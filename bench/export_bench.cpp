// Offline export of a 3-minute song with 8 singing tracks: the whole graph rendered in 256-sample
// blocks and encoded to WAV (target: 30x real time on one core) and MP3 (15x). The counter
// "x_real_time" is song seconds per wall second.
//
// Run as `export_bench --export FILE [BITS [DIR]]` it makes one export and exits (BITS: the MP3
// bit rate, default 320000, or the WAV bit depth, default 32; DIR: read the tracks' fragments
// from the files --signals wrote there instead of making them), so that the whole process can be
// timed beside the ffmpeg command line mixing the same files; `export_bench --signals DIR` writes
// the 8 tracks' fragments (t0.wav ... t7.wav) and prints the engine's sample rate
// (bench/compare_export_ffmpeg.sh). An export that does not end, or ends without its file,
// exits with 1.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/ai/fragment.h"
#include "audio/context/audio_context.h"
#include "audio/sdk/audio_sdk.h"
#include "audio/sdk/engine_hooks.h"
#include "support/bench_run.h"
#include "support/tone_wav.h"

namespace {

constexpr double kSongSeconds = 180.0;
constexpr int kTracks = 8;
constexpr double kFragmentSeconds = 6.0;


// Track t's fragment: a tone of its own pitch; the track is panned to t - 4.
std::vector<uint8_t> TrackWav(int t, int rate) { return bench::ToneWav(kFragmentSeconds, rate, 180.0 + 40.0 * t, 3000.0); }

std::filesystem::path TrackFile(const std::filesystem::path& folder, int t) {
    return folder / ("t" + std::to_string(t) + ".wav");
}

std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Where BuildSong takes the fragments from: made here when empty.
std::filesystem::path& TonesFolder() {
    static std::filesystem::path folder;
    return folder;
}

// The engine on the null device (never started: the export runs the graph itself), with every
// track sung from start to end in 6 s patterns, as rendering fills them.
void BuildSong() {
    static bool built = [] {
        setenv(audio::AudioContext::kNullDeviceSetting, "null", 1);
        audio::sdk::create();
        audio::SetEngineStopped(false);
        const int rate = audio::sdk::getSampleRate();
        for (int t = 0; t < kTracks; ++t) {
            const auto wav = TonesFolder().empty() ? TrackWav(t, rate) : ReadFile(TrackFile(TonesFolder(), t));
            if (wav.empty()) {
                std::fprintf(stderr, "no fragment for track %d in %s\n", t, TonesFolder().c_str());
                std::exit(1);
            }
            auto fragment = std::make_shared<audio::Fragment>(wav.data(), wav.size(), 0.0, kFragmentSeconds, 0.0, 0.0,
                                                              0.0, 0.0, rate);
            const int track = audio::sdk::addTrack(0);
            for (double at = 0.0; at < kSongSeconds; at += kFragmentSeconds) {
                const int64_t pattern =
                    audio::sdk::addAISingerPattern(track, at, at + kFragmentSeconds, at, at + kFragmentSeconds);
                audio::sdk::addFragment(track, pattern, fragment);
            }
            audio::sdk::setAISingerPanorama(track, static_cast<float>(t - 4));
        }
        return true;
    }();
    (void)built;
}

std::atomic<int> ends{0};
std::atomic<bool> written{true};

bool ExportOnce(const std::string& path, int bits) {
    BuildSong();
    audio::hooks::exportEnd = [](bool ok) {
        written = ok;
        ++ends;
    };
    const int before = ends.load();
    const int rate = audio::sdk::getSampleRate();
    std::filesystem::remove(path);
    if (!audio::sdk::exportTracks({audio::sdk::getMasterNodeId()}, {path}, {}, 2, rate, bits, 0.0, kSongSeconds)) {
        return false;
    }
    // Far more than any export of this song takes: an end that never comes is a failure, not a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (ends.load() == before) {
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "the export of %s never ended\n", path.c_str());
            return false;
        }
        audio::sdk::dispatchMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (!written.load() || error || size == 0) {
        std::fprintf(stderr, "the export of %s ended without its file\n", path.c_str());
        return false;
    }
    return true;
}

void Export(benchmark::State& state, const std::string& extension, int bits) {
    BuildSong();
    const std::string path = (std::filesystem::path(bench::Folder()) / ("export" + extension)).string();
    for (auto _ : state) {
        if (!ExportOnce(path, bits)) {
            state.SkipWithError("the export failed");
            return;
        }
    }
    state.counters["x_real_time"] =
        benchmark::Counter(kSongSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    std::filesystem::remove(path);
}

void BM_ExportWav16(benchmark::State& state) { Export(state, ".wav", 16); }
void BM_ExportMp3(benchmark::State& state) { Export(state, ".mp3", 320000); }

BENCHMARK(BM_ExportWav16)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ExportMp3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && argc <= 5 && std::strcmp(argv[1], "--export") == 0) {
        const std::string path = argv[2];
        const bool wav = path.size() > 4 && path.substr(path.size() - 4) == ".wav";
        if (argc == 5) {
            TonesFolder() = argv[4];
        }
        // A ".wav" file is 32-bit PCM unless asked otherwise: lossless for a comparison encoder to read.
        return ExportOnce(path, argc >= 4 ? std::atoi(argv[3]) : wav ? 32 : 320000) ? 0 : 1;
    }
    if (argc == 3 && std::strcmp(argv[1], "--signals") == 0) {
        setenv(audio::AudioContext::kNullDeviceSetting, "null", 1);
        audio::sdk::create();
        const int rate = audio::sdk::getSampleRate();
        for (int t = 0; t < kTracks; ++t) {
            const auto wav = TrackWav(t, rate);
            std::ofstream out(TrackFile(argv[2], t), std::ios::binary);
            out.write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
            if (!out.flush()) {
                std::fprintf(stderr, "cannot write %s\n", TrackFile(argv[2], t).c_str());
                return 1;
            }
        }
        std::printf("%d\n", rate);
        return 0;
    }
    return bench::RunBenchmarks(argc, argv);
}
