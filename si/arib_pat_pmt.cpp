// The program association and program map tables: single sections, and the
// PMT as the PSI layer delivers it.
#include "arib_parse.h"

namespace {

using arib::Parse;

const arib::Frame kPat = arib::CountedFromLength({"si/ARIB/PAT", "PAT", 0x00, 0x00, 0x00, 1022, ARIB_PAT_LIMIT,
                                                  "ParseAribPatSection():bad parameter",
                                                  "ParseAribPatSection():invalid table_id %d\n",
                                                  "PAT: section_length=%d\n"});
const arib::Frame kPmt{"si/ARIB/PMT",
                       "PMT",
                       0x02,
                       0x02,
                       0x02,
                       1022,
                       ARIB_PMT_LIMIT,
                       "ParseAribPmtSection():bad parameter",
                       "ParseAribPmtSection():invalid table_id %d\n",
                       "PMT: section_length=%d\n"};

// Both tables are single sections: section 0 of 0.
ErrCode SingleSection(const char* prefix, const arib::Header& h, const char* numberText, const char* lastText) {
  if (h.sectionNumber != 0) {
    std::printf(numberText, prefix, h.sectionNumber);
    return badFormatError;
  }
  if (h.lastSectionNumber != 0) {
    std::printf(lastText, prefix, h.lastSectionNumber);
    return badFormatError;
  }
  return noError;
}

ErrCode ReadPat(Parse& p, const std::uint8_t* section, AribPatSection* s) {
  arib::Header h{};
  arib::ReadHeader(p, &h);
  s->transport_stream_id = h.extension;
  s->version_number = h.version;
  s->current_next_indicator = h.currentNext;
  ErrCode r = arib::CheckCurrent("PAT", h);
  if (r == noError) r = SingleSection("PAT", h, "%s: section_number=%d\n", "%s: last_section_number=%d\n");
  if (r != noError) return r;
  // What follows the header up to the CRC: 4 bytes a program, the quotient
  // truncated toward zero (a section_length of 5 makes 65535 programs,
  // which the chain refuses).
  const std::uint32_t n = static_cast<std::uint16_t>((static_cast<int>(atsc::SectionLength(section)) - 9) / 4);
  s->numPrograms = static_cast<std::uint16_t>(n);
  s->programs = p.Array<AribPatProgram>(n);
  if (s->programs == nullptr) return p.ok() ? outOfCPUMemoryError : badFormatError;
  for (std::uint32_t i = 0; i < n; ++i) {
    AribPatProgram& e = s->programs[i];
    e.program_number = static_cast<std::uint16_t>(p.Bits(16));
    p.Skip(3);
    std::uint16_t pid = static_cast<std::uint16_t>(p.Bits(13));
    (e.program_number == 0 ? e.network_PID : e.program_map_PID) = pid;
  }
  return noError;
}

bool AcceptedStreamType(std::uint8_t type) {
  return type == 0x01 || type == 0x02 || type == 0x06 || type == 0x0D || type == 0x0F;
}

// Entries of accepted types read from one section at the most.
constexpr unsigned kMaxStreams = ARIB_PMT_MAX_STREAMS;

ErrCode ReadPmt(Parse& p, const std::uint8_t* section, AribPmtSection* s) {
  arib::Header h{};
  arib::ReadHeader(p, &h);
  s->program_number = h.extension;
  s->version_number = h.version;
  s->current_next_indicator = h.currentNext;
  if (h.currentNext != 1) {
    std::printf("PMT: current_next_indicator not set\n");
    return badFormatError;
  }
  ErrCode r = SingleSection("PMT", h, "%s: section_number not number\n", "%s: last_section_number not number\n");
  if (r != noError) return r;
  p.Skip(3);
  s->pcr_PID = static_cast<std::uint16_t>(p.Bits(13));
  p.Skip(4);
  s->descriptor_length = static_cast<std::uint16_t>(p.Bits(12));
  if ((r = arib::ReadLoop(p, s->descriptor_length, &s->descriptors, &s->numDescriptors)) != noError) return r;
  // The stream loop: the rest of the data, 5-byte entry heads.
  std::uint32_t start = 9 + s->descriptor_length;
  std::uint32_t count = 0;
  if ((r = arib::WalkEntries(section, start, arib::DataLength(section) - start, 5, &count)) != noError) return r;
  s->numStreams = static_cast<std::uint16_t>(count);
  if (count == 0) return noError;
  s->streams = p.Array<AribPmtStream>(count);
  if (s->streams == nullptr) return outOfCPUMemoryError;
  unsigned accepted = 0;
  for (std::uint32_t i = 0; i < count && accepted < kMaxStreams; ++i) {
    AribPmtStream& e = s->streams[i];
    e.stream_type = static_cast<std::uint8_t>(p.Bits(8));
    if (AcceptedStreamType(e.stream_type)) {
      ++accepted;
      p.Skip(3);
      e.elementary_PID = static_cast<std::uint16_t>(p.Bits(13));
      p.Skip(4);
      e.descriptor_length = static_cast<std::uint16_t>(p.Bits(12));
      if ((r = arib::ReadLoop(p, e.descriptor_length, &e.descriptors, &e.numDescriptors)) != noError) return r;
    } else {
      std::printf("PMT: Stream Type Error = %02x \n", e.stream_type);
      p.Skip(20);
      std::uint16_t length = static_cast<std::uint16_t>(p.Bits(12));
      // Only the type is kept, with an empty area of the loop's size.
      e.descriptors = p.Array<std::uint8_t>(length);
      if (e.descriptors == nullptr) return p.ok() ? outOfCPUMemoryError : badFormatError;
      for (std::uint16_t b = 0; b < length; ++b) p.Skip(8);
    }
  }
  return noError;
}

void PrintStreams(const AribPmtStream* streams, std::uint16_t n) {
  unsigned accepted = 0;
  for (unsigned k = 0; k < n && accepted < kMaxStreams; ++k) {
    const AribPmtStream& e = streams[k];
    if (!AcceptedStreamType(e.stream_type)) {
      std::printf(" <<* Error stream_type  = 0x%02X *>>\n", e.stream_type);
      continue;
    }
    ++accepted;
    std::printf("    [ES%d].stream_type       = 0x%02X\n", k, e.stream_type);
    std::printf("    [ES%d].elementary_PID    = 0x%04X\n", k, e.elementary_PID);
    std::printf("    [ES%d].numDescriptors    = 0x%04X\n", k, e.numDescriptors);
    std::printf("    [ES%d].descriptor_length = 0x%04X\n", k, e.descriptor_length);
    arib::PrintDescriptorsWithin(e.descriptors, e.numDescriptors, e.descriptor_length);
  }
}

// The table's copy of a loop: none when it holds no descriptor.
std::uint8_t* TableLoop(Parse& p, const std::uint8_t* from, std::uint16_t count, std::uint16_t length) {
  return count != 0 ? arib::CopyBytes(p, from, length, true) : nullptr;
}

}  // namespace

