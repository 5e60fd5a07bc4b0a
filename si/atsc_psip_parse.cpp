#include "atsc_psip_parse.h"

#include <cstring>

#include "mpeg_si.h"

namespace atsc {

namespace {

// The record's handle word: pointer-sized, and 8 bytes so that the record
// keeps the chain's alignment.
constexpr std::size_t kHandleWord = 8;
static_assert(sizeof(memChain*) <= kHandleWord);

}  // namespace

Parse::~Parse() {
  if (chain_ != nullptr) memChainDestroy(chain_);
}

ErrCode Parse::OpenChain() {
  memChainParams params{limit_, nullptr, nullptr};
  ErrCode r = memChainCreateSized(&chain_, &params, expected_ != 0 ? expected_ : 512);
  if (r != noError) chain_ = nullptr;
  return r == noError ? noError : Fail(r);
}

ErrCode Parse::Reader(const std::uint8_t* data, std::uint32_t length) {
  // The reader lives in the parse; its creation cannot fail.
  reader_ = bitBuffer{data, length, 0, 0};
  hasReader_ = true;
  return noError;
}

ErrCode Parse::Open(const std::uint8_t* data, std::uint32_t length) {
  ErrCode r = Reader(data, length);
  if (r != noError || chain_ != nullptr) return r;
  // Records take about twice their section's bytes: entries, copies of
  // the descriptor loops and the blocks' headers.
  if (expected_ == 0) expected_ = 256 + 2 * length;
  return OpenChain();
}

void* Parse::Alloc(std::uint64_t size) {
  if (error_ != noError) return nullptr;
  if (Overrun()) {
    Fail(badFormatError);
    return nullptr;
  }
  void* p = size > UINT32_MAX ? nullptr : memChainAllocQuick(chain_, static_cast<std::uint32_t>(size));
  if (p == nullptr) Fail(outOfCPUMemoryError);
  return p;
}

void* Parse::Record(std::size_t size) {
  auto* p = static_cast<std::uint8_t*>(Alloc(kHandleWord + size));
  if (p == nullptr) return nullptr;
  *reinterpret_cast<memChain**>(p + kHandleWord - sizeof(memChain*)) = chain_;
  record_ = p + kHandleWord;
  return record_;
}

std::uint8_t* Parse::Copy(std::uint32_t length) {
  auto* bytes = static_cast<std::uint8_t*>(Alloc(length));
  if (bytes == nullptr) return nullptr;
  std::uint32_t pos = reader_.position;
  if (pos % 8 == 0 && !Overrun() && static_cast<std::uint64_t>(pos) / 8 + length <= reader_.length) {
    if (length != 0) std::memcpy(bytes, reader_.data + pos / 8, length);
    reader_.position = pos + 8 * length;
    return bytes;
  }
  for (std::uint32_t i = 0; i < length && !Overrun(); ++i) bytes[i] = static_cast<std::uint8_t>(Bits(8));
  return bytes;
}

ErrCode Parse::Result() {
  if (error_ == noError && Overrun()) error_ = badFormatError;
  return error_;
}

ErrCode OpenSection(const Frame& f, const std::uint8_t* section, Parse& p) {
  if (section == nullptr) AssertPrint("Linux/si/ATSC_PSIP", __LINE__, f.badParam);
  if (section[0] != f.tableId) {
    std::printf("%s\n", f.badTableId);
    return badFormatError;
  }
  if ((section[1] & 0x80) == 0) std::printf("%s: section_syntax_indicator not set\n", f.prefix);
  if (f.privateIsZero) {
    if ((section[1] & 0x40) != 0) std::printf("%s: private_indicator not 0\n", f.prefix);
  } else if ((section[1] & 0x40) == 0) {
    std::printf("%s: private_indicator not set\n", f.prefix);
  }
  std::uint32_t length = SectionLength(section);
  if (length >= f.limit) {
    std::printf("%s: section_length=%d\n", f.prefix, static_cast<int>(length));
    return badFormatError;
  }
  return OpenData(section, p);
}

ErrCode OpenData(const std::uint8_t* section, Parse& p) {
  std::uint32_t length = SectionLength(section);
  if (length < kCrcBytes) return badFormatError;
  return p.Open(section + 3, length - kCrcBytes);
}

void ReadSyntaxHeader(Parse& p, Header* h) {
  h->extension = static_cast<std::uint16_t>(p.Bits(16));
  p.Skip(2);
  h->version = static_cast<std::uint8_t>(p.Bits(5));
  h->currentNext = static_cast<std::uint8_t>(p.Bits(1));
  h->sectionNumber = static_cast<std::uint8_t>(p.Bits(8));
  h->lastSectionNumber = static_cast<std::uint8_t>(p.Bits(8));
}

ErrCode ReadHeader(Parse& p, const char* prefix, unsigned checks, Header* h, void (*first)(const Header&)) {
  ReadSyntaxHeader(p, h);
  h->protocolVersion = static_cast<std::uint8_t>(p.Bits(8));
  if (first != nullptr) first(*h);
  if ((checks & kWarnCurrentNext) && h->currentNext != 1) std::printf("%s: current_next_indicator != 1\n", prefix);
  if (checks & kWarnSectionNumbers) {
    if (h->sectionNumber != 0) std::printf("%s: section_number != 0x00\n", prefix);
    if (h->lastSectionNumber != 0) std::printf("%s: last_section_number != 0x00\n", prefix);
  }
  return h->protocolVersion != 0 ? protocolVersionUnsupportedError : noError;
}

std::uint32_t SectionLength(const std::uint8_t* section) {
  return (static_cast<std::uint32_t>(section[1] & 0x0F) << 8) | section[2];
}

bool HeaderByte(const std::uint8_t* section, std::uint32_t index, std::uint8_t* value) {
  if (index + kCrcBytes >= 3 + SectionLength(section)) {
    *value = 0;
    return false;
  }
  *value = section[index];
  return true;
}

ErrCode TableSections(const std::uintptr_t* sections, unsigned* count, std::uint32_t* total) {
  auto* first = reinterpret_cast<const std::uint8_t*>(sections[0]);
  if (first == nullptr) return illegalOperationError;
  std::uint8_t last = 0;
  HeaderByte(first, 7, &last);
  *count = last + 1u;
  for (unsigned i = 1; i < *count; ++i)
    if (sections[i] == 0) return illegalOperationError;
  *total = 0;
  for (unsigned i = 0; i < *count; ++i) {
    std::uint8_t n = 0;
    if (!HeaderByte(reinterpret_cast<const std::uint8_t*>(sections[i]), 9, &n)) return badFormatError;
    *total += n;
  }
  return *total > 0xFF ? rangeError : noError;
}

}  // namespace atsc

extern "C" {

// All three destroy the chain whose handle stands before the record.
void FreeAtscSection(void* record) {
  QVTRACE_IN(TRACE_SI, TRACE_P3, "FreeAtscSection(0x%08X)", atsc::Lo32(record));
  FreeMpegSection(record);
  QVTRACE_OUT(TRACE_SI, TRACE_P3, "FreeAtscSection", "%s", "void");
}

void FreeAtscTable(void* table) {
  QVTRACE_IN(TRACE_SI, TRACE_P3, "FreeAtscTable(0x%08X)", atsc::Lo32(table));
  FreeMpegSection(table);
  QVTRACE_OUT(TRACE_SI, TRACE_P3, "FreeAtscTable", "%s", "void");
}

void FreeMultipleString(AtscMultipleString* record) {
  QVTRACE_IN(TRACE_SI, TRACE_P3, "FreeMultipleString(0x%08X)", atsc::Lo32(record));
  FreeMpegSection(record);
  QVTRACE_OUT(TRACE_SI, TRACE_P3, "FreeMultipleString", "%s", "void");
}

}  // extern "C"
