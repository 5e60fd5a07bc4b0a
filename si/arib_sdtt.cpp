// The software download trigger table: contents with their schedules and
// descriptors. Only parsed and printed; nothing is downloaded.
#include "arib_parse.h"

namespace {

using arib::Parse;

// The braces fill the leading members and nullIsError is then set by name, so the finished frame
// can be stored as a const. The same frame serves the section parser, the table assembler and both
// printers; a change here reaches all four.
arib::Frame SdttFrame() {
  arib::Frame f{"si/ARIB/SDTT",
                "SDTT",
                0xC3,
                0xC3,
                0xC3,
                4094,
                ARIB_SDTT_LIMIT,
                "ParseAribSdttSection():bad parameter",
                "SDTT: table_id %d not valid!\n",
                "SDTT: section_length= %d\n"};
  f.nullIsError = true;
  return f;
}
const arib::Frame kSdtt = SdttFrame();

// num_of_contents, the last byte of the header.
constexpr std::uint32_t kContentCount = 14;

// Takes the count straight from the raw section, without a parse; Assemble receives this function
// as a callback. Offset 14 is the sum of what comes before it: 3 bytes of table_id and
// section_length, 5 single bytes from maker_id to last_section_number, and three 16-bit ids. It
// has to move with any change to the header layout that ReadSdtt follows.
ErrCode CountContents(const std::uint8_t* section, std::uint32_t* count) {
  std::uint8_t n = 0;
  // When the byte can't be fetched, the section counts as malformed and *count keeps its earlier
  // value.
  if (!atsc::HeaderByte(section, kContentCount, &n)) return badFormatError;
  *count = n;
  return noError;
}

// An entry is 8 fixed bytes, then the schedules, then the descriptors. The reads consume the bits
// in transmission order, so no line here can be moved without shifting all that follow it.
ErrCode ReadContent(Parse& p, AribSdttContent* c) {
  c->group_id = static_cast<std::uint16_t>(p.Bits(4));
  c->target_version = static_cast<std::uint16_t>(p.Bits(12));
  c->new_version = static_cast<std::uint16_t>(p.Bits(12));
  c->download_level = static_cast<std::uint8_t>(p.Bits(2));
  c->version_indicator = static_cast<std::uint8_t>(p.Bits(2));
  // This length covers schedules and descriptors together, so the schedule part has to be taken
  // off before it can bound the descriptor loop.
  std::uint16_t content = static_cast<std::uint16_t>(p.Bits(12));
  p.Skip(4);
  std::uint16_t schedule = static_cast<std::uint16_t>(p.Bits(12));
  p.Skip(4);
  // A schedule takes 16 + 24 + 24 bits, which is 8 bytes: a schedule length of 16 gives two
  // entries.
  c->numSchedules = static_cast<std::uint8_t>(schedule / 8);
  c->schedules = p.Array<AribSdttSchedule>(c->numSchedules);
  // A null array has two causes. If the parser has already failed, the input is at fault; if it is
  // still ok, memory ran out.
  if (c->schedules == nullptr) return p.ok() ? outOfCPUMemoryError : badFormatError;
  for (unsigned j = 0; j < c->numSchedules; ++j) {
    AribSdttSchedule& s = c->schedules[j];
    // The 16-bit day number is widened here: 49220 (0xC044) becomes 0x1C044, while 49221 stays as
    // read.
    s.start_date = arib::MjdWindow(p.Bits(16));
    // Six BCD digits become text, so 0x123045 is stored as "123045" and its terminator fills the
    // seventh char.
    arib::BcdText(p.Bits(24), s.start_time);
    arib::BcdText(p.Bits(24), s.duration);
  }
  // The descriptors follow the schedules read; a schedule loop longer than
  // the content leaves a length that no section holds.
  c->descriptor_length = static_cast<std::uint16_t>(content - schedule);
  // With a content length of 30 and a schedule length of 16, the loop read here is 14 bytes long.
  return arib::ReadLoop(p, c->descriptor_length, &c->descriptors, &c->numDescriptors);
}

// Starts at maker_id, just after section_length, and does not set table_id. The contents come last
// because their number is the final header byte.
ErrCode ReadSdtt(Parse& p, AribSdttSection* s) {
  s->maker_id = static_cast<std::uint8_t>(p.Bits(8));
  s->model_id = static_cast<std::uint8_t>(p.Bits(8));
  p.Skip(2);
  s->version_number = static_cast<std::uint8_t>(p.Bits(5));
  s->current_next_indicator = static_cast<std::uint8_t>(p.Bits(1));
  // A section announced for later use is refused before anything is allocated for its contents, so
  // a record that parses has this flag set to 1.
  if (s->current_next_indicator == 0) {
    std::printf("SDTT: current_next_indicator not set\n");
    return badFormatError;
  }
  s->section_number = static_cast<std::uint8_t>(p.Bits(8));
  s->last_section_number = static_cast<std::uint8_t>(p.Bits(8));
  s->transport_stream_id = static_cast<std::uint16_t>(p.Bits(16));
  s->original_network_id = static_cast<std::uint16_t>(p.Bits(16));
  s->service_id = static_cast<std::uint16_t>(p.Bits(16));
  s->numContents = static_cast<std::uint16_t>(p.Bits(8));
  s->contents = p.Array<AribSdttContent>(s->numContents);
  // Null is an error for a count of zero too, so an empty table still depends on Array returning a
  // pointer.
  if (s->contents == nullptr) return p.ok() ? outOfCPUMemoryError : badFormatError;
  for (unsigned i = 0; i < s->numContents; ++i) {
    ErrCode r = ReadContent(p, &s->contents[i]);
    // The first bad content ends the parse, since the position of the next one depends on the
    // lengths of this one.
    if (r != noError) return r;
  }
  return noError;
}

// Copies a content into the table's own chain. The schedules need a separate array there; sharing
// the section's pointer would leave the table dangling once the section record is freed.
void CopyContent(Parse& p, AribSdttContent& to, const AribSdttContent& from) {
  arib::CopyEntry(p, to, from);
  to.schedules = p.Array<AribSdttSchedule>(from.numSchedules);
  // Schedules hold no pointers, so plain assignment copies them whole. After a failed allocation
  // the loop is skipped.
  if (to.schedules != nullptr)
    for (unsigned j = 0; j < from.numSchedules; ++j) to.schedules[j] = from.schedules[j];
}

// The two printers differ in the schedule lines' layout.
void PrintContents(const AribSdttContent* contents, std::uint16_t n, bool table) {
  for (unsigned k = 0; k < n; ++k) {
    const AribSdttContent& c = contents[k];
    std::printf("  contents[%d] group_id          = 0x%04X\n", k, c.group_id);
    std::printf("  contents[%d] target_version    = 0x%04X\n", k, c.target_version);
    std::printf("  contents[%d] new_version       = 0x%04X\n", k, c.new_version);
    std::printf("  contents[%d] download_level    = 0x%04X\n", k, c.download_level);
    std::printf("  contents[%d] version_indicator = 0x%02X\n", k, c.version_indicator);
    std::printf("  contents[%d] numSchedules      = 0x%04X\n", k, c.numSchedules);
    for (unsigned j = 0; j < c.numSchedules; ++j) {
      const AribSdttSchedule& s = c.schedules[j];
      // The flag changes column spacing alone; both branches print the same three values.
      if (table) {
        std::printf("  contents[%d] start_date%d      = 0x%08X\n", k, j, s.start_date);
        std::printf("  contents[%d] start_time%d      = %s\n", k, j, s.start_time);
        std::printf("  contents[%d] duration%d        = %s\n", k, j, s.duration);
      } else {
        std::printf("  contents[%d] start_date%d        = 0x%08X\n", k, j, s.start_date);
        std::printf("  contents[%d] start_time%d        = %s\n", k, j, s.start_time);
        std::printf(" contents[%d] duration%d           = %s\n", k, j, s.duration);
      }
    }
    std::printf("  contents[%d] numDescriptors    = 0x%04X\n", k, c.numDescriptors);
    std::printf("  contents[%d] descriptor_length = 0x%04X\n", k, c.descriptor_length);
    std::printf("  contents[%d] descriptors \n", k);
    // Takes the byte length as well as the count, because descriptors vary in size and the count
    // alone does not bound the bytes.
    arib::PrintDescriptorsWithin(c.descriptors, c.numDescriptors, c.descriptor_length);
  }
}

}  // namespace

