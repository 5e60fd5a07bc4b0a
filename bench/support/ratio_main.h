// A main for benchmarks that race our code against a peer. Benchmarks come
// in pairs named "<row>/ours" and "<row>/peer"; after the normal report one
// line per row gives our speed relative to the peer (peer time over our
// time, medians over the repetitions) and the spread of the per-repetition
// ratios. Run with --benchmark_repetitions=N and
// --benchmark_enable_random_interleaving=true so that the two sides of a
// pair share the machine's load.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace halyard::bench {

// The lowest acceptable speed ratio of a row, printed beside it.
inline std::map<std::string, double>& Targets() {
  static std::map<std::string, double> t;
  return t;
}

// What was measured, printed on each ratio line: the build type (bench/
// defines it for every benchmark) and what a benchmark adds.
inline std::string& BuildNote() {
  static std::string note = "build " HALYARD_BUILD_TYPE;
  return note;
}

// A note printed at the end of a row's ratio line (what was checked).
inline std::map<std::string, std::string>& Notes() {
  static std::map<std::string, std::string> n;
  return n;
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal, so that a log holds plain lines.
  RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
      const std::string& name = r.run_name.function_name;
      auto slash = name.rfind('/');
      if (slash == std::string::npos) continue;
      std::string row = name.substr(0, slash), side = name.substr(slash + 1);
      if (side != "ours" && side != "peer") continue;
      Side& s = side == "ours" ? rows_[row].ours : rows_[row].peer;
      s.push_back(r.GetAdjustedRealTime());
    }
  }

  void PrintRatios() const {
    for (const auto& [row, pair] : rows_) {
      if (pair.ours.empty() || pair.peer.empty()) continue;
      double ratio = Median(pair.peer) / Median(pair.ours);
      std::vector<double> each;
      for (std::size_t i = 0; i < std::min(pair.ours.size(), pair.peer.size()); ++i)
        each.push_back(pair.peer[i] / pair.ours[i]);
      auto [lo, hi] = std::minmax_element(each.begin(), each.end());
      auto t = Targets().find(row);
      std::printf("ratio %-40s %6.2f  (spread %.2f-%.2f", row.c_str(), ratio, *lo, *hi);
      if (t != Targets().end()) std::printf(", target >= %.2f %s", t->second, ratio >= t->second ? "met" : "BELOW");
      if (!BuildNote().empty()) std::printf(", %s", BuildNote().c_str());
      auto note = Notes().find(row);
      if (note != Notes().end()) std::printf("; %s", note->second.c_str());
      std::printf(")\n");
    }
    std::fflush(stdout);
  }

 private:
  using Side = std::vector<double>;
  struct Pair {
    Side ours, peer;
  };
  static double Median(Side v) {
    std::sort(v.begin(), v.end());
    std::size_t n = v.size();
    return n % 2 != 0 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  }
  std::map<std::string, Pair> rows_;
};

inline int RatioMain(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}

}  // namespace halyard::bench

#define HALYARD_RATIO_MAIN() \
  int main(int argc, char** argv) { return halyard::bench::RatioMain(argc, argv); }
