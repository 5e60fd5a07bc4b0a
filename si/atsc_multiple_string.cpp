// The multiple string structure: strings per language, segments kept as
// transmitted (compressed segments are not expanded; their compression_type
// and mode tell the consumer what they hold).
#include "atsc_psip.h"
#include "atsc_psip_parse.h"

namespace {

// The structure's size by its counts, reading only inside [0, length); a
// count that leads past the end yields a size above `length`.
std::uint64_t StructureSize(const std::uint8_t* bytes, std::uint16_t length) {
  std::uint64_t pos = 1;
  std::uint8_t strings = bytes[0];
  for (unsigned s = 0; s < strings; ++s) {
    if (pos + 4 > length) return static_cast<std::uint64_t>(length) + 1;
    std::uint8_t segments = bytes[pos + 3];
    pos += 4;
    for (unsigned g = 0; g < segments; ++g) {
      if (pos + 3 > length) return static_cast<std::uint64_t>(length) + 1;
      pos += 3 + static_cast<std::uint64_t>(bytes[pos + 2]);
    }
  }
  return pos;
}

ErrCode ParseBody(const std::uint8_t* bytes, std::uint16_t length, AtscMultipleString** out) {
  *out = nullptr;
  if (bytes == nullptr) return illegalOperationError;
  if (length == 0) return noError;
  atsc::Parse p;
  ErrCode r = p.OpenChain();
  if (r != noError) return r;
  std::uint64_t size = StructureSize(bytes, length);
  if (size > length) return badFormatError;
  if (size < length) std::printf("ParseMultipleString():len > actual number of bytes!\n");
  // The walk above proved every field below lies inside the first `size` bytes.
  if ((r = p.Reader(bytes, static_cast<std::uint32_t>(size))) != noError) return r;
  auto* ms = p.Record<AtscMultipleString>();
  if (ms == nullptr) return p.Fail(outOfCPUMemoryError);
  ms->number_strings = static_cast<std::uint8_t>(p.Bits(8));
  ms->strings = p.Array<AtscString>(ms->number_strings);
  if (ms->strings == nullptr) return p.Fail(outOfCPUMemoryError);
  for (unsigned s = 0; s < ms->number_strings; ++s) {
    AtscString& str = ms->strings[s];
    str.ISO_639_language_code = p.Bits(24);
    str.number_segments = static_cast<std::uint8_t>(p.Bits(8));
    str.segments = p.Array<AtscStringSegment>(str.number_segments);
    if (str.segments == nullptr) return p.Fail(outOfCPUMemoryError);
    for (unsigned g = 0; g < str.number_segments; ++g) {
      AtscStringSegment& seg = str.segments[g];
      seg.compression_type = p.Bits(8);
      seg.mode = p.Bits(8);
      seg.number_bytes = static_cast<std::uint8_t>(p.Bits(8));
      seg.bytes = p.Copy(seg.number_bytes);
      if (seg.bytes == nullptr) return p.Fail(outOfCPUMemoryError);
    }
  }
  return p.Finish(out);
}

}  // namespace

extern "C" {

ErrCode ParseMultipleString(const std::uint8_t* bytes, std::uint16_t length, AtscMultipleString** record) {
  si::TraceIn("ParseMultipleString", {si::Hex(bytes), si::Num(length), si::Hex(record)});
  ErrCode r = ParseBody(bytes, length, record);
  QVTRACE_OUT(TRACE_SI, TRACE_P3, "ParseMultipleString", "%s", ErrorString(r));
  return r;
}

}  // extern "C"
