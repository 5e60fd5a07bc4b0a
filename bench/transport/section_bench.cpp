// MB/s of the section engine plus ParsePAT/ParsePMT over a stream file, as
// fast as it goes, against only reading the same file in packet batches:
// with every repetition of the tables parsed, and with the monitors the
// player sets up (tables handed over when their CRC changes).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "halyard/ts/section_engine.h"
#include "halyard/ts/ts_packet.h"
#include "mpeg_si.h"
#include "ratio_main.h"

namespace {

namespace ts = halyard::ts;

const char* kFile = HALYARD_TEST_DATA "/transport/multi_program.ts";
constexpr std::size_t kBatch = 64;  // packets read at once, as the disk streamer reads them

// Parses every delivery as the player's monitors would.
struct Parser : ts::SectionSink {
  bool pmt;
  std::uint64_t parsed = 0;
  // A data array with a slot for every section a table may have.
  std::uintptr_t raw[5 + 256] = {};
  explicit Parser(bool isPmt) : pmt(isPmt) {}
  void Event(int) override {}
  void Deliver(int, const std::vector<const std::vector<std::uint8_t>*>& sections) override {
    auto* a = reinterpret_cast<PSIDataArray*>(raw);
    a->numSections = static_cast<int>(sections.size());
    a->maxSections = a->numSections;
    for (std::size_t i = 0; i < sections.size(); ++i) a->sectPtr[i] = reinterpret_cast<std::uintptr_t>(sections[i]->data());
    if (pmt) {
      MPEG_PMT* p = nullptr;
      if (ParsePMT(a, &p) == noError) FreePMT(p);
    } else {
      MPEG_PAT* p = nullptr;
      if (ParsePAT(a, &p) == noError) FreePAT(p);
    }
    ++parsed;
  }
};

void ReadOnly(benchmark::State& state) {
  for (auto _ : state) {
    FILE* f = std::fopen(kFile, "rb");
    std::vector<std::uint8_t> buf(kBatch * ts::kPacketSize);
    std::size_t n, total = 0;
    while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0) total += n;
    std::fclose(f);
    benchmark::DoNotOptimize(total);
    state.SetBytesProcessed(state.bytes_processed() + static_cast<std::int64_t>(total));
  }
}

template <bool kAsPlayer>
void SectionsAndParsers(benchmark::State& state) {
  for (auto _ : state) {
    FILE* f = std::fopen(kFile, "rb");
    std::vector<std::uint8_t> buf(kBatch * ts::kPacketSize);
    // Every repetition: the PAT in table mode, the three PMTs in section
    // mode. As the player: all four in table mode, on a CRC change.
    Parser patSink(false), pmtSink(true);
    // The PID filter: one slot per PID, as the demultiplexer routes them.
    static ts::SectionEngine* route[8192];
    std::optional<ts::SectionEngine> engines[4];
    ts::MonitorConfig pat;
    pat.pid = 0;
    pat.mode = ts::kTableMode;
    pat.maxSections = 256;
    pat.filter = ts::TidFilter(0, true);
    if (kAsPlayer) pat.updateMode = ts::kCrcChange;
    engines[0].emplace(pat, &patSink);
    for (std::uint16_t pid : {0x300, 0x301, 0x302}) {
      ts::MonitorConfig c;
      c.pid = pid;
      c.filter = ts::TidFilter(2, true);
      if (kAsPlayer) {
        c.mode = ts::kTableMode;
        c.updateMode = ts::kCrcChange;
        c.maxSections = 256;
      }
      engines[pid - 0x2FF].emplace(c, &pmtSink);
    }
    for (auto& e : engines) route[e->config().pid] = &*e;
    std::size_t n, total = 0;
    while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0) {
      const std::uint8_t* end = buf.data() + n / ts::kPacketSize * ts::kPacketSize;
      for (const std::uint8_t* p = buf.data(); p != end; p += ts::kPacketSize) {
        if (ts::SectionEngine* e = route[ts::PacketPid(p)]) e->Packet(p);
      }
      total += n;
    }
    std::fclose(f);
    for (auto& e : engines) route[e->config().pid] = nullptr;
    if (patSink.parsed == 0 || pmtSink.parsed == 0) state.SkipWithError("no tables parsed");
    state.SetBytesProcessed(state.bytes_processed() + static_cast<std::int64_t>(total));
  }
}

// The section engine's rows: ours is the engine with the parsers, the peer
// the plain read it rides on.
const int registered = [] {
  benchmark::RegisterBenchmark("section engine + PAT/PMT/ours", SectionsAndParsers<false>);
  benchmark::RegisterBenchmark("section engine + PAT/PMT/peer", ReadOnly);
  halyard::bench::Targets()["section engine + PAT/PMT"] = 0.9;
  benchmark::RegisterBenchmark("section engine + PAT/PMT as the player/ours", SectionsAndParsers<true>);
  benchmark::RegisterBenchmark("section engine + PAT/PMT as the player/peer", ReadOnly);
  halyard::bench::Targets()["section engine + PAT/PMT as the player"] = 0.9;
  return 0;
}();

}  // namespace
HALYARD_RATIO_MAIN()
