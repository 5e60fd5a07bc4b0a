// The ARIB parsers' shared frame and table assembly, the descriptor loop
// counter and its named dump, and the free operations.
#include "arib_parse.h"
#include "mpeg_si.h"

namespace arib {

std::uint32_t DataLength(const std::uint8_t* section) {
  std::uint32_t length = atsc::SectionLength(section);
  return length < atsc::kCrcBytes ? 0 : length - atsc::kCrcBytes;
}

ErrCode OpenSection(const Frame& f, const std::uint8_t* section, Parse& p) {
  if (section == nullptr) AssertPrint(f.path, __LINE__, f.badParam);
  std::uint8_t tid = section[0];
  if ((tid < f.tidLow || tid > f.tidHigh) && tid != f.tidAlt) {
    std::printf("%s\n", f.badTableId);
    return badFormatError;
  }
  if ((section[1] & 0x80) == 0) {
    std::printf("%s: section_syntax_indicator not set\n", f.prefix);
    return badFormatError;
  }
  std::uint32_t length = atsc::SectionLength(section);
  if (length >= f.bound) {
    std::printf("%s: section_length=%d\n", f.prefix, static_cast<int>(length));
    return badFormatError;
  }
  p.SetLimit(f.limit);
  return atsc::OpenData(section, p);
}

void ReadHeader(Parse& p, Header* h) {
  h->extension = static_cast<std::uint16_t>(p.Bits(16));
  p.Skip(2);
  h->version = static_cast<std::uint8_t>(p.Bits(5));
  h->currentNext = static_cast<std::uint8_t>(p.Bits(1));
  h->sectionNumber = static_cast<std::uint8_t>(p.Bits(8));
  h->lastSectionNumber = static_cast<std::uint8_t>(p.Bits(8));
}

ErrCode CheckCurrent(const char* prefix, const Header& h) {
  if (h.currentNext != 0) return noError;
  std::printf("%s: current_next_indicator=%d\n", prefix, h.currentNext);
  return badFormatError;
}

ErrCode ReadLoop(Parse& p, std::uint16_t length, std::uint8_t** bytes, std::uint16_t* count) {
  // A loop running past the section is refused before any byte is copied.
  if (length > p.Remaining()) return badFormatError;
  *bytes = p.Copy(length);
  if (*bytes == nullptr) return p.ok() ? outOfCPUMemoryError : badFormatError;
  *count = CountAribDescriptors(length, *bytes);
  return noError;
}

bool Length12(const std::uint8_t* section, std::uint32_t offset, std::uint32_t* value) {
  *value = 0;
  if (offset + 2 > DataLength(section)) return false;
  const std::uint8_t* at = section + kHeaderBytes + offset;
  *value = ((at[0] & 0x0Fu) << 8) | at[1];
  return true;
}

ErrCode TableSections(const PSIDataArray* psi, unsigned* count) {
  if (psi->maxSections < 1 || psi->sectPtr[0] == 0) return illegalOperationError;
  std::uint8_t last = 0;
  if (!atsc::HeaderByte(SectionAt(psi, 0), 7, &last)) return badFormatError;
  *count = last + 1u;
  for (unsigned i = 1; i < *count; ++i)
    if (static_cast<std::int32_t>(i) >= psi->maxSections || psi->sectPtr[i] == 0) return illegalOperationError;
  return noError;
}

std::uint8_t* CopyBytes(Parse& p, const std::uint8_t* from, std::uint16_t length, bool always) {
  if (!always && length == 0) return nullptr;
  auto* to = static_cast<std::uint8_t*>(p.Alloc(length));
  if (to != nullptr && length != 0) std::memcpy(to, from, length);
  return to;
}

}  // namespace arib

extern "C" {

// Both destroy the chain whose handle stands before the record.
ErrCode FreeAribSection(void* record) {
  QVTRACE_IN(TRACE_SI, TRACE_P3, "FreeAribSection(0x%08X)", arib::Lo32(record));
  FreeMpegSection(record);
  QVTRACE_OUT(TRACE_SI, TRACE_P3, "FreeAribSection", "%s", ErrorString(noError));
  return noError;
}

ErrCode FreeAribTable(void* record) {
  QVTRACE_IN(TRACE_SI, TRACE_P3, "FreeAribTable(0x%08X)", arib::Lo32(record));
  FreeMpegSection(record);
  QVTRACE_OUT(TRACE_SI, TRACE_P3, "FreeAribTable", "%s", ErrorString(noError));
  return noError;
}

}  // extern "C"
