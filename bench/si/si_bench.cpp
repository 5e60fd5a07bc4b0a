// Parse + free of PAT, PMT, SDT and EIT sections: the ARIB parsers and
// ParsePAT/ParsePMT against libdvbpsi's decode + delete of the same
// sections. libdvbpsi's own gathering fills the section records from the
// bytes before it decodes; that is done once, outside the timing, so the
// peer is timed on less work than ours.
#include <benchmark/benchmark.h>
#include <dvbpsi/dvbpsi.h>
#include <dvbpsi/descriptor.h>
#include <dvbpsi/eit.h>
#include <dvbpsi/pat.h>
#include <dvbpsi/pmt.h>
#include <dvbpsi/psi.h>
#include <dvbpsi/sdt.h>

#include <cstring>
#include <vector>

#include "arib_builder.h"
#include "arib_si.h"
#include "mpeg_si.h"
#include "ratio_main.h"

// libdvbpsi exports its table decoders without declaring them.
extern "C" {
// C linkage carries no parameter types, so these prototypes must match the library's own
// definitions exactly; a mismatch would still link and then fail at run time. The peer benchmarks
// pass the same records on every iteration and so rely on the decoders leaving the chain intact.
void dvbpsi_pat_sections_decode(dvbpsi_pat_t* pat, dvbpsi_psi_section_t* section);
void dvbpsi_pmt_sections_decode(dvbpsi_pmt_t* pmt, dvbpsi_psi_section_t* section);
void dvbpsi_sdt_sections_decode(dvbpsi_sdt_t* sdt, dvbpsi_psi_section_t* section);
void dvbpsi_eit_sections_decode(dvbpsi_eit_t* eit, dvbpsi_psi_section_t* section);
}

