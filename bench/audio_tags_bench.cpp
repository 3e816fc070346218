// Writing the AIGC label into the files of an export (it runs on the GUI thread when the export
// ends) against a plain copy of the same bytes: four 5-minute MP3 files, four 5-minute M4A files
// and four 50-MB WAV files. Target: each set within 2x its copy. The files are restored from
// untagged originals outside the timed part, so every run tags fresh files as an export would.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "media/codec/ffmpeg_audio_encoder.h"
#include "support/bench_run.h"
#include "interchange/aigc_tag_writer.h"

namespace {

namespace fs = std::filesystem;

constexpr double kSongSeconds = 300.0;
constexpr int kRate = 44100;
// 50 MiB is a whole multiple of the 1 MiB block in WriteWav, so 50 writes give exactly the size
// the header states. A size that is no such multiple would leave more data in the file than the
// header counts.
constexpr std::uint32_t kWavBytes = 50u * 1024u * 1024u;
constexpr int kFilesPerSet = 4;
// Indexed by the benchmark argument: 0, 1 and 2. Original's array, its `kind == 2` test and the
// pair names below rely on the same order.
const char* const kSuffixes[] = {"mp3", "m4a", "wav"};

const std::string kLabel =
    R"({"Label":"1","ContentProducer":"001191440300MA5H0Q4B2C10000","ProduceID":"7f3a0c2e9b","ReservedCode1":"",)"
    R"("ContentPropagator":"001191440300MA5H0Q4B2C10000","PropagateID":"7f3a0c2e9b","ReservedCode2":""})";

// The folder is created on the first call and the path is kept for the process. The process id in
// the name keeps two runs at the same time out of each other's files.
fs::path Folder() {
    static const fs::path folder = [] {
        fs::path path = fs::temp_directory_path() / ("zerlin_audio_tags_bench_" + std::to_string(::getpid()));
        fs::create_directories(path);
        return path;
    }();
    return folder;
}

// A stereo tone through the engine's own encoder, as an export writes it.
void EncodeSong(const fs::path& path) {
    media::FFmpegAudioEncoder encoder;
    const media::AudioFormat input{2, kRate, 8};
    const media::AudioFormat output{2, kRate, media::FFmpegAudioEncoder::SampleFormatFor(path.string(), 2, 192000)};
    if (!encoder.open(path.string(), input, output)) {
        std::fprintf(stderr, "cannot encode %s\n", path.c_str());
        std::abort();
    }
    constexpr int kBlock = 4096;
    std::vector<float> left(kBlock), right(kBlock);
    // 300 s x 44,100 = 13,230,000 frames, which makes 3,229 full blocks of 4,096 and a last one of
    // 4,016.
    const auto total = static_cast<std::int64_t>(kSongSeconds * kRate);
    for (std::int64_t at = 0; at < total; at += kBlock) {
        const int n = static_cast<int>(std::min<std::int64_t>(kBlock, total - at));
        for (int i = 0; i < n; ++i) {
            // Time comes from the frame's position in the whole song, not in the block, so the
            // tones run on without a jump at block borders.
            const double t = static_cast<double>(at + i) / kRate;
            left[i] = static_cast<float>(0.3 * std::sin(2.0 * M_PI * 220.0 * t));
            right[i] = static_cast<float>(0.3 * std::sin(2.0 * M_PI * 330.0 * t));
        }
        const float* channels[] = {left.data(), right.data()};
        // The last argument is true only for the block that reaches the total.
        encoder.write(channels, 2, n, at + n >= total);
    }
    encoder.close();
}

// The header fields are copied in the host's byte order, which matches WAV's little-endian layout
// only on a little-endian machine.
void WriteWav(const fs::path& path) {
    std::vector<char> header(44);
    auto u32 = [&header](std::size_t at, std::uint32_t v) { std::memcpy(header.data() + at, &v, 4); };
    auto u16 = [&header](std::size_t at, std::uint16_t v) { std::memcpy(header.data() + at, &v, 2); };
    std::memcpy(header.data(), "RIFF", 4);
    // The RIFF size leaves out the first 8 bytes of the file: 44 - 8 = 36 header bytes plus the
    // data.
    u32(4, 36 + kWavBytes);
    std::memcpy(header.data() + 8, "WAVEfmt ", 8);
    u32(16, 16);
    u16(20, 1);
    u16(22, 2);
    u32(24, kRate);
    // Bytes per second: two channels of 16 bits make 4 bytes a frame, so 44,100 x 4 = 176,400.
    u32(28, kRate * 4);
    u16(32, 4);
    u16(34, 16);
    std::memcpy(header.data() + 36, "data", 4);
    u32(40, kWavBytes);
    std::ofstream out(path, std::ios::binary);
    out.write(header.data(), static_cast<std::streamsize>(header.size()));
    std::vector<char> block(1 << 20);
    for (std::size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<char>((i * 7) & 0xFF);
    }
    for (std::uint32_t written = 0; written < kWavBytes; written += static_cast<std::uint32_t>(block.size())) {
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
}

// The untagged original of a set, made once per process.
const fs::path& Original(int kind) {
    static const fs::path originals[] = {Folder() / "original.mp3", Folder() / "original.m4a", Folder() / "original.wav"};
    static bool made[3] = {false, false, false};
    // The flag is set only after the file is written, so later benchmarks of the same kind reuse
    // it. `kind` is not checked and must be 0 to 2.
    if (!made[kind]) {
        kind == 2 ? WriteWav(originals[kind]) : EncodeSong(originals[kind]);
        made[kind] = true;
    }
    return originals[kind];
}

void PlainCopy(const fs::path& from, const fs::path& to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    std::vector<char> buffer(1 << 20);
    // A short last read fails the stream but still delivers bytes, which gcount() lets through.
    // The WAV takes 50 full reads and then one of 44 bytes; the next read gets nothing and ends
    // the loop.
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
        out.write(buffer.data(), in.gcount());
    }
}

std::vector<std::string> SetPaths(int kind, const char* role) {
    std::vector<std::string> paths;
    for (int i = 0; i < kFilesPerSet; ++i) {
        paths.push_back((Folder() / (std::string(role) + std::to_string(i) + "." + kSuffixes[kind])).string());
    }
    return paths;
}

void BM_WriteAudioTags(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    // Made before the loop, so encoding the original is never timed.
    const fs::path& original = Original(kind);
    const std::vector<std::string> paths = SetPaths(kind, "tagged");
    const zerlin::AudioTagMap tags{{"AIGC", kLabel}};
    for (auto _ : state) {
        state.PauseTiming();
        for (const std::string& path : paths) {
            // Overwrites what the previous iteration tagged, so labels do not pile up in a file.
            PlainCopy(original, path);
        }
        state.ResumeTiming();
        const auto results = zerlin::WriteAudioTags(paths, tags);
        for (const auto& [path, written] : results) {
            if (!written) {
                state.SkipWithError(("not tagged: " + path).c_str());
            }
        }
    }
    state.SetLabel(std::string(kSuffixes[kind]) + ", " + std::to_string(fs::file_size(original) >> 20) + " MB each");
    // Counts the original's bytes, without the label, exactly as BM_PlainCopy does, so the two
    // throughputs compare directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFilesPerSet *
                            static_cast<std::int64_t>(fs::file_size(original)));
}

