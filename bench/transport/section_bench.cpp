// MB/s of the section engine plus ParsePAT/ParsePMT over a stream file, as
// fast as it goes, against only reading the same file in packet batches.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "halyard/ts/section_engine.h"
#include "halyard/ts/ts_packet.h"
#include "mpeg_si.h"

namespace {

namespace ts = halyard::ts;

const char* kFile = HALYARD_TEST_DATA "/transport/multi_program.ts";

// Parses every delivery as the player's monitors would.
struct Parser : ts::SectionSink {
  bool pmt;
  std::uint64_t parsed = 0;
  explicit Parser(bool isPmt) : pmt(isPmt) {}
  void Event(int) override {}
  void Deliver(int, const std::vector<const std::vector<std::uint8_t>*>& sections) override {
    std::vector<std::uintptr_t> raw(5 + sections.size());
    auto* a = reinterpret_cast<PSIDataArray*>(raw.data());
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
    std::vector<std::uint8_t> buf(64 * ts::kPacketSize);
    std::size_t n, total = 0;
    while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0) total += n;
    std::fclose(f);
    benchmark::DoNotOptimize(total);
    state.SetBytesProcessed(state.bytes_processed() + static_cast<std::int64_t>(total));
  }
}

void SectionsAndParsers(benchmark::State& state) {
  for (auto _ : state) {
    FILE* f = std::fopen(kFile, "rb");
    std::vector<std::uint8_t> buf(64 * ts::kPacketSize);
    // PAT in table mode, the three PMTs in section mode, every repetition.
    Parser patSink(false), pmtSink(true);
    std::map<std::uint16_t, std::unique_ptr<ts::SectionEngine>> engines;
    ts::MonitorConfig pat;
    pat.pid = 0;
    pat.mode = ts::kTableMode;
    pat.maxSections = 256;
    pat.filter = ts::TidFilter(0, true);
    engines[0] = std::make_unique<ts::SectionEngine>(pat, &patSink);
    for (std::uint16_t pid : {0x300, 0x301, 0x302}) {
      ts::MonitorConfig c;
      c.pid = pid;
      c.filter = ts::TidFilter(2, true);
      engines[pid] = std::make_unique<ts::SectionEngine>(c, &pmtSink);
    }
    std::size_t n, total = 0;
    while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0) {
      for (std::size_t i = 0; i + ts::kPacketSize <= n; i += ts::kPacketSize) {
        auto it = engines.find(ts::PacketPid(buf.data() + i));
        if (it != engines.end()) it->second->Packet(buf.data() + i);
      }
      total += n;
    }
    std::fclose(f);
    if (patSink.parsed == 0 || pmtSink.parsed == 0) state.SkipWithError("no tables parsed");
    state.SetBytesProcessed(state.bytes_processed() + static_cast<std::int64_t>(total));
  }
}

BENCHMARK(ReadOnly);
BENCHMARK(SectionsAndParsers);

}  // namespace
