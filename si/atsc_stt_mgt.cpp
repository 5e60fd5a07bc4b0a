// System time table and master guide table sections.
#include "atsc_psip.h"
#include "atsc_psip_parse.h"

namespace {

using atsc::Parse;

// Reads a system time or master guide section into a record. Both entries go through
// atsc::ParseSection, which calls back with a bit reader and the record to fill, and both readers
// take the common header before the table's own fields. ReadMgt finds its descriptor lengths in
// the stream, while ReadStt must derive its one from section_length, which ParseSttSection passes
// in through a lambda.
const atsc::Frame kStt{"STT", 0xCD, 1022, "ParseSttSection():bad parameter", "ParseSttSection():invalid table_id",
                       false};
const atsc::Frame kMgt{"MGT", 0xC7, 4094, "ParseMgtSection():bad parameter", "ParseMgtSection():invalid table_id",
                       false};

// The STT's fixed fields after section_length and its CRC_32.
constexpr std::uint32_t kSttFixed = 17;

// The 17 bytes of kSttFixed are 6 of header, 4 of system_time, 1 of GPS_UTC_offset, 2 of DS fields
// and 4 of CRC_32.
ErrCode ReadStt(Parse& p, std::uint32_t sectionLength, AtscSystemTimeTable* t) {
  atsc::Header h{};
  ErrCode r = atsc::ReadHeader(p, "STT", atsc::kWarnCurrentNext | atsc::kWarnSectionNumbers, &h,
                               [](const atsc::Header& hh) {
                                 if (hh.version != 0) std::printf("STT: version_number != 0\n");
                               });
  if (r != noError) return r;
  t->system_time = p.Bits(32);
  t->GPS_UTC_offset = static_cast<std::uint8_t>(p.Bits(8));
  t->DS_status = static_cast<std::uint8_t>(p.Bits(1));
  p.Skip(2);
  t->DS_day_of_month = static_cast<std::uint8_t>(p.Bits(5));
  t->DS_hour = static_cast<std::uint8_t>(p.Bits(8));
  // No length field of its own: a section too short for its fixed fields is
  // malformed, not a huge descriptor loop.
  if (sectionLength < kSttFixed) return badFormatError;
  // A section_length of 17 leaves no descriptors and 25 leaves 8 bytes. Without the test above, 16
  // would come out as 65535.
  t->descriptors_length = static_cast<std::uint16_t>(sectionLength - kSttFixed);
  t->descriptors = p.Copy(t->descriptors_length);
  return t->descriptors == nullptr ? outOfCPUMemoryError : noError;
}

ErrCode ReadMgt(Parse& p, AtscMasterGuideTable* t) {
  atsc::Header h{};
  ErrCode r = atsc::ReadHeader(p, "MGT", atsc::kWarnCurrentNext | atsc::kWarnSectionNumbers, &h);
  t->version_number = h.version;
  if (r != noError) return r;
  t->tables_defined = static_cast<std::uint16_t>(p.Bits(16));
  t->tables = p.Array<AtscMasterGuideEntry>(t->tables_defined);
  if (t->tables == nullptr) return outOfCPUMemoryError;
  // The 16-bit count can announce 65535 entries, so the loop gives up once p is no longer ok.
  for (unsigned i = 0; i < t->tables_defined && p.ok(); ++i) {
    AtscMasterGuideEntry& e = t->tables[i];
    e.table_type = p.Bits(16);
    p.Skip(3);
    e.table_type_PID = static_cast<std::uint16_t>(p.Bits(13));
    p.Skip(3);
    e.table_type_version_number = static_cast<std::uint8_t>(p.Bits(5));
    e.number_bytes = p.Bits(32);
    p.Skip(4);
    // An entry is 11 bytes plus its descriptors, whose length has 12 bits here and so reaches
    // 4095.
    e.table_type_descriptors_length = static_cast<std::uint16_t>(p.Bits(12));
    if ((e.table_type_descriptors = p.Copy(e.table_type_descriptors_length)) == nullptr) return outOfCPUMemoryError;
  }
  p.Skip(4);
  t->descriptors_length = static_cast<std::uint16_t>(p.Bits(12));
  t->descriptors = p.Copy(t->descriptors_length);
  return t->descriptors == nullptr ? outOfCPUMemoryError : noError;
}

}  // namespace

extern "C" {

ErrCode ParseSttSection(const std::uint8_t* section, AtscSystemTimeTable** record) {
  return atsc::ParseSection("ParseSttSection", kStt, section, record, [&](Parse& p, AtscSystemTimeTable* t) {
    // The section's length is read only when ParseSection calls the lambda, not while its
    // arguments are being built.
    return ReadStt(p, atsc::SectionLength(section), t);
  });
}

ErrCode ParseMgtSection(const std::uint8_t* section, AtscMasterGuideTable** record) {
  return atsc::ParseSection("ParseMgtSection", kMgt, section, record, ReadMgt);
}

}  // extern "C"
