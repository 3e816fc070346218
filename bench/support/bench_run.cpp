/*
 * Points the process at a temporary folder, runs the registered benchmarks and reduces their
 * timings to ratios. Static initialisation makes the folder, redirects the environment and lets
 * programs add pairs to a shared list. RunBenchmarks then passes the arguments to the library,
 * whose results go through a reporter that gathers times by benchmark name, and the summary looks
 * the pairs up under those names. Pairs have to be declared before RunBenchmarks, which adds its
 * default flags only when the list is not empty.
 */
#include "support/bench_run.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace bench {
namespace {

// Reads errno for the reason, so call it straight after the system call that failed.
[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "benchmark folder: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

class OwnFolder {
public:
    OwnFolder() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/zerlin-bench-XXXXXX";
        // mkdtemp overwrites the X's in place, so it needs a writable, null-terminated copy rather
        // than the string's c_str().
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (::mkdtemp(name.data()) == nullptr) {
            Fail("cannot make a folder from " + pattern);
        }
        path_ = name.data();
        const std::pair<const char*, const char*> places[] = {
            {"HOME", "home"},           {"XDG_CONFIG_HOME", "config"}, {"XDG_DATA_HOME", "share"},
            {"XDG_CACHE_HOME", "cache"}, {"XDG_RUNTIME_DIR", "run"},    {"TMPDIR", "tmp"},
            {"ZERLIN_DATA_ROOT", "zerlin"},    {"ZERLIN_APP_DIR", "app"},
        };
        // TMPDIR is among these, so the folder's own location had to be read from it before this
        // loop replaces it.
        for (const auto& [variable, folder] : places) {
            const std::string at = path_ + "/" + folder;
            if (::mkdir(at.c_str(), 0700) != 0 || ::setenv(variable, at.c_str(), 1) != 0) {
                Fail("cannot make " + at);
            }
        }
    }
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    ~OwnFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

OwnFolder& Own() {
    static OwnFolder folder;
    return folder;
}

// Before main: the variables are in place before anything reads them.
[[maybe_unused]] const bool made = (Own(), true);

struct PairSpec {
    std::string label;
    std::string ours;
    std::string peer;
    PairClock clock;
};

// A function-local static, so Pair can be called from another source file's initialisers whatever
// order those run in.
std::vector<PairSpec>& Pairs() {
    static std::vector<PairSpec> pairs;
    return pairs;
}

struct Times {
    std::vector<double> real;
    std::vector<double> cpu;
};

// Takes a copy, so sorting leaves the caller's repetitions in order. {3, 1, 2} gives 2, {4, 1, 2,
// 3} gives 2.5, and an empty list gives 0.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0.0 : n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// Prints the runs as the default reporter does, and keeps what the summary needs: errors, each
// repetition's time per iteration (in seconds) by name, and the ratio counters.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    CollectingReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) != 0 ? OO_Color : OO_None) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) {
                ++errors;
                continue;
            }
            // With repetitions the library also reports aggregates such as mean and median;
            // counting those as repetitions would skew the medians.
            if (run.run_type != Run::RT_Iteration) {
                continue;
            }
            // Built from function and arguments alone, so "BM_X/3/real_time" is stored as
            // "BM_X/3", the form pairs are declared in.
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty()) {
                name += "/" + run.run_name.args;
            }
            // The adjusted times are in the run's own unit, and the multiplier is units per
            // second: 250 ms / 1000 = 0.25 s.
            const double unit = benchmark::GetTimeUnitMultiplier(run.time_unit);
            times[name].real.push_back(run.GetAdjustedRealTime() / unit);
            times[name].cpu.push_back(run.GetAdjustedCPUTime() / unit);
            for (const char* counter : {"ratio", "ratio_median"}) {
                if (const auto at = run.counters.find(counter); at != run.counters.end()) {
                    counterRatios[name + " " + counter].push_back(at->second.value);
                }
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The pairs' lines, then "ratio R"; nothing when the run had no ratio.
    void PrintSummary() const {
        // Stays negative when no pair or ratio counter was measured, which suppresses the last
        // line.
        double worst = -1.0;
        for (const PairSpec& pair : Pairs()) {
            const auto ours = times.find(pair.ours);
            const auto peer = times.find(pair.peer);
            // A filter or an error can leave either side without times; the pair is then skipped.
            // Past this point both lists hold at least one value, as min_element needs.
            if (ours == times.end() || peer == times.end()) {
                continue;
            }
            const bool real = pair.clock == PairClock::real;
            const auto& o = real ? ours->second.real : ours->second.cpu;
            const auto& p = real ? peer->second.real : peer->second.cpu;
            // Above 1 means ours is slower: medians of 0.3 s and 0.2 s give 1.5.
            const double ratio = Median(o) / Median(p);
            std::printf("%s (%s time, %zu turns each): ours min %.6g s median %.6g s, peer min %.6g s median %.6g s, ratio %.3f\n",
                        pair.label.c_str(), real ? "real" : "CPU", o.size(), *std::min_element(o.begin(), o.end()),
                        Median(o), *std::min_element(p.begin(), p.end()), Median(p), ratio);
            worst = std::max(worst, ratio);
        }
        for (const auto& [name, values] : counterRatios) {
            worst = std::max(worst, Median(values));
        }
        if (worst >= 0.0) {
            std::printf("ratio %.3f\n", worst);
        }
        std::fflush(stdout);
    }

    int errors = 0;
    std::map<std::string, Times> times;
    std::map<std::string, std::vector<double>> counterRatios;
};

// Compares only the prefix, so "--benchmark_repetitions" also matches "--benchmark_repetitions=3".
bool Given(int argc, char** argv, const char* flag) {
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

const std::string& Folder() { return Own().path(); }

bool Pair(const char* label, const char* ours, const char* peer, PairClock clock) {
    Pairs().push_back({label, ours, peer, clock});
    return true;
}

int RunBenchmarks(int argc, char** argv) {
    // Pairs run in turns: every repetition of every benchmark in random order, several of each.
    std::vector<char*> args(argv, argv + argc);
    // Named strings because args keeps bare pointers into them, which must stay valid through
    // Initialize.
    std::string repetitions = "--benchmark_repetitions=5";
    std::string interleaving = "--benchmark_enable_random_interleaving=true";
    if (!Pairs().empty()) {
        if (!Given(argc, argv, "--benchmark_repetitions")) {
            args.push_back(repetitions.data());
        }
        if (!Given(argc, argv, "--benchmark_enable_random_interleaving")) {
            args.push_back(interleaving.data());
        }
    }
    // Counted before the closing null is added, so args keeps argv's convention of a null just
    // past the last argument.
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.PrintSummary();
    if (reporter.errors > 0) {
        std::fprintf(stderr, "%d benchmark run(s) reported an error\n", reporter.errors);
        return 1;
    }
    return 0;
}

}  // namespace bench
