// Pins what the section and table parsers make of a corpus of sections:
// well-formed tables of every kind and thousands of damaged copies of them
// (bytes changed at random, lengths cut). For each parser the result code,
// every line it prints while parsing and the printer's text of every record
// it returns are hashed; the hashes were taken from the parsers before
// they were tuned for speed, so any changed field, message or result shows.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "arib_builder.h"
#include "arib_si.h"
#include "mpeg_si.h"

namespace {

using tsb::Bytes;

// Sections lie in buffers long enough for any section_length, as the PSI
// layer stores them.
constexpr std::size_t kBuffer = 3 + 4095 + 2;

// A small linear congruential generator: the state wraps modulo 2^32, so a seed gives the same
// corpus on every platform. The low 8 bits, the least random of such a generator, are dropped,
// which leaves results 24 bits wide.
struct Random {
  std::uint32_t state;
  std::uint32_t Next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
};

// The section with one to three bytes changed, or its section_length cut.
Bytes Damaged(const Bytes& section, Random& rnd) {
  Bytes b = section;
  if (rnd.Next() % 4 == 0) {
    std::uint32_t length = ((b[1] & 0x0F) << 8) | b[2];
    // The cut may be anything from 0 to the full length, so now and then the section stays as it
    // was. Only the length field changes, no bytes are removed: length 0x123 cut to 0x0A5 keeps
    // the high nibble of b[1], clears the low one and puts 0xA5 in b[2].
    std::uint32_t cut = rnd.Next() % (length + 1);
    b[1] = static_cast<std::uint8_t>((b[1] & 0xF0) | (cut >> 8));
    b[2] = static_cast<std::uint8_t>(cut);
  } else {
    // C++17 evaluates the right side of the assignment first, so the new value is drawn before its
    // position. The hashes depend on that order of draws. Positions may repeat, and a new value
    // may equal the old one.
    for (std::uint32_t k = 1 + rnd.Next() % 3; k > 0; --k) b[rnd.Next() % b.size()] = static_cast<std::uint8_t>(rnd.Next());
  }
  return b;
}

// A damaged length can point past the section's real end. The zeros up to kBuffer make what lies
// there the same on every run.
Bytes Padded(Bytes b) {
  b.resize(kBuffer, 0);
  return b;
}

// 64-bit FNV-1a: each byte is XORed in before the multiplication. The loop takes unsigned char,
// since a negative char would be sign-extended and change the hash.
std::uint64_t Fnv(const std::string& s) {
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}

// One parser over the corpus: `run(sections)` parses, prints and frees.
using Run = void (*)(const std::vector<Bytes>& sections);

template <typename R, ErrCode (*Parse)(const std::uint8_t*, R**), void (*Print)(R* const*)>
void AribSection(const std::vector<Bytes>& sections) {
  R* r = nullptr;
  // Only the first section is parsed, as this kind of parser takes raw bytes. The result is
  // printed too, so a refused section also leaves its mark in the hash; a record is printed and
  // freed only after noError.
  ErrCode e = Parse(sections[0].data(), &r);
  std::printf("= %d\n", e);
  if (e != noError) return;
  Print(&r);
  FreeAribSection(r);
}

template <typename R, ErrCode (*Parse)(const PSIDataArray*, R**), void (*Print)(R* const*)>
void AribTable(const std::vector<Bytes>& sections) {
  aribt::PsiData psi(sections, 0x0123);
  R* r = nullptr;
  ErrCode e = Parse(psi.get(), &r);
  std::printf("= %d\n", e);
  if (e != noError) return;
  Print(&r);
  FreeAribTable(r);
}

void MpegPat(const std::vector<Bytes>& sections) {
  aribt::PsiData psi(sections, 0);
  MPEG_PAT* r = nullptr;
  ErrCode e = ParsePAT(psi.get(), &r);
  std::printf("= %d\n", e);
  // badFormatWarning counts as success here when a record came with it, so that record is pinned
  // and freed as well.
  if (r != nullptr && (e == noError || e == badFormatWarning)) {
    PrintPAT(r);
    FreePAT(r);
  }
  // Cleared because the first record has been freed; the second half parses the first section on
  // its own.
  r = nullptr;
  e = ParsePatSection(sections[0].data(), &r);
  std::printf("= %d\n", e);
  if (e == noError) {
    PrintPAT(r);
    FreePAT(r);
  }
}

void MpegPmt(const std::vector<Bytes>& sections) {
  aribt::PsiData psi(sections, 0x0456);
  MPEG_PMT* r = nullptr;
  ErrCode e = ParsePMT(psi.get(), &r);
  std::printf("= %d\n", e);
  if (e != noError) return;
  PrintPMT(r);
  for (int i = 0; i < r->numStreams; ++i) {
    // Two stream descriptors are printed on their own, one held by pointer and one marked by a
    // valid flag, hence the different tests.
    const MPEG_PMT_stream& s = MpegPmtStreams(r)[i];
    if (s.videoStreamDescriptor != nullptr) PrintVideoStreamDescriptor("  ", s.videoStreamDescriptor);
    if (s.videoDecodeControlDescriptor.valid) PrintVideoDecodeControlDescriptor("  ", &s.videoDecodeControlDescriptor);
  }
  FreePMT(r);
}

Bytes Text(const char* s) { return Bytes(s, s + std::strlen(s)); }

// Descriptor loops of every shape: several descriptors, an empty loop, and
// one whose last body runs past the loop.
Bytes Loop(int kind) {
  switch (kind % 3) {
    case 0:
      return tsb::Cat({aribt::Desc(0x52, Bytes{0x10}), aribt::Desc(0xC8, Bytes{0x01}),
                       aribt::Desc(0x4D, tsb::Cat({Text("jpn"), Bytes{4}, Text("News"), Bytes{0}}))});
    case 1:
      return {};
    default:
      // Tag 0x50 claims 9 bytes of body, but 2 follow.
      return Bytes{0x50, 0x09, 0xF1, 0xB3};
  }
}

std::vector<tsb::Stream> Streams() {
  return {{0x02, 0x0111, tsb::Cat({aribt::Desc(0x02, Bytes{0x12, 0x48, 0x5F}), Loop(0)})},
          {0x0F, 0x0112, tsb::Cat({aribt::Desc(0x0A, Text("jpn")), aribt::Desc(0x52, Bytes{0x10})})},
          {0x1B, 0x0113, Loop(0)},
          {0x06, 0x0118, tsb::Cat({aribt::Desc(0x05, Text("BSSD")), Loop(2)})},
          {0x0D, 0x0150, {}}};
}

struct Kind {
  const char* name;
  Run run;
  std::vector<Bytes> sections;  // a well-formed table
  std::uint64_t expected;
};

std::vector<Kind> Kinds() {
  std::vector<aribt::Entry> entries = {{0x7FE1, 0x0004, Loop(0)}, {0x7FE2, 0x0004, Loop(1)}, {0x7FE3, 1, Loop(2)}};
  std::vector<aribt::SdtService> services = {{0x0400, 1, 1, 4, 0, Loop(0)}, {0x0401, 0, 1, 2, 1, Loop(1)},
                                             {0x0402, 1, 0, 1, 0, Loop(2)}};
  // The second event has all ones as start time and duration, the DVB and ARIB form of an
  // undefined value; the other times are BCD, 0x235959 being 23:59:59.
  std::vector<aribt::EitEvent> events = {{0x1000, 0xE7A1, 0x190000, 0x003000, 4, 0, Loop(0)},
                                         {0x1001, 0x1234, 0xFFFFFF, 0xFFFFFF, 1, 1, Loop(1)},
                                         {0x1002, 0xC000, 0x235959, 0x010000, 2, 0, Loop(2)}};
  aribt::Content content{1, 0x0123, 0x0124, 2, 1, {{0xE7A1, 0x120000, 0x000500}, {0x1000, 0x000000, 0x999999}}, Loop(0)};
  // Program 0 gives the network PID, and 0x0401 is listed twice with different PMT PIDs, so the
  // handling of a repeated number is pinned too.
  std::vector<tsb::Program> programs = {{0, 0x0010}, {0x0400, 0x1FC8}, {0x0401, 0x1FC9}, {0x0401, 0x1FCA}};
  Bytes pmt = tsb::PmtSection(0x0400, 5, 0x01FF, Loop(0), Streams());
  return {
      {"ARIB PAT", AribSection<AribPatSection, ParseAribPatSection, PrintAribPatSection>,
       {tsb::PatSection(0x7FE1, 3, 0, 0, programs)}, 0xd703c80298ab4b83ull},
      {"ARIB PMT section", AribSection<AribPmtSection, ParseAribPmtSection, PrintAribPmtSection>, {pmt}, 0x48515f0a1938522cull},
      {"ARIB PMT", AribTable<AribPmt, ParseAribPmt, PrintAribPmt>, {pmt}, 0xd17c6557b1e016f8ull},
      {"ARIB CAT", AribSection<AribCatSection, ParseAribCatSection, PrintAribCatSection>,
       {tsb::Section(0x01, 0xFFFF, 2, true, 0, 0, tsb::Cat({aribt::Desc(0x09, Bytes{0x00, 0x05, 0xE1, 0x00}), Loop(0)}))},
       0x477f30f1e289144dull},
      {"ARIB ECM", AribSection<AribEcmSection, ParseAribEcmSection, PrintAribEcmSection>,
       {tsb::Section(0x82, 0x0001, 1, true, 0, 0, Text("0123456789abcdefghij"))}, 0xd3393e252ec589bcull},
      {"ARIB EMM", AribSection<AribEmmSection, ParseAribEmmSection, PrintAribEmmSection>,
       {tsb::Section(0x85, 0x1234, 1, true, 0, 0, Text("emm body bytes"))}, 0xec5fdf46ce412f0aull},
      {"ARIB TOT", AribSection<AribTotSection, ParseAribTotSection, PrintAribTotSection>,
       {aribt::Tot(0xE7A1, 0x123456, Loop(0))}, 0x8df8df4ba656c5cdull},
      {"ARIB DIT", AribSection<AribDitSection, ParseAribDitSection, PrintAribDitSection>, {aribt::Dit(true)}, 0x5c82a9d325084da5ull},
      {"ARIB NIT", AribTable<AribNit, ParseAribNit, PrintAribNit>,
       {aribt::Nit(0x0004, Loop(0), entries, 0, 1), aribt::Nit(0x0004, Loop(2), entries, 1, 1)}, 0x5fe8643627ad1b03ull},
      {"ARIB NIT section", AribSection<AribNitSection, ParseAribNitSection, PrintAribNitSection>,
       {aribt::Nit(0x0004, Loop(0), entries)}, 0x5980b63f5df36071ull},
      {"ARIB SDT", AribTable<AribSdt, ParseAribSdt, PrintAribSdt>,
       {aribt::Sdt(0x42, 0x7FE1, 0x0004, services, 0, 1), aribt::Sdt(0x42, 0x7FE1, 0x0004, services, 1, 1)}, 0xb20acd4bc6eaafb8ull},
      {"ARIB SDT section", AribSection<AribSdtSection, ParseAribSdtSection, PrintAribSdtSection>,
       {aribt::Sdt(0x46, 0x7FE1, 0x0004, services)}, 0x30215d524164363ull},
      {"ARIB BIT", AribTable<AribBit, ParseAribBit, PrintAribBit>,
       {aribt::Bit(0x0004, Loop(0), entries, 0, 1), aribt::Bit(0x0004, Loop(1), entries, 1, 1)}, 0xb813c394d716cde0ull},
      {"ARIB SIT", AribTable<AribSit, ParseAribSit, PrintAribSit>, {aribt::Sit(Loop(0), entries)}, 0x8f14495a176db3a9ull},
      {"ARIB EIT", AribTable<AribEit, ParseAribEit, PrintAribEit>,
       {aribt::Eit(0x50, 0x0400, 0x7FE1, 0x0004, events, 0, 1), aribt::Eit(0x50, 0x0400, 0x7FE1, 0x0004, events, 1, 1)},
       0x65cf13ca208e1459ull},
      {"ARIB EIT section", AribSection<AribEitSection, ParseAribEitSection, PrintAribEitSection>,
       {aribt::Eit(0x4E, 0x0400, 0x7FE1, 0x0004, events)}, 0x786e539a2e1758a3ull},
      {"ARIB SDTT", AribTable<AribSdtt, ParseAribSdtt, PrintAribSdtt>,
       {aribt::Sdtt(0x01, 0x02, 0x7FE1, 0x0004, 0x0400, {content, content})}, 0x33bf26a8133f25e0ull},
      {"MPEG PAT", MpegPat, {tsb::PatSection(0x7FE1, 3, 0, 1, programs), tsb::PatSection(0x7FE1, 3, 1, 1, programs)}, 0xf781f2202954c0a3ull},
      {"MPEG PMT", MpegPmt, {pmt}, 0x8303c4bb856f4142ull},
  };
}

TEST(SiParsePin, RecordsMessagesAndResultsStayAsTheyWere) {
  for (const Kind& kind : Kinds()) {
    // Each kind starts from the same seed, so its corpus and hash do not depend on the kinds
    // before it.
    Random rnd{0x5EC7105u};
    testing::internal::CaptureStdout();
    for (int variant = 0; variant < 1500; ++variant) {
      std::vector<Bytes> sections;
      // Variant 0 picks an index past the last section, so nothing is damaged and the well-formed
      // table is pinned. In later variants exactly one section goes through Damaged: with two
      // sections, index 0 or 1.
      std::size_t damaged = variant == 0 ? kind.sections.size() : rnd.Next() % kind.sections.size();
      for (std::size_t i = 0; i < kind.sections.size(); ++i)
        sections.push_back(Padded(i == damaged ? Damaged(kind.sections[i], rnd) : kind.sections[i]));
      kind.run(sections);
    }
    // Holds the parsers' own messages as well as the records. Text that changes between runs, such
    // as an address, would make the hash useless.
    std::string text = testing::internal::GetCapturedStdout();
    std::uint64_t hash = Fnv(text);
    // On a mismatch the message gives the new hash in the hex form used in Kinds() and the size of
    // the text, which helps to tell a changed value from lost or added lines.
    EXPECT_EQ(hash, kind.expected) << kind.name << ": 0x" << std::hex << hash << " over " << std::dec
                                   << text.size() << " bytes";
  }
}

}  // namespace