namespace {

using tsb::Bytes;

// A broadcaster's tables: a PAT of a network entry and six programs, a
// PMT of four components, an SDT of six services and an EIT schedule of
// two sections of four events, with the descriptors such tables carry.
Bytes Text(const char* s) { return Bytes(s, s + std::strlen(s)); }

// Program 0x0400 points at PID 0x1FC8, the program number PmtBytes uses and the PID Fixture gives
// the PMT. The benchmarks read programs[5], so the list must not shrink below six programs.
Bytes PatBytes() {
  return tsb::PatSection(0x7FE1, 3, 0, 0,
                         {{0, 0x0010}, {0x0400, 0x1FC8}, {0x0401, 0x1FC9}, {0x0402, 0x1FCA}, {0x0408, 0x1FCB},
                          {0x0410, 0x1FCC}, {0x05A0, 0x1FCD}});
}

// The PMT benchmarks read streams[3], so at least four components must stay in the list.
Bytes PmtBytes() {
  Bytes program = tsb::Cat({aribt::Desc(0xC1, Bytes{0x8C, 0x60}), aribt::Desc(0x09, Bytes{0x00, 0x05, 0xE1, 0x00})});
  std::vector<tsb::Stream> streams = {
      {0x02, 0x0111, tsb::Cat({aribt::Desc(0x52, Bytes{0x00}), aribt::Desc(0xC8, Bytes{0x01})})},
      {0x0F, 0x0112,
       tsb::Cat({aribt::Desc(0x52, Bytes{0x10}),
                 aribt::Desc(0xC4, tsb::Cat({Bytes{0xE2, 0x03, 0x10, 0x0F, 0xFF, 0xAF}, Text("jpn")}))})},
      {0x06, 0x0118, tsb::Cat({aribt::Desc(0x52, Bytes{0x30}), aribt::Desc(0xFD, Bytes{0x00, 0x08, 0x3D, 0x0F})})},
      {0x0D, 0x0150, tsb::Cat({aribt::Desc(0x52, Bytes{0x40}), aribt::Desc(0xFD, Bytes{0x00, 0x0C, 0xFF, 0xBF})})},
  };
  return tsb::PmtSection(0x0400, 5, 0x01FF, program, streams);
}

Bytes SdtBytes() {
  std::vector<aribt::SdtService> services;
  for (std::uint16_t i = 0; i < 6; ++i) {
    // Each length byte must equal the size of the text after it: "Halyard " plus 0x80 is 9 bytes
    // and "Halyard One 1" is 13.
    Bytes service = tsb::Cat({Bytes{0x01, 9}, Text("Halyard \x80"), Bytes{13}, Text("Halyard One 1"),
                              Bytes{static_cast<std::uint8_t>('0' + i)}});
    service[service.size() - 1] = static_cast<std::uint8_t>('0' + i);
    aribt::SdtService s;
    s.id = static_cast<std::uint16_t>(0x0400 + i);
    s.schedule = 1;
    s.present = 1;
    s.running = 4;
    s.descriptors = tsb::Cat({aribt::Desc(0x48, Bytes(service.begin(), service.end() - 1)),
                              aribt::Desc(0xCF, tsb::Cat({Bytes{0x0F}, Text("HLY")}))});
    services.push_back(s);
  }
  return aribt::Sdt(0x42, 0x7FE1, 0x7FE1, services);
}

// Both sections belong to one table, so they share table id, service and version and differ in
// section number and events. Event ids run on across them: section 0 holds 0x1000 to 0x1003,
// section 1 holds 0x1004 to 0x1007.
std::vector<Bytes> EitBytes() {
  std::vector<Bytes> sections;
  for (std::uint8_t n = 0; n < 2; ++n) {
    std::vector<aribt::EitEvent> events;
    for (std::uint16_t i = 0; i < 4; ++i) {
      aribt::EitEvent e;
      e.id = static_cast<std::uint16_t>(0x1000 + 4 * n + i);
      e.mjd = 0xE7A1;
      e.start = 0x190000 + 0x3000u * i;
      e.duration = 0x003000;
      e.running = 1;
      e.descriptors = tsb::Cat({aribt::Desc(0x4D, tsb::Cat({Text("jpn"), Bytes{16}, Text("Evening news hr "),
                                                             Bytes{24}, Text("Weather, sport and more")})),
                                aribt::Desc(0x50, tsb::Cat({Bytes{0xF1, 0xB3, 0x00}, Text("jpn")})),
                                aribt::Desc(0x54, Bytes{0x00, 0xFF}),
                                aribt::Desc(0xC4, tsb::Cat({Bytes{0xE2, 0x03, 0x10, 0x0F, 0xFF, 0xAF}, Text("jpn")}))});
      events.push_back(e);
    }
    sections.push_back(aribt::Eit(0x50, 0x0400, 0x7FE1, 0x7FE1, events, n, 1));
  }
  return sections;
}

// libdvbpsi's section records over copies of the bytes, linked in order.
class PeerSections {
 public:
  // Does by hand what the library's gathering would do: copies each section and fills the record's
  // header fields from its first eight bytes. A section needs at least 12 bytes, header plus CRC,
  // and at most the 4096 allocated here, because the copy is made without a length check.
  explicit PeerSections(const std::vector<Bytes>& sections) {
    // Null only for the first section, whose record becomes first_; each later record is hung on
    // the p_next of the one before, which keeps the vector's order.
    dvbpsi_psi_section_t* prev = nullptr;
    for (const Bytes& b : sections) {
      dvbpsi_psi_section_t* s = dvbpsi_NewPSISection(4096);
      std::memcpy(s->p_data, b.data(), b.size());
      s->i_table_id = b[0];
      s->b_syntax_indicator = (b[1] & 0x80) != 0;
      s->b_private_indicator = (b[1] & 0x40) != 0;
      // The length is 12 bits wide, so the flag bits in the upper half of b[1] are masked off:
      // bytes B0 1D give 0x01D, or 29.
      s->i_length = static_cast<std::uint16_t>(((b[1] & 0x0F) << 8) | b[2]);
      s->i_extension = static_cast<std::uint16_t>((b[3] << 8) | b[4]);
      // The version lies between two reserved bits and the current/next bit: C7 shifted right is
      // 63, and masked with 1F gives version 3.
      s->i_version = (b[5] >> 1) & 0x1F;
      s->b_current_next = (b[5] & 1) != 0;
      s->i_number = b[6];
      s->i_last_number = b[7];
      s->p_payload_start = s->p_data + 8;
      // One past the last payload byte; the four CRC bytes stay outside, or the decoders would
      // take them for table entries.
      s->p_payload_end = s->p_data + b.size() - 4;
      // The top byte is widened to unsigned first, since a value of 0x80 or more shifted by 24
      // would not fit a signed int.
      s->i_crc = (static_cast<std::uint32_t>(b[b.size() - 4]) << 24) | (b[b.size() - 3] << 16) |
                 (b[b.size() - 2] << 8) | b[b.size() - 1];
      (prev != nullptr ? prev->p_next : first_) = s;
      prev = s;
    }
  }
  // Frees the whole chain from its head. The object owns the chain and a copy would free it again,
  // so Fixture builds each one in place.
  ~PeerSections() { dvbpsi_DeletePSISections(first_); }
  dvbpsi_psi_section_t* get() const { return first_; }

