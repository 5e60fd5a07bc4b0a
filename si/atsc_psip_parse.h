// What every PSIP parser shares: one parse context that owns the bounded
// bit reader and the record's memory chain, the section frame (table id,
// indicator bits, length limit), the common long-form header and the call
// tracing. Internal to si/.
#pragma once

#include <cstdint>
#include <cstdio>

#include "atsc_psip.h"
#include "bitbuffer.h"
#include "memchain.h"
#include "si_trace.h"
#include "trace.h"

namespace atsc {

// Low 32 bits of an address, as the trace lines print them.
inline std::uint32_t Lo32(const void* p) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)); }

// One parse: a reader over the bytes and the chain the record lives in. The
// first error sticks; a read past the end turns into badFormatError at the
// next allocation or at Finish, so no count or length taken from a short
// section is ever trusted. The destructor frees whatever was not handed out.
// Reads inside the bytes are done here; a read that passes the end goes to
// the bit reader's own functions, which warn and flag it.
class Parse {
 public:
  Parse() = default;
  Parse(const Parse&) = delete;
  Parse& operator=(const Parse&) = delete;
  ~Parse();

  // The chain's limit of user bytes, before the chain is opened.
  void SetLimit(std::uint32_t limit) { limit_ = limit; }
  // About how many bytes the record will take, before the chain is opened,
  // so that the chain can hand them out from one heap request.
  void SetExpected(std::uint32_t bytes) { expected_ = bytes; }
  // Reads past the end give 0 and are not an error (bodies whose missing
  // fields simply read as 0).
  void AllowShortReads() { shortReads_ = true; }
  // The chain alone (assembled tables read their sections with Reader()).
  ErrCode OpenChain();
  // A reader over `length` bytes at `data`, and the chain if there is none.
  ErrCode Open(const std::uint8_t* data, std::uint32_t length);
  // A reader over other bytes, keeping the chain (one per assembled section).
  ErrCode Reader(const std::uint8_t* data, std::uint32_t length);

  std::uint32_t Bits(std::uint8_t n) {
    // After an overrun every read is 0 without a further warning line.
    if (!hasReader_ || Overrun()) return 0;
    std::uint32_t pos = reader_.position;
    if (n == 0 || n > 32 || static_cast<std::uint64_t>(pos) + n > static_cast<std::uint64_t>(reader_.length) * 8)
      return bitBufferGetBits(&reader_, n);
    const std::uint8_t* at = reader_.data + pos / 8;
    std::uint32_t skip = pos % 8;
    reader_.position = pos + n;
    if (skip == 0) {
      switch (n) {
        case 8: return at[0];
        case 16: return static_cast<std::uint32_t>(at[0]) << 8 | at[1];
        case 24: return static_cast<std::uint32_t>(at[0]) << 16 | static_cast<std::uint32_t>(at[1]) << 8 | at[2];
        default: break;
      }
    }
    std::uint32_t bytes = (skip + n + 7) / 8;
    std::uint64_t acc = 0;
    for (std::uint32_t i = 0; i < bytes; ++i) acc = (acc << 8) | at[i];
    return static_cast<std::uint32_t>((acc >> (bytes * 8 - skip - n)) & ((std::uint64_t{1} << n) - 1));
  }
  void Skip(std::uint16_t n) {
    if (!hasReader_ || Overrun()) return;
    reader_.position += n;
    if (static_cast<std::uint64_t>(reader_.position) > static_cast<std::uint64_t>(reader_.length) * 8)
      reader_.error = 1;
  }
  // The next `length` bytes when the reader stands on a byte boundary with
  // that many left, else null. Nothing is read.
  const std::uint8_t* Peek(std::uint32_t length) const {
    if (!hasReader_ || Overrun() || reader_.position % 8 != 0 ||
        static_cast<std::uint64_t>(reader_.position / 8) + length > reader_.length)
      return nullptr;
    return reader_.data + reader_.position / 8;
  }
  // Whole bytes left to read.
  std::uint32_t Remaining() const {
    if (!hasReader_ || Overrun()) return 0;
    return (reader_.length * 8 - reader_.position) / 8;
  }

  // The record: the chain's first allocation, its handle in the word before.
  void* Record(std::size_t size);
  template <typename T>
  T* Record() { return static_cast<T*>(Record(sizeof(T))); }
  void* Alloc(std::uint64_t size);
  template <typename T>
  T* Array(std::uint32_t count) { return static_cast<T*>(Alloc(static_cast<std::uint64_t>(count) * sizeof(T))); }
  // `length` bytes read from the reader into a new area.
  std::uint8_t* Copy(std::uint32_t length);
  // The record's chain, for readers that allocate in it themselves.
  memChain* chain() const { return chain_; }