void BM_PlainCopy(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const fs::path& original = Original(kind);
    const std::vector<std::string> paths = SetPaths(kind, "copied");
    for (auto _ : state) {
        for (const std::string& path : paths) {
            PlainCopy(original, path);
        }
    }
    state.SetLabel(std::string(kSuffixes[kind]) + ", " + std::to_string(fs::file_size(original) >> 20) + " MB each");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFilesPerSet *
                            static_cast<std::int64_t>(fs::file_size(original)));
}

// Wall-clock time includes waiting for the disk, which CPU time would leave out.
BENCHMARK(BM_WriteAudioTags)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainCopy)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The pairs, run in turns with the ratio printed last (support/bench_run.h): MP3, M4A and WAV.
constexpr auto kReal = bench::PairClock::real;
// Initialised before main runs, so the pairs are known by the time RunBenchmarks starts. The &&
// stops at the first pair that returns false.
[[maybe_unused]] const bool kPairs =
    bench::Pair("MP3 labels against a copy", "BM_WriteAudioTags/0", "BM_PlainCopy/0", kReal) &&
    bench::Pair("M4A labels against a copy", "BM_WriteAudioTags/1", "BM_PlainCopy/1", kReal) &&
    bench::Pair("WAV labels against a copy", "BM_WriteAudioTags/2", "BM_PlainCopy/2", kReal);

}  // namespace

int main(int argc, char** argv) {
    const int status = bench::RunBenchmarks(argc, argv);
    std::error_code ignored;
    // With an error code passed in, a failed removal neither throws nor changes the exit status
    // taken above.
    fs::remove_all(Folder(), ignored);
    return status;
}