 private:
  dvbpsi_psi_section_t* first_ = nullptr;
};

// Members are initialised in the order declared, so the byte vectors must stay above the PsiData
// and PeerSections members built from them. Both sides of a race thereby work on the same bytes.
struct Fixture {
  Bytes pat = PatBytes(), pmt = PmtBytes(), sdt = SdtBytes();
  std::vector<Bytes> eit = EitBytes();
  aribt::PsiData patData{{pat}, 0}, pmtData{{pmt}, 0x1FC8}, sdtData{{sdt}, 0x11}, eitData{eit, 0x12};
  PeerSections patPeer{{pat}}, pmtPeer{{pmt}}, sdtPeer{{sdt}}, eitPeer{eit};
};
// Built on the first call. Each benchmark calls this before its loop, which keeps the building out
// of the timing.
Fixture& Data() {
  static Fixture f;
  return f;
}

// Callers return at once after a failure, because a benchmark loop must not go on once
// SkipWithError has been called.
void Check(benchmark::State& state, bool ok) {
  if (!ok) state.SkipWithError("the parse failed");
}

// Takes the bare section bytes, where the other parsers here take a PSIDataArray. The result is
// freed inside the loop so that the time covers parse and free, as the peer's covers decode and
// delete.
void AribPatOurs(benchmark::State& state) {
  const std::uint8_t* section = Data().pat.data();
  for (auto _ : state) {
    AribPatSection* r = nullptr;
    if (ParseAribPatSection(section, &r) != noError) return Check(state, false);
    benchmark::DoNotOptimize(r->programs[5].program_map_PID);
    FreeAribSection(r);
  }
}

// The table's header values are handed to dvbpsi_pat_new from the section record, and the decoder
// then adds the programs. A new table per iteration keeps that list from growing.
void PatPeer(benchmark::State& state) {
  dvbpsi_psi_section_t* s = Data().patPeer.get();
  for (auto _ : state) {
    dvbpsi_pat_t* pat = dvbpsi_pat_new(s->i_extension, s->i_version, s->b_current_next);
    dvbpsi_pat_sections_decode(pat, s);
    benchmark::DoNotOptimize(pat->p_first_program);
    dvbpsi_pat_delete(pat);
  }
}

void AribPmtOurs(benchmark::State& state) {
  PSIDataArray* psi = Data().pmtData.get();
  for (auto _ : state) {
    AribPmt* r = nullptr;
    if (ParseAribPmt(psi, &r) != noError) return Check(state, false);
    benchmark::DoNotOptimize(r->streams[3].descriptors);
    FreeAribTable(r);
  }
}

void PmtPeer(benchmark::State& state) {
  dvbpsi_psi_section_t* s = Data().pmtPeer.get();
  for (auto _ : state) {
    // The PCR PID is the low 13 bits of the first two payload bytes: E1 FF gives 0x01FF. The
    // constructor wants it before the section is decoded.
    std::uint16_t pcr = static_cast<std::uint16_t>(((s->p_payload_start[0] & 0x1F) << 8) | s->p_payload_start[1]);
    dvbpsi_pmt_t* pmt = dvbpsi_pmt_new(s->i_extension, s->i_version, s->b_current_next, pcr);
    dvbpsi_pmt_sections_decode(pmt, s);
    benchmark::DoNotOptimize(pmt->p_first_es);
    dvbpsi_pmt_delete(pmt);
  }
}

void AribSdtOurs(benchmark::State& state) {
  PSIDataArray* psi = Data().sdtData.get();
  for (auto _ : state) {
    AribSdt* r = nullptr;
    if (ParseAribSdt(psi, &r) != noError) return Check(state, false);
    benchmark::DoNotOptimize(r->services[5].descriptors);
    FreeAribTable(r);
  }
}

void SdtPeer(benchmark::State& state) {
  dvbpsi_psi_section_t* s = Data().sdtPeer.get();
  for (auto _ : state) {
    // The original network id is the first two payload bytes, all 16 bits used: 7F E1 gives
    // 0x7FE1.
    std::uint16_t onid = static_cast<std::uint16_t>((s->p_payload_start[0] << 8) | s->p_payload_start[1]);
    dvbpsi_sdt_t* sdt = dvbpsi_sdt_new(s->i_table_id, s->i_extension, s->i_version, s->b_current_next, onid);
    dvbpsi_sdt_sections_decode(sdt, s);
    benchmark::DoNotOptimize(sdt->p_first_service);
    dvbpsi_sdt_delete(sdt);
  }
}

void AribEitOurs(benchmark::State& state) {
  PSIDataArray* psi = Data().eitData.get();
  for (auto _ : state) {
    AribEit* r = nullptr;
    if (ParseAribEit(psi, &r) != noError) return Check(state, false);
    // Index 7 is the last of two sections times four events, so it exists only when both sections
    // have been merged into one table.
    benchmark::DoNotOptimize(r->events[7].descriptors);
    FreeAribTable(r);
  }
}

void EitPeer(benchmark::State& state) {
  dvbpsi_psi_section_t* s = Data().eitPeer.get();
  for (auto _ : state) {
    // The six bytes ahead of the first event hold the transport stream id, the original network
    // id, the segment's last section number and the last table id. They are taken from the first
    // section for the whole table; the decoder reaches the second through p_next.
    const std::uint8_t* p = s->p_payload_start;
    dvbpsi_eit_t* eit = dvbpsi_eit_new(s->i_table_id, s->i_extension, s->i_version, s->b_current_next,
                                       static_cast<std::uint16_t>((p[0] << 8) | p[1]),
                                       static_cast<std::uint16_t>((p[2] << 8) | p[3]), p[4], p[5]);
    dvbpsi_eit_sections_decode(eit, s);
    benchmark::DoNotOptimize(eit->p_first_event);
    dvbpsi_eit_delete(eit);
  }
}

void ParsePatOurs(benchmark::State& state) {
  PSIDataArray* psi = Data().patData.get();
  for (auto _ : state) {
    MPEG_PAT* r = nullptr;
    if (ParsePAT(psi, &r) != noError) return Check(state, false);
    benchmark::DoNotOptimize(r->programs[5].program_map_PID);
    FreePAT(r);
  }
}

void ParsePmtOurs(benchmark::State& state) {
  PSIDataArray* psi = Data().pmtData.get();
  for (auto _ : state) {
    MPEG_PMT* r = nullptr;
    if (ParsePMT(psi, &r) != noError) return Check(state, false);
    benchmark::DoNotOptimize(MpegPmtStreams(r)[3].descriptors);
    FreePMT(r);
  }
}

// The initialiser runs before main, so the benchmarks are registered by the time RatioMain runs
// them.
const int registered = [] {
  struct Row {
    const char* name;
    void (*ours)(benchmark::State&);
    void (*peer)(benchmark::State&);
  };
  for (const Row& r : {Row{"ARIB PAT", AribPatOurs, PatPeer}, Row{"ARIB PMT", AribPmtOurs, PmtPeer},
                       Row{"ARIB SDT", AribSdtOurs, SdtPeer}, Row{"ARIB EIT", AribEitOurs, EitPeer},
                       Row{"ParsePAT", ParsePatOurs, PatPeer}, Row{"ParsePMT", ParsePmtOurs, PmtPeer}}) {
    // The reporter splits the name at its last slash, so "ARIB PAT/ours" becomes row "ARIB PAT",
    // side "ours". Both suffixes must stay as they are or the row gets no ratio.
    benchmark::RegisterBenchmark((std::string(r.name) + "/ours").c_str(), r.ours);
    benchmark::RegisterBenchmark((std::string(r.name) + "/peer").c_str(), r.peer);
    // The key must equal the row name, or no target is printed. 1.0 asks for at least the peer's
    // speed: medians of 120 ns for the peer and 100 ns for ours give 1.20, which meets it.
    halyard::bench::Targets()[r.name] = 1.0;
  }
  return 0;
}();

}  // namespace
// Defines main, so it has to stand outside the unnamed namespace.
HALYARD_RATIO_MAIN()
