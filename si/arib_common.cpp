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
    std::printf(f.badTableId, tid);
    return badFormatError;
  }
  if (((section[1] & 0x80) != 0) != f.syntax) {
    std::printf(f.syntax ? "%s: section_syntax_indicator not set\n" : "%s: section_syntax_indicator set\n",
                f.prefix);
    return badFormatError;
  }
  std::uint32_t length = atsc::SectionLength(section);
  if (length >= f.bound || (f.exactLength != 0 && length != f.exactLength)) {
    std::printf(f.lengthText, static_cast<int>(length));
    return badFormatError;
  }
  p.SetLimit(f.limit);
  return f.crc ? atsc::OpenData(section, p) : p.Open(section + kHeaderBytes, length);
}

ErrCode CheckCurrent(const char* prefix, const Header& h, bool notSet) {
  if (h.currentNext != 0) return noError;
  if (notSet)
    std::printf("%s: current_next_indicator not set\n", prefix);
  else
    std::printf("%s: current_next_indicator=%d\n", prefix, h.currentNext);
  return badFormatError;
}

namespace {

// Walks a loop's descriptors by their lengths, as CountAribDescriptors
// counts them. Each descriptor ends one byte before the next one's tag, so
// the last one ends furthest: one byte before where the walk stops.
struct LoopWalk {
  std::uint32_t count = 0;
  std::uint32_t extent = 0;
};
LoopWalk Walk(const std::uint8_t* bytes, std::uint32_t length) {
  LoopWalk w{0, length};
  if (length < 2) return w;
  std::uint32_t position = 1;
  do {
    ++w.count;
    position += 2u + bytes[position];
  } while (position < length);
  if (position - 1 > length) w.extent = position - 1;
  return w;
}

}  // namespace

std::uint32_t LoopExtent(const std::uint8_t* bytes, std::uint32_t length) { return Walk(bytes, length).extent; }

ErrCode ReadLoop(Parse& p, std::uint16_t length, std::uint8_t** bytes, std::uint16_t* count, bool always) {
  *bytes = nullptr;
  *count = 0;
  // A loop running past the section is refused before any byte is copied.
  if (length > p.Remaining()) return badFormatError;
  if (length == 0 && !always) return noError;
  // The walk reads the section's bytes rather than the fresh copy of them.
  const std::uint8_t* from = p.Peek(length);
  std::uint8_t* copy = p.Copy(length);
  if (copy == nullptr) return p.ok() ? outOfCPUMemoryError : badFormatError;
  LoopWalk w = Walk(from != nullptr ? from : copy, length);
  if (w.extent > length) {
    // A last body running past the loop: a longer, zero-filled copy.
    auto* longer = static_cast<std::uint8_t*>(p.Alloc(w.extent));
    if (longer == nullptr) return outOfCPUMemoryError;
    std::memcpy(longer, copy, length);
    copy = longer;
  }
  *bytes = copy;
  *count = static_cast<std::uint8_t>(w.count);
  return noError;
}

void BcdText(std::uint32_t digits24, char text[7]) {
  for (int i = 0; i < 6; ++i) text[i] = static_cast<char>('0' + ((digits24 >> (20 - 4 * i)) & 0xF));
  text[6] = 0;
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
  std::uint32_t extent = from != nullptr ? LoopExtent(from, length) : 0;
  auto* to = static_cast<std::uint8_t*>(p.Alloc(extent));
  if (to != nullptr && extent != 0) std::memcpy(to, from, extent);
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
