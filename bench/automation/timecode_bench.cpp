// Timecode conversions per second, ours against libavutil's on the same frame
// counts (30 fps drop-frame). Prints the ratios after the table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/timecode.h>
}

#include "tc.h"

namespace {

// 24 * 107892 = 2589408 drop-frame counts. Staying below this keeps the hours under 24 and lets
// the count fit the int that libavutil takes.
constexpr std::uint32_t kDay = 24 * (108000 - 108);
constexpr std::uint32_t kStep = 7919;  // a prime: the counts walk the whole day

void BM_Ours_FramesToText(benchmark::State& state) {
  char out[TC_STRSIZE];
  // Each benchmark starts at 0 and takes the same steps, so both sides convert the same sequence
  // of counts.
  std::uint32_t n = 0;
  for (auto _ : state) {
    tc_frames2tcstr(n, 30, 1, out);
    benchmark::DoNotOptimize(out);
    n = (n + kStep) % kDay;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_Libavutil_FramesToText(benchmark::State& state) {
  AVTimecode tc;
  // 30000/1001 with the drop-frame flag matches fps 30 with drop set on our side. The setup stays
  // outside the loop and is not timed.
  av_timecode_init(&tc, AVRational{30000, 1001}, AV_TIMECODE_FLAG_DROPFRAME, 0, nullptr);
  char out[AV_TIMECODE_STR_SIZE];
  std::uint32_t n = 0;
  for (auto _ : state) {
    av_timecode_make_string(&tc, out, static_cast<int>(n));
    benchmark::DoNotOptimize(out);
    n = (n + kStep) % kDay;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_Ours_RoundTrip(benchmark::State& state) {
  char out[TC_STRSIZE];
  std::uint32_t n = 0;
  for (auto _ : state) {
    tc_frames2tcstr(n, 30, 1, out);
    // Consuming the count keeps the compiler from discarding the parse.
    benchmark::DoNotOptimize(tc_tcstr2frames(out, 30, 1));
    n = (n + kStep) % kDay;
  }
  state.SetItemsProcessed(state.iterations());
}

// libavutil's way back from text is to start a timecode at it.
void BM_Libavutil_RoundTrip(benchmark::State& state) {
  AVTimecode tc, back;
  av_timecode_init(&tc, AVRational{30000, 1001}, AV_TIMECODE_FLAG_DROPFRAME, 0, nullptr);
  char out[AV_TIMECODE_STR_SIZE];
  std::uint32_t n = 0;
  for (auto _ : state) {
    av_timecode_make_string(&tc, out, static_cast<int>(n));
    av_timecode_init_from_string(&back, AVRational{30000, 1001}, out, nullptr);
    // The parsed text ends up as the start frame of the second timecode, so that is the value to
    // keep alive.
    benchmark::DoNotOptimize(back.start);
    n = (n + kStep) % kDay;
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_Ours_FramesToText);
BENCHMARK(BM_Libavutil_FramesToText);
BENCHMARK(BM_Ours_RoundTrip);
BENCHMARK(BM_Libavutil_RoundTrip);

// Keeps each run's rate so the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      auto it = r.counters.find("items_per_second");
      // The rate comes from SetItemsProcessed. A later run under the same name replaces the
      // earlier one.
      if (it != r.counters.end()) rates[r.benchmark_name()] = it->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto ratio = [&](const char* ours, const char* theirs, const char* what) {
    // A benchmark left out by a command-line filter has no rate, so its line is skipped. Asking
    // count first also keeps operator[] from inserting an empty entry. The ratio compares rates,
    // not times: 2.00 means ours converts twice as many items per second.
    if (reporter.rates.count(ours) && reporter.rates.count(theirs) && reporter.rates[theirs] > 0) {
      std::printf("ratio %s (ours / libavutil): %.2f\n", what, reporter.rates[ours] / reporter.rates[theirs]);
    }
  };
  ratio("BM_Ours_FramesToText", "BM_Libavutil_FramesToText", "frames to text");
  ratio("BM_Ours_RoundTrip", "BM_Libavutil_RoundTrip", "frames to text and back");
  benchmark::Shutdown();
  return 0;
}