  bool ok() const { return error_ == noError && !Overrun(); }
  ErrCode Fail(ErrCode code) {
    if (error_ == noError) error_ = code;
    return error_;
  }
  // The parse's result; on success the record is handed to *out and the
  // chain is no longer freed here.
  template <typename T>
  ErrCode Finish(T** out) {
    ErrCode r = Result();
    if (r == noError) {
      *out = static_cast<T*>(record_);
      chain_ = nullptr;
    }
    return r;
  }

 private:
  bool Overrun() const { return !shortReads_ && hasReader_ && reader_.error != 0; }
  ErrCode Result();

  bitBuffer reader_{};
  bool hasReader_ = false;
  memChain* chain_ = nullptr;
  void* record_ = nullptr;
  ErrCode error_ = noError;
  std::uint32_t limit_ = ATSC_RECORD_LIMIT;
  std::uint32_t expected_ = 0;
  bool shortReads_ = false;
};

// The frame of one single-section parser.
struct Frame {
  const char* prefix;      // "TVCT" ...
  std::uint8_t tableId;
  std::uint16_t limit;     // section_length refused from here on
  const char* badParam;    // assertion text for a null section
  const char* badTableId;  // printed before a wrong table id is refused
  bool privateIsZero;      // the EAS wants private_indicator 0
};

// Checks the frame of `section` and opens `p` over its data. A wrong table
// id is broadcast data, refused with badFormatError rather than stopping
// the program.
ErrCode OpenSection(const Frame& f, const std::uint8_t* section, Parse& p);

// The section's data: the section_length bytes after byte 2 without the
// CRC_32, so that a count or length running into the CRC counts as past the
// end (badFormatError when not even the CRC fits).
constexpr std::uint32_t kCrcBytes = 4;
ErrCode OpenData(const std::uint8_t* section, Parse& p);

// The long-form header after section_length.
struct Header {
  std::uint16_t extension;
  std::uint8_t version;
  std::uint8_t currentNext;
  std::uint8_t sectionNumber;
  std::uint8_t lastSectionNumber;
  std::uint8_t protocolVersion;
};
// The header fields up to last_section_number, without the checks.
void ReadSyntaxHeader(Parse& p, Header* h);
enum HeaderChecks : unsigned { kWarnCurrentNext = 1, kWarnSectionNumbers = 2 };
// Reads the header, prints the warnings asked for (after `first`, the
// table's own warnings on the extension or version, which come first in the
// section); protocolVersionUnsupportedError for a protocol_version other
// than 0, else noError.
ErrCode ReadHeader(Parse& p, const char* prefix, unsigned checks, Header* h, void (*first)(const Header&) = nullptr);

// Runs `body` between the entry and exit trace lines of `name`.
template <typename Body>
ErrCode Traced(const char* name, const void* a, const void* b, Body body) {
  si::TraceIn(name, {si::Hex(a), si::Hex(b)});
  ErrCode r = body();
  QVTRACE_OUT(TRACE_SI, TRACE_P3, name, "%s", ErrorString(r));
  return r;
}

// A single-section parser: frame, then `body(p, record)` filling the record.
template <typename T, typename Body>
ErrCode ParseSection(const char* name, const Frame& f, const std::uint8_t* section, T** out, Body body) {
  return Traced(name, section, out, [&]() -> ErrCode {
    if (out == nullptr) AssertPrint("Linux/si/ATSC_PSIP", __LINE__, f.badParam);
    *out = nullptr;
    Parse p;
    ErrCode r = OpenSection(f, section, p);
    if (r != noError) return r;
    T* record = p.Record<T>();
    if (record == nullptr) return p.Fail(outOfCPUMemoryError);
    r = body(p, record);
    if (r != noError) return p.Fail(r);
    return p.Finish(out);
  });
}

// The section_length of a section and, for the assembling parsers, a header
// byte that must lie inside its data (0 and false when the section is too
// short).
std::uint32_t SectionLength(const std::uint8_t* section);
bool HeaderByte(const std::uint8_t* section, std::uint32_t index, std::uint8_t* value);

// The sections of an assembled table: entries 0 to section 0's
// last_section_number must all be there (illegalOperationError), each long
// enough to hold its entry count, byte 9 (badFormatError); *total adds those
// counts, which the 8-bit count of the table record must be able to hold
// (rangeError).
ErrCode TableSections(const std::uintptr_t* sections, unsigned* count, std::uint32_t* total);

}  // namespace atsc