extern "C" {

ErrCode ParseAribPatSection(const std::uint8_t* section, AribPatSection** record) {
  return arib::ParseSection("ParseAribPatSection", kPat, section, record,
                            [&](Parse& p, AribPatSection* s) { return ReadPat(p, section, s); });
}

ErrCode ParseAribPmtSection(const std::uint8_t* section, AribPmtSection** record) {
  return arib::ParseSection("ParseAribPmtSection", kPmt, section, record,
                            [&](Parse& p, AribPmtSection* s) { return ReadPmt(p, section, s); });
}

ErrCode ParseAribPmt(const PSIDataArray* psiData, AribPmt** table) {
  return arib::Traced("ParseAribPmt", psiData, table, [&]() -> ErrCode {
    if (psiData == nullptr || table == nullptr) AssertPrint(kPmt.path, __LINE__, "NULL Param Err.\n");
    unsigned count = 0;
    ErrCode r = arib::TableSections(psiData, &count);
    if (r != noError) return r;
    *table = nullptr;
    Parse p;
    p.SetLimit(kPmt.limit);
    if ((r = p.OpenChain()) != noError) return r;
    AribPmt* t = p.Record<AribPmt>();
    if (t == nullptr) return p.Fail(outOfCPUMemoryError);
    AribPmtSection* s = nullptr;
    if ((r = ParseAribPmtSection(arib::SectionAt(psiData, 0), &s)) != noError) return p.Fail(r);
    t->pid = psiData->pid;
    t->program_number = s->program_number;
    t->version_number = s->version_number;
    t->pcr_PID = s->pcr_PID;
    t->numDescriptors = s->numDescriptors;
    t->descriptor_length = s->descriptor_length;
    t->descriptors = TableLoop(p, s->descriptors, s->numDescriptors, s->descriptor_length);
    t->numStreams = s->numStreams;
    t->streams = p.Array<AribPmtStream>(s->numStreams);
    for (unsigned i = 0; i < s->numStreams && t->streams != nullptr && p.ok(); ++i) {
      AribPmtStream& to = t->streams[i];
      const AribPmtStream& from = s->streams[i];
      to = from;
      to.descriptors = TableLoop(p, from.descriptors, from.numDescriptors, from.descriptor_length);
    }
    FreeAribSection(s);
    if (!p.ok()) return p.Fail(outOfCPUMemoryError);
    return p.Finish(table);
  });
}

void PrintAribPatSection(AribPatSection* const* record) {
  const AribPatSection& s = arib::Checked(kPat.path, record, "PrintAribPatSection():bad parameter");
  std::printf("Program Association Table (PAT) = 0x%02X\n", s.table_id);
  std::printf("  transport_stream_id = %d = 0x%04X\n", s.transport_stream_id, s.transport_stream_id);
  std::printf("  version_number = %d = 0x%02X\n", s.version_number, s.version_number);
  std::printf("  current_next_indicator = %d = %s\n", s.current_next_indicator,
              arib::CurrentText(s.current_next_indicator));
  std::printf("  %d program%s\n", s.numPrograms, s.numPrograms == 1 ? "" : "s");
  for (unsigned i = 0; i < s.numPrograms; ++i) {
    const AribPatProgram& e = s.programs[i];
    if (e.program_number != 0)
      std::printf("    program #%d: %s = %d = 0x%04X\n", e.program_number, "ProgmamMapID", e.program_map_PID,
                  e.program_map_PID);
    else
      std::printf("    program #%d: %s = %d = 0x%04X\n", e.program_number, "NetworkPID  ", e.network_PID,
                  e.network_PID);
  }
}

void PrintAribPmtSection(AribPmtSection* const* record) {
  const AribPmtSection& s = arib::Checked(kPmt.path, record, "PrintAribPmtSection():bad parameter");
  std::printf("Program Mapping Table (PMT) = 0x%02X\n", s.table_id);
  std::printf("  program_number         = 0x%04X\n", s.program_number);
  std::printf("  version_number         = 0x%02X\n", s.version_number);
  std::printf("  current_next_indicator = %01X\n", s.current_next_indicator);
  std::printf("  section_number         = 0x%02X\n", s.section_number);
  std::printf("  last_section_number    = 0x%02X\n", s.last_section_number);
  std::printf("  pcr_PID                = 0x%04X\n", s.pcr_PID);
  std::printf("  numDescriptors         = 0x%02X\n", s.numDescriptors);
  std::printf("  descriptor_length      = 0x%04X\n", s.descriptor_length);
  arib::PrintDescriptorsWithin(s.descriptors, s.numDescriptors, s.descriptor_length);
  PrintStreams(s.streams, s.numStreams);
}

void PrintAribPmt(AribPmt* const* table) {
  const AribPmt& t = arib::Checked(kPmt.path, table, "PrintAribPmt():bad parameter");
  std::printf("Program Mapping Table (PMT)\n");
  std::printf("  pid               = 0x%04X\n", t.pid);
  std::printf("  program_number    = 0x%04X\n", t.program_number);
  std::printf("  version_number    = 0x%02X\n", t.version_number);
  std::printf("  pcr_PID           = 0x%04X\n", t.pcr_PID);
  std::printf("  numDescriptors    = 0x%02X\n", t.numDescriptors);
  std::printf("  descriptor_length = 0x%04X\n", t.descriptor_length);
  arib::PrintDescriptorsWithin(t.descriptors, t.numDescriptors, t.descriptor_length);
  PrintStreams(t.streams, t.numStreams);
}

}  // extern "C"
