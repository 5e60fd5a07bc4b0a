// The conditional access table and the ECM and EMM sections: framing, the
// CAT's descriptor loop and the messages' payload kept as bytes.
#include "arib_parse.h"

namespace {

using arib::Parse;

const arib::Frame kCat = arib::CountedFromLength({"si/ARIB/CAT", "CAT", 0x01, 0x01, 0x01, 1022,
                                                  ARIB_SECTION_LIMIT, "ParseAribCatSection():bad parameter",
                                                  "ParseAribCatSection():invalid table_id %d\n",
                                                  "CAT: section_length=%d\n"});
const arib::Frame kEcm = arib::CountedFromLength({"si/ARIB/ECM", "ECM", 0x82, 0x82, 0x82, 1022,
                                                  ARIB_SECTION_LIMIT, "ParseAribEcmSection():bad parameter",
                                                  "ParseAribEcmSection():invalid table_id %d\n",
                                                  "ECM: section_length=%d\n"});
const arib::Frame kEmm = arib::CountedFromLength({"si/ARIB/EMM", "EMM", 0x84, 0x85, 0x84, 4094,
                                                  ARIB_SECTION_LIMIT, "ParseAribEmmSection():bad parameter",
                                                  "ParseAribEmmSection():invalid table_id %d\n",
                                                  "EMM: section_length=%d\n"});

// The header of a section of one: the fields every CA section keeps.
struct Kept {
  std::uint16_t extension;
  std::uint8_t version, currentNext, number, last;
};

ErrCode ReadCaHeader(Parse& p, const char* prefix, Kept* k) {
  arib::Header h{};
  arib::ReadHeader(p, &h);
  *k = Kept{h.extension, h.version, h.currentNext, h.sectionNumber, h.lastSectionNumber};
  ErrCode r = arib::CheckCurrent(prefix, h);
  if (r != noError) return r;
  if (h.sectionNumber != 0) {
    std::printf("%s: section_number=%d\n", prefix, h.sectionNumber);
    return badFormatError;
  }
  if (h.lastSectionNumber != 0) {
    std::printf("%s: last_section_number=%d\n", prefix, h.lastSectionNumber);
    return badFormatError;
  }
  return noError;
}

// The payload: every byte after the header up to the CRC.
template <typename T>
ErrCode ReadBody(Parse& p, const std::uint8_t* section, T* s) {
  s->body_length = arib::BytesAfterHeader(atsc::SectionLength(section));
  s->body = p.Copy(s->body_length);
  return s->body != nullptr ? noError : p.ok() ? outOfCPUMemoryError : badFormatError;
}

template <typename T>
void PrintMessage(const char* title, const T& s) {
  std::printf(title, s.table_id);
  std::printf("  version_number         = %d = 0x%02X\n", s.version_number, s.version_number);
  std::printf("  current_next_indicator = %d = %s\n", s.current_next_indicator,
              arib::CurrentText(s.current_next_indicator));
  std::printf("  body_length            = %d = 0x%04X\n", s.body_length, s.body_length);
  std::printf("  body\n");
  std::printf("  loc      0  1  2  3  4  5  6  7    8  9  A  B  C  D  E  F");
  for (unsigned i = 0; i < s.body_length; ++i) {
    if (i % 16 == 0)
      std::printf("\n  %08X ", i);
    else if (i % 8 == 0)
      std::printf(": ");
    std::printf("%02X ", s.body[i]);
  }
  std::printf("\n");
}

}  // namespace

extern "C" {

ErrCode ParseAribCatSection(const std::uint8_t* section, AribCatSection** record) {
  return arib::ParseSection("ParseAribCatSection", kCat, section, record, [&](Parse& p, AribCatSection* s) {
    Kept k{};
    ErrCode r = ReadCaHeader(p, "CAT", &k);
    s->version_number = k.version;
    s->current_next_indicator = k.currentNext;
    if (r != noError) return r;
    s->descriptor_length = arib::BytesAfterHeader(atsc::SectionLength(section));
    // A count that wrapped round is more than the chain holds.
    if (s->descriptor_length > p.Remaining() && p.Alloc(s->descriptor_length) == nullptr) return outOfCPUMemoryError;
    return arib::ReadLoop(p, s->descriptor_length, &s->descriptors, &s->numDescriptors);
  });
}

ErrCode ParseAribEcmSection(const std::uint8_t* section, AribEcmSection** record) {
  return arib::ParseSection("ParseAribEcmSection", kEcm, section, record, [&](Parse& p, AribEcmSection* s) {
    Kept k{};
    ErrCode r = ReadCaHeader(p, "ECM", &k);
    s->version_number = k.version;
    s->current_next_indicator = k.currentNext;
    return r != noError ? r : ReadBody(p, section, s);
  });
}

ErrCode ParseAribEmmSection(const std::uint8_t* section, AribEmmSection** record) {
  return arib::ParseSection("ParseAribEmmSection", kEmm, section, record, [&](Parse& p, AribEmmSection* s) {
    Kept k{};
    ErrCode r = ReadCaHeader(p, "EMM", &k);
    s->table_id_extension = k.extension;
    s->version_number = k.version;
    s->current_next_indicator = k.currentNext;
    return r != noError ? r : ReadBody(p, section, s);
  });
}

void PrintAribCatSection(AribCatSection* const* record) {
  const AribCatSection& s = arib::Checked(kCat.path, record, "PrintAribCatSection():bad parameter");
  std::printf("Conditional Access Table(CAT) = 0x%02X \n", s.table_id);
  std::printf("  version_number         = %d = 0x%02X\n", s.version_number, s.version_number);
  std::printf("  current_next_indicator = %d = %s\n", s.current_next_indicator,
              arib::CurrentText(s.current_next_indicator));
  std::printf("  numDescriptors         = %d = 0x%04X\n", s.numDescriptors, s.numDescriptors);
  std::printf("  descriptor_length      = %d = 0x%04X\n", s.descriptor_length, s.descriptor_length);
  arib::PrintDescriptorsWithin(s.descriptors, s.numDescriptors, s.descriptor_length);
}

void PrintAribEcmSection(AribEcmSection* const* record) {
  PrintMessage("Entitlement Control Message Table(ECM) = 0x%02X\n",
               arib::Checked(kEcm.path, record, "PrintAribEcmSection():bad parameter"));
}

void PrintAribEmmSection(AribEmmSection* const* record) {
  PrintMessage("Entitlement Management Message Table(EMM) = 0x%02X\n",
               arib::Checked(kEmm.path, record, "PrintAribEmmSection():bad parameter"));
}

}  // extern "C"