extern "C" {

ErrCode ParseAribSdttSection(const std::uint8_t* section, AribSdttSection** record) {
  return arib::ParseSection("ParseAribSdttSection", kSdtt, section, record, ReadSdtt);
}

// Assemble gets the pieces that are particular to this table: the section parser, the raw count,
// the header copy, access to a section's entries, the entry copy, and the members that receive the
// array and its size.
ErrCode ParseAribSdtt(const PSIDataArray* psiData, AribSdtt** table) {
  return arib::Assemble(
      kSdtt, "ParseAribSdtt", "ParseAribSdtt():bad parameter", psiData, table, ParseAribSdttSection,
      CountContents,
      [](Parse&, AribSdtt* t, const AribSdttSection* s) {
        // Header fields are plain numbers, so the Parse argument is not needed for allocation. The
        // section numbers and current_next_indicator describe a single section and have no place
        // in the table.
        t->maker_id = s->maker_id;
        t->model_id = s->model_id;
        t->version_number = s->version_number;
        t->transport_stream_id = s->transport_stream_id;
        t->original_network_id = s->original_network_id;
        t->service_id = s->service_id;
      },
      [](const AribSdttSection* s, std::uint16_t* n) {
        *n = s->numContents;
        // The cast adds const to the pointer and so fixes the lambda's deduced return type.
        return static_cast<const AribSdttContent*>(s->contents);
      },
      CopyContent, &AribSdtt::contents, &AribSdtt::numContents);
}

// Takes the address of the record pointer, the same expression the caller gave to the parser.
// Checked tests it before the reference is used.
void PrintAribSdttSection(AribSdttSection* const* record) {
  const AribSdttSection& s = arib::Checked(kSdtt.path, record, "PrintAribSdttSection():bad parameter");
  std::printf("Software Download Trigger Table(SDTT) = 0x%02X\n", s.table_id);
  std::printf("  maker_id               = 0x%02X\n", s.maker_id);
  std::printf("  model_id               = 0x%02X\n", s.model_id);
  std::printf("  version_number         = 0x%02X\n", s.version_number);
  std::printf("  current_next_indicator = %01X\n", s.current_next_indicator);
  std::printf("  section_number         = 0x%02X\n", s.section_number);
  std::printf("  last_section_number    = 0x%02X\n", s.last_section_number);
  std::printf("  transport_stream_id    = 0x%04X\n", s.transport_stream_id);
  std::printf("  original_network_id    = 0x%04X\n", s.original_network_id);
  std::printf("  numContents            = 0x%04X\n", s.numContents);
  PrintContents(s.contents, s.numContents, false);
}

// Has no table_id to show, since the assembled record does not keep one.
void PrintAribSdtt(AribSdtt* const* table) {
  const AribSdtt& t = arib::Checked(kSdtt.path, table, "PrintAribSdtt():bad parameter");
  std::printf("Software Download Trigger Table(SDTT)\n");
  std::printf("  maker_id            = 0x%02X\n", t.maker_id);
  std::printf("  model_id            = 0x%02X\n", t.model_id);
  std::printf("  version_number      = 0x%02X\n", t.version_number);
  std::printf("  transport_stream_id = 0x%04X\n", t.transport_stream_id);
  std::printf("  original_network_id = 0x%04X\n", t.original_network_id);
  std::printf("  numContents         = 0x%04X\n", t.numContents);
  PrintContents(t.contents, t.numContents, true);
}

}  // extern "C"
