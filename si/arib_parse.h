// What the ARIB table parsers share on top of the PSIP parse context: the
// section frame, the long-form header, descriptor loops, the bounded entry
// walk over raw loop bytes and the assembly of a multi-section table.
// Internal to si/.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "arib_descriptor_parse.h"
#include "arib_si.h"
#include "atsc_psip_parse.h"
#include "si_trace.h"

namespace arib {

using atsc::Lo32;
using atsc::Parse;

// The frame of one section parser.
struct Frame {
  const char* path;        // assertion source path
  const char* prefix;      // "NIT" ...
  std::uint8_t tidLow;     // accepted table ids: tidLow..tidHigh, or tidAlt
  std::uint8_t tidHigh;
  std::uint8_t tidAlt;
  std::uint32_t bound;     // section_length refused from here on
  std::uint32_t limit;     // user bytes of the record's chain
  const char* badParam;    // assertion text for a null section
  const char* badTableId;  // printed (with the table id) before a wrong one is refused
  const char* lengthText;  // the length message, with the length
  bool syntax = true;      // the section syntax indicator the table wants
  bool crc = true;         // the reader stops before the CRC_32 (false: it covers all section_length bytes)
  bool nullIsError = false;  // a null section is refused rather than fatal
  std::uint32_t exactLength = 0;  // the only section_length accepted, 0 for any
};

// A frame whose counts come from section_length itself (the PAT's programs,
// the CA sections' bytes): its reader covers the CRC_32 as well, so that a
// section too short for its CRC still gives its header and then the count
// that its length makes.
inline Frame CountedFromLength(Frame f) {
  f.crc = false;
  return f;
}
// The count of bytes between the long-form header and the CRC_32:
// section_length - 9 in 16 bits, 65532 and more for a section_length of 5
// to 8, which no chain of these tables can hold.
inline std::uint16_t BytesAfterHeader(std::uint32_t sectionLength) {
  return static_cast<std::uint16_t>(sectionLength - 9);
}

// The bytes up to section_length; the section's data follows them.
constexpr std::uint32_t kHeaderBytes = 3;
// Bytes of the section after byte 2 that lie before the CRC_32.
std::uint32_t DataLength(const std::uint8_t* section);

// Checks the frame of `section` (a wrong table id is broadcast data:
// badFormatError, not the end of the program) and opens `p` over the data
// before the CRC with the table's chain limit. A read past that data makes
// the parse fail with badFormatError: a truncated section is refused.
ErrCode OpenSection(const Frame& f, const std::uint8_t* section, Parse& p);

using Header = atsc::Header;
inline void ReadHeader(Parse& p, Header* h) { atsc::ReadSyntaxHeader(p, h); }
// The refusal of a section of the next version: "<prefix>: current_next_indicator=0"
// or, with `notSet`, "<prefix>: current_next_indicator not set".
ErrCode CheckCurrent(const char* prefix, const Header& h, bool notSet = false);

// A descriptor loop of `length` bytes copied from the reader and counted
// (the copy is made also for 0 bytes unless `always` is false). A loop
// running past the section is refused with badFormatError.
ErrCode ReadLoop(Parse& p, std::uint16_t length, std::uint8_t** bytes, std::uint16_t* count, bool always = true);
// The bytes a copy of a loop must hold so that every descriptor it counts
// is whole in it: `length`, or more where the last body runs past the loop
// (the extra bytes stay zero).
std::uint32_t LoopExtent(const std::uint8_t* bytes, std::uint32_t length);

// A Modified Julian Date read in 16 bits: dates up to 49220 lie past the
// 16-bit wrap.
inline std::uint32_t MjdWindow(std::uint32_t mjd) { return mjd <= 49220 ? mjd + 65536 : mjd; }
// Six 4-bit digits as characters '0' + digit and a NUL.
void BcdText(std::uint32_t digits24, char text[7]);

// Counts the entries of a loop from its raw bytes. Each entry has a
// `header`-byte head whose last two bytes hold, in their low 12 bits, the
// length of what follows. `check(length, index)` may refuse a length. The
// walk reads only inside the loop and must end exactly at its end
// (badFormatError otherwise); the loop itself must lie in the section's
// data before the CRC (`start` is its offset in that data).
template <typename Check>
ErrCode WalkEntries(const std::uint8_t* section, std::uint32_t start, std::uint32_t loopLength,
                    std::uint32_t header, std::uint32_t* count, Check check) {
  *count = 0;
  std::uint32_t data = DataLength(section);
  if (start > data || loopLength > data - start) return badFormatError;
  const std::uint8_t* loop = section + kHeaderBytes + start;
  std::uint32_t offset = 0;
  while (offset < loopLength) {
    if (loopLength - offset < header) return badFormatError;
    std::uint32_t length = ((loop[offset + header - 2] & 0x0Fu) << 8) | loop[offset + header - 1];
    ErrCode r = check(length, *count);
    if (r != noError) return r;
    if (loopLength - offset - header < length) return badFormatError;
    offset += header + length;
    ++*count;
  }
  // Every entry is at least its head, so the count fits 16 bits.
  return noError;
}
inline ErrCode WalkEntries(const std::uint8_t* section, std::uint32_t start, std::uint32_t loopLength,
                           std::uint32_t header, std::uint32_t* count) {
  return WalkEntries(section, start, loopLength, header, count, [](std::uint32_t, std::uint32_t) { return noError; });
}
// Two bytes of a section's data holding a 12-bit length (false past the data).
bool Length12(const std::uint8_t* section, std::uint32_t offset, std::uint32_t* value);

// Runs `body` between the entry and exit trace lines of `name`; the exit
// line shows the record in *out after `arrow` (the BIT and EIT sections
// print it right after the name).
template <typename T, typename Body>
ErrCode Traced(const char* name, const void* in, T** out, Body body, const char* arrow = TRACE_ARROW) {
  si::TraceIn(name, {si::Hex(in), si::Hex(out)});
  ErrCode r = body();
  QVTRACE_OUT_ARROW(TRACE_SI, TRACE_P3, name, arrow, "0x%08X,%s", out != nullptr ? Lo32(*out) : 0u, ErrorString(r));
  return r;
}

// A section parser: frame, header, then `body(p, header, record)`.
template <typename T, typename Body>
ErrCode ParseSection(const char* name, const Frame& f, const std::uint8_t* section, T** out, Body body,
                     const char* arrow = TRACE_ARROW) {
  return Traced(name, section, out, [&]() -> ErrCode {
    if (out == nullptr) AssertPrint(f.path, __LINE__, f.badParam);
    *out = nullptr;
    if (section == nullptr && f.nullIsError) {
      std::printf("%s: NULL section address!\n", f.prefix);
      return badFormatError;
    }
    Parse p;
    ErrCode r = OpenSection(f, section, p);
    if (r != noError) return r;
    T* record = p.Record<T>();
    if (record == nullptr) return p.Fail(outOfCPUMemoryError);
    record->table_id = section[0];
    r = body(p, record);
    if (r != noError) return p.Fail(r);
    return p.Finish(out);
  }, arrow);
}

// The sections of an assembled table: entries 0 to section 0's
// last_section_number must all be there (illegalOperationError); entries
// beyond the array's own size count as missing.
ErrCode TableSections(const PSIDataArray* psi, unsigned* count);
inline const std::uint8_t* SectionAt(const PSIDataArray* psi, unsigned i) {
  return reinterpret_cast<const std::uint8_t*>(psi->sectPtr[i]);
}

// A copy of a loop of `length` bytes in the table's chain, as long as
// LoopExtent asks (null without error for nothing to copy when `always` is
// false). `from` must hold that extent, as every loop copy does.
std::uint8_t* CopyBytes(Parse& p, const std::uint8_t* from, std::uint16_t length, bool always);

// Assembles a multi-section table. `countRaw(section, &n)` counts a
// section's entries from its raw bytes (and may refuse it); `parse` is the
// section parser; `head(p, table, section0)` copies section 0's header
// fields; `entries(section, &n)` gives a section record's entries;
// `copy(p, to, from)` copies one entry into the table's chain.
template <typename Tab, typename Sec, typename Entry, typename Count, typename Head, typename Entries,
          typename Copy>
ErrCode Assemble(const Frame& f, const char* name, const char* badParam, const PSIDataArray* psi, Tab** out,
                 ErrCode (*parse)(const std::uint8_t*, Sec**), Count countRaw, Head head, Entries entries,
                 Copy copy, Entry* Tab::*tableEntries, std::uint16_t Tab::*tableCount) {
  return Traced(name, psi, out, [&]() -> ErrCode {
    if (out == nullptr) AssertPrint(f.path, __LINE__, badParam);
    if (psi == nullptr) {
      if (f.nullIsError) return badFormatError;
      AssertPrint(f.path, __LINE__, badParam);
    }
    unsigned count = 0;
    ErrCode r = TableSections(psi, &count);
    if (r != noError) return r;
    *out = nullptr;
    std::uint32_t total = 0, bytes = 0;
    for (unsigned i = 0; i < count; ++i) {
      std::uint32_t n = 0;
      if ((r = countRaw(SectionAt(psi, i), &n)) != noError) return r;
      total += n;
      bytes += DataLength(SectionAt(psi, i));
    }
    if (total > 0xFFFF) return outOfCPUMemoryError;
    Parse p;
    p.SetLimit(f.limit);
    // The table's record takes about what its sections' records would.
    p.SetExpected(256 + 2 * bytes + static_cast<std::uint32_t>(sizeof(Entry)) * total);
    if ((r = p.OpenChain()) != noError) return r;
    Tab* table = p.template Record<Tab>();
    Entry* all = table != nullptr ? p.template Array<Entry>(total) : nullptr;
    if (all == nullptr) return p.Fail(outOfCPUMemoryError);
    table->*tableCount = static_cast<std::uint16_t>(total);
    table->*tableEntries = all;
    std::uint32_t next = 0;
    for (unsigned i = 0; i < count; ++i) {
      Sec* s = nullptr;
      if ((r = parse(SectionAt(psi, i), &s)) != noError) return p.Fail(r);
      if (i == 0) head(p, table, s);
      std::uint16_t n = 0;
      const Entry* from = entries(s, &n);
      for (unsigned e = 0; e < n && p.ok() && next < total; ++e) copy(p, all[next++], from[e]);
      FreeAribSection(s);
      if (!p.ok()) return p.Fail(outOfCPUMemoryError);
    }
    return p.Finish(out);
  });
}

// The usual entry copy: the whole entry, then its own descriptor bytes.
template <typename Entry>
void CopyEntry(Parse& p, Entry& to, const Entry& from) {
  to = from;
  to.descriptors = CopyBytes(p, from.descriptors, from.descriptor_length, true);
}

// The named dump of a loop of `length` bytes holding `numDescriptors`
// descriptors; nothing is read past the loop.
void PrintDescriptorsWithin(const std::uint8_t* descriptors, std::uint16_t numDescriptors, std::uint32_t length);

// Printers take the caller's record variable.
template <typename T>
const T& Checked(const char* path, T* const* record, const char* text) {
  if (record == nullptr || *record == nullptr) AssertPrint(path, __LINE__, text);
  return **record;
}
inline const char* CurrentText(std::uint8_t v) { return v != 0 ? "current" : "next"; }

}  // namespace arib
