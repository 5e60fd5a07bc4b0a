// The network information table: one section into an AribNitSection, all
// sections of a table into one AribNit.
#include "arib_parse.h"

namespace {

using arib::Parse;

const arib::Frame kNit{"si/ARIB/NIT",
                       "NIT",
                       0x40,
                       0x40,
                       0x40,
                       1022,
                       ARIB_NIT_LIMIT,
                       "ParseAribNitSection():bad parameter",
                       "ParseAribNitSection():invalid table_id %d\n",
                       "NIT: section_length=%d\n"};

// Data offsets: the network loop's length follows the 5-byte header.
constexpr std::uint32_t kNetworkLength = 5;
constexpr std::uint32_t kTsHeader = 6;

// The transport stream loop of a raw section: where it starts and its count.
ErrCode CountStreams(const std::uint8_t* section, std::uint32_t* count) {
  *count = 0;
  std::uint32_t network = 0, loop = 0;
  if (!arib::Length12(section, kNetworkLength, &network)) return badFormatError;
  std::uint32_t at = kNetworkLength + 2 + network;
  if (!arib::Length12(section, at, &loop)) return badFormatError;
  return arib::WalkEntries(section, at + 2, loop, kTsHeader, count);
}

ErrCode ReadNit(Parse& p, const std::uint8_t* section, AribNitSection* s) {
  arib::Header h{};
  arib::ReadHeader(p, &h);
  s->network_id = h.extension;
  s->version_number = h.version;
  s->current_next_indicator = h.currentNext;
  ErrCode r = arib::CheckCurrent("NIT", h);
  if (r != noError) return r;
  s->section_number = h.sectionNumber;
  s->last_section_number = h.lastSectionNumber;
  p.Skip(4);
  s->descriptor_length = static_cast<std::uint16_t>(p.Bits(12));
  if ((r = arib::ReadLoop(p, s->descriptor_length, &s->descriptors, &s->numDescriptors)) != noError) return r;
  std::uint32_t count = 0;
  if ((r = CountStreams(section, &count)) != noError) return r;
  p.Skip(16);  // reserved bits and the loop length the walk took
  s->numTransportStreams = static_cast<std::uint16_t>(count);
  if (count == 0) return noError;
  s->transportStreams = p.Array<AribNitTransportStream>(count);
  if (s->transportStreams == nullptr) return outOfCPUMemoryError;
  for (std::uint32_t i = 0; i < count; ++i) {
    AribNitTransportStream& t = s->transportStreams[i];
    t.transport_stream_id = static_cast<std::uint16_t>(p.Bits(16));
    t.original_network_id = static_cast<std::uint16_t>(p.Bits(16));
    p.Skip(4);
    t.descriptor_length = static_cast<std::uint16_t>(p.Bits(12));
    if ((r = arib::ReadLoop(p, t.descriptor_length, &t.descriptors, &t.numDescriptors)) != noError) return r;
  }
  return noError;
}

void PrintStreams(const AribNitTransportStream* streams, std::uint16_t n) {
  for (unsigned k = 0; k < n; ++k) {
    const AribNitTransportStream& t = streams[k];
    std::printf("  [TS%d] transport_stream_id  = 0x%04X\n", k, t.transport_stream_id);
    std::printf("  [TS%d] original_network_id  = 0x%04X\n", k, t.original_network_id);
    std::printf("  [TS%d] numDescriptors       = 0x%04X\n", k, t.numDescriptors);
    std::printf("  [TS%d] descriptor_length    = 0x%04X\n", k, t.descriptor_length);
    if (t.numDescriptors != 0) arib::PrintDescriptorsWithin(t.descriptors, t.numDescriptors, t.descriptor_length);
  }
}

}  // namespace

extern "C" {

ErrCode ParseAribNitSection(const std::uint8_t* section, AribNitSection** record) {
  return arib::ParseSection("ParseAribNitSection", kNit, section, record,
                            [&](Parse& p, AribNitSection* s) { return ReadNit(p, section, s); });
}

ErrCode ParseAribNit(const PSIDataArray* psiData, AribNit** table) {
  return arib::Assemble(
      kNit, "ParseAribNit", "ParseAribNit():bad parameter", psiData, table, ParseAribNitSection, CountStreams,
      [](Parse& p, AribNit* t, const AribNitSection* s) {
        t->network_id = s->network_id;
        t->version_number = s->version_number;
        t->numDescriptors = s->numDescriptors;
        t->descriptor_length = s->descriptor_length;
        t->descriptors = arib::CopyBytes(p, s->descriptors, s->descriptor_length, true);
      },
      [](const AribNitSection* s, std::uint16_t* n) {
        *n = s->numTransportStreams;
        return static_cast<const AribNitTransportStream*>(s->transportStreams);
      },
      arib::CopyEntry<AribNitTransportStream>, &AribNit::transportStreams, &AribNit::numTransportStreams);
}

void PrintAribNitSection(AribNitSection* const* record) {
  const AribNitSection& s = arib::Checked("si/ARIB/NIT", record, "PrintAribNitSection():bad parameter");
  std::printf("Network Information Table(NIT) = 0x%02X\n", s.table_id);
  std::printf("  network_id             = %d = 0x%04X\n", s.network_id, s.network_id);
  std::printf("  version_number         = %d = 0x%02X\n", s.version_number, s.version_number);
  std::printf("  current_next_indicator = %d = %s\n", s.current_next_indicator,
              arib::CurrentText(s.current_next_indicator));
  std::printf("  section_number         = %d = 0x%02X\n", s.section_number, s.section_number);
  std::printf("  last_section_number    = %d = 0x%02X\n", s.last_section_number, s.last_section_number);
  std::printf("  numDescriptors         = %d = 0x%04X\n", s.numDescriptors, s.numDescriptors);
  std::printf("  descriptor_length      = %d = 0x%04X\n", s.descriptor_length, s.descriptor_length);
  if (s.numDescriptors != 0) arib::PrintDescriptorsWithin(s.descriptors, s.numDescriptors, s.descriptor_length);
  std::printf("  numTransportStreams    = %d = 0x%04X\n", s.numTransportStreams, s.numTransportStreams);
  PrintStreams(s.transportStreams, s.numTransportStreams);
}

void PrintAribNit(AribNit* const* table) {
  const AribNit& t = arib::Checked("si/ARIB/NIT", table, "PrintAribNit():bad parameter");
  std::printf("Network Information Table(NIT)\n");
  std::printf("  network_id             = %d = 0x%04X\n", t.network_id, t.network_id);
  std::printf("  version_number         = %d = 0x%02X\n", t.version_number, t.version_number);
  std::printf("  numDescriptors         = %d = 0x%04X\n", t.numDescriptors, t.numDescriptors);
  std::printf("  descriptor_length      = %d = 0x%04X\n", t.descriptor_length, t.descriptor_length);
  if (t.numDescriptors != 0) arib::PrintDescriptorsWithin(t.descriptors, t.numDescriptors, t.descriptor_length);
  std::printf("  numTransportStreams    = %d = 0x%04X\n", t.numTransportStreams, t.numTransportStreams);
  PrintStreams(t.transportStreams, t.numTransportStreams);
}

}  // extern "C"
