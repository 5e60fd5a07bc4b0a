// The time offset and discontinuity information tables: short-form
// sections without version or section numbers.
#include "arib_parse.h"

namespace {

using arib::Parse;

// Works on its own copy of the frame and changes three members, so the initialisers below list
// just what they share with long sections. An exactLength of 0 sets no fixed length, as the TOT
// needs for its variable loop.
arib::Frame ShortForm(arib::Frame f, bool crc, std::uint32_t exactLength = 0) {
  f.syntax = false;
  f.crc = crc;
  f.exactLength = exactLength;
  return f;
}

// The TOT keeps its CRC even though it has the short form, which is why crc is a separate argument
// and not implied by syntax.
const arib::Frame kTot = ShortForm({"si/ARIB/TOT", "TOT", 0x73, 0x73, 0x73, 1022, ARIB_SECTION_LIMIT,
                                    "ParseAribTotSection():bad parameter",
                                    "ParseAribTotSection():invalid table_id %d\n", "TOT: section_length=%d\n"},
                                   true);
// A DIT is one byte, without a CRC: every other length is refused.
const arib::Frame kDit = ShortForm({"si/ARIB/DIT", "DIT", 0x7E, 0x7E, 0x7E, 0x1000, ARIB_SECTION_LIMIT,
                                    "ParseAribDitSection():bad parameter",
                                    "ParseAribDitSection():invalid table_id %d\n", "DIT: section_length=%d\n"},
                                   false, 1);

}  // namespace

extern "C" {

ErrCode ParseAribTotSection(const std::uint8_t* section, AribTotSection** record) {
  return arib::ParseSection("ParseAribTotSection", kTot, section, record, [](Parse& p, AribTotSection* s) {
    // A transmitted 0x0010 becomes 0x10010, as the low day numbers are taken to follow the wrap of
    // the 16-bit count.
    s->JST_date = arib::MjdWindow(p.Bits(16));
    arib::BcdText(p.Bits(24), s->JST_time);
    // Four reserved bits share two bytes with the 12-bit length; without this step the length
    // would be read from the wrong position.
    p.Skip(4);
    s->descriptor_length = static_cast<std::uint16_t>(p.Bits(12));
    return arib::ReadLoop(p, s->descriptor_length, &s->descriptors, &s->numDescriptors);
  });
}

ErrCode ParseAribDitSection(const std::uint8_t* section, AribDitSection** record) {
  return arib::ParseSection("ParseAribDitSection", kDit, section, record, [](Parse& p, AribDitSection* s) {
    // Takes the top bit of the single payload byte. The remaining seven are left unread.
    s->transition_flag = static_cast<std::uint8_t>(p.Bits(1));
    return noError;
  });
}

void PrintAribTotSection(AribTotSection* const* record) {
  const AribTotSection& s = arib::Checked(kTot.path, record, "PrintAribTotSection():bad parameter");
  std::printf("Time Offset Table (TOT) = 0x%02X\n", s.table_id);
  // The day number appears in hex and with its added bit, not as a calendar date.
  std::printf("  JST Date          = 0x%08x\n", s.JST_date);
  std::printf("  JST Time          = %s\n", s.JST_time);
  std::printf("  descriptor_length = 0x%04X\n", s.descriptor_length);
  std::printf("  numDescriptors    = 0x%02X\n", s.numDescriptors);
  // The length bounds the walk in bytes while the count gives the number of descriptors.
  arib::PrintDescriptorsWithin(s.descriptors, s.numDescriptors, s.descriptor_length);
}

void PrintAribDitSection(AribDitSection* const* record) {
  const AribDitSection& s = arib::Checked(kDit.path, record, "PrintAribDitSection():bad parameter");
  std::printf("Discontinuity Information Table(DIT) = 0x%02X\n", s.table_id);
  std::printf("  transition_flag = %d\n", s.transition_flag);
}

}  // extern "C"
