#pragma once
// What every benchmark program shares (compiled into each):
// - a temporary folder of its own, made before main runs and removed when the program ends:
//   HOME, the XDG folders, TMPDIR, the editor's data root and the folder standing in for the
//   executable's (ZERLIN_APP_DIR) point into it, so nothing the code under test writes (settings,
//   caches, a dialog's fall-back folder, temporary files, the analytics CA bundle) lands among the
//   user's files or in the build folder;
// - a main that fails (exit status 1) when any benchmark reported an error, so a run whose work
//   did not happen is not mistaken for a measurement.
#include <string>

namespace bench {

/// The program's own folder.
const std::string& Folder();

/// Initialises Google Benchmark from the arguments, runs the benchmarks asked for with the
/// console reporter, shuts it down; 0, or 1 when any benchmark reported an error. When the program
/// declares pairs, their repetitions run in random interleaved order (5 of each unless the
/// arguments ask otherwise), each pair's min and median and its ratio are printed after the
/// runs, and the last line is "ratio R", the largest ratio of the run: of the pairs and of the
/// counters named "ratio" or "ratio_median" (their median over the repetitions).
int RunBenchmarks(int argc, char** argv);

enum class PairClock { cpu, real };

/// Declares two benchmarks of the program, by their names as printed without repetitions
/// ("BM_Ours" or "BM_Ours/3"), as ours and the peer it is measured against: the ratio is ours
/// over the peer, median over median. Returns true, for a namespace-scope initialiser.
bool Pair(const char* label, const char* ours, const char* peer, PairClock clock = PairClock::cpu);

}  // namespace bench

#define ZERLIN_BENCHMARK_MAIN() \
    int main(int argc, char** argv) { return ::bench::RunBenchmarks(argc, argv); }
