// The ARIB descriptor framework inside si/: the registry of descriptor
// kinds by tag, the bounded walk over a loop, the dispatch of one
// descriptor to its parser (unknown tags kept raw) and the frame every
// descriptor parser is written in.
//
// A new descriptor kind is one file si/arib_desc_<name>.cpp (with its
// header si/arib_desc_<name>.h) that defines ParseAribXxxDescriptor and
// PrintAribXxxDescriptor through ParseDescriptorRecord below, and one line
// in the table of si/arib_desc_table.cpp:
//   ARIB_DESCRIPTOR(0x48, Service),
#pragma once

#include <cstddef>
#include <cstdint>

#include "arib_descriptor.h"
#include "atsc_psip_parse.h"
#include "si_trace.h"

namespace arib {

// One registered descriptor kind. `parse` and `print` are the typed parser
// and printer seen through void records.
struct DescriptorKind {
  std::uint8_t tag;
  const char* parser;  // the parser's name, as warnings show it
  ErrCode (*parse)(const std::uint8_t* descriptor, void** record);
  void (*print)(const void* record);
};

template <typename R, ErrCode (*P)(const std::uint8_t*, R**)>
ErrCode ParseAs(const std::uint8_t* descriptor, void** record) {
  R* r = nullptr;
  ErrCode e = P(descriptor, &r);
  *record = r;
  return e;
}
template <typename R, void (*P)(const R*)>
void PrintAs(const void* record) {
  P(static_cast<const R*>(record));
}

// The table of registered kinds, ended by an entry with a null parser.
extern const DescriptorKind kDescriptorKinds[];
// The kind of a tag; null for a tag without a parser.
const DescriptorKind* FindDescriptorKind(std::uint8_t tag);

// The dump's name of a tag ("Service Descriptor"); null for an unknown tag.
const char* DescriptorName(std::uint8_t tag);

// The length of a loop whose copy holds every counted descriptor whole (a
// table's loop): the walk is bounded by the count alone.
inline constexpr std::uint32_t kNoByteLimit = UINT32_MAX;

// Walks up to `limit` descriptors of a loop of `length` bytes:
// visit(descriptor, bodyLength, available) for each descriptor whose tag
// and length bytes lie inside the loop, `available` being the loop bytes
// from its tag on (its body may run past them). The walk stops at a tag of
// 0 when `stopAtZero`, or when visit returns false.
template <typename Visit>
void ForEachDescriptor(const std::uint8_t* loop, std::uint32_t length, std::uint32_t limit, bool stopAtZero,
                       Visit visit) {
  if (loop == nullptr) return;
  std::uint32_t offset = 0;
  for (std::uint32_t n = 0; n < limit && offset + 2 <= length; ++n) {
    const std::uint8_t* d = loop + offset;
    if (stopAtZero && d[0] == 0) return;
    if (!visit(d, d[1], length - offset)) return;
    offset += 2u + d[1];
  }
}

// Parses the descriptor at `descriptor`, of which `available` bytes may be
// read, through the parser of its tag, or into an AribUnknownDescriptor
// when the tag has none. A body running past `available` is refused with
// badFormatError before any parser sees it. `kind` (may be null) gets the
// kind used, null for a raw record. Free the record with FreeAribDescriptor.
ErrCode ParseDescriptor(const std::uint8_t* descriptor, std::uint32_t available, void** record,
                        const DescriptorKind** kind);

// The n-th descriptor (from 0) of tag `tag` in a loop, whole inside it;
// null when there is none.
const std::uint8_t* FindDescriptor(const std::uint8_t* loop, std::uint32_t length, std::uint8_t tag,
                                   std::uint32_t n = 0);

// The frame of every descriptor parser: entry and exit trace lines, the
// null and tag checks, the record's chain (ARIB_DESCRIPTOR_LIMIT user
// bytes) with the record as its first allocation, descriptor_tag and
// descriptor_length copied, and `p` opened as a bit reader over the body.
// Then `body(p, record, bodyBytes)` reads the fields: reads past the body
// give 0 and are no error; allocations go through p.Alloc/p.Array (a
// failure gives outOfCPUMemoryError); a failed value check returns
// badFormatError. On any failure the chain is destroyed.
template <typename R, typename Body>
ErrCode ParseDescriptorRecord(const char* name, std::uint8_t tag, const std::uint8_t* descriptor, R** out,
                              Body body);

// Shared by the frame above (in arib_descriptor.cpp).
void DescriptorBadParameter(const char* name);
ErrCode DescriptorCheckTag(std::uint8_t expected, const std::uint8_t* descriptor);
// What the exit line of the parser of `tag` prints between its name and
// the result.
const char* DescriptorExitArrow(std::uint8_t tag);

template <typename R, typename Body>
ErrCode ParseDescriptorRecord(const char* name, std::uint8_t tag, const std::uint8_t* descriptor, R** out,
                              Body body) {
  si::TraceIn(name, {si::Hex(descriptor), si::Hex(out)});
  if (descriptor == nullptr || out == nullptr) DescriptorBadParameter(name);
  *out = nullptr;
  ErrCode r = DescriptorCheckTag(tag, descriptor);
  if (r == noError) {
    atsc::Parse p;
    p.SetLimit(ARIB_DESCRIPTOR_LIMIT);
    p.AllowShortReads();
    r = p.Open(descriptor + 2, descriptor[1]);
    R* record = r == noError ? p.Record<R>() : nullptr;
    if (r == noError && record == nullptr) r = outOfCPUMemoryError;
    if (r == noError) {
      record->descriptor_tag = descriptor[0];
      record->descriptor_length = descriptor[1];
      r = body(p, record, descriptor + 2);
      if (r != noError) p.Fail(r);
      r = p.Finish(out);
    }
  }
  QVTRACE_OUT_ARROW(TRACE_SI, TRACE_P3, name, DescriptorExitArrow(tag), "0x%08X,%s", atsc::Lo32(*out), ErrorString(r));
  return r;
}

}  // namespace arib

// One line of the table in si/arib_desc_table.cpp: the kind of `tag` whose
// functions are ParseArib<Name>Descriptor and PrintArib<Name>Descriptor
// over the record AribName<Descriptor>.
#define ARIB_DESCRIPTOR(tag, Name) ARIB_DESCRIPTOR_NAMED(tag, Name, "ParseArib" #Name "Descriptor")
// The same with the parser's name as warnings show it.
#define ARIB_DESCRIPTOR_NAMED(tag, Name, text)                                              \
  arib::DescriptorKind {                                                                    \
    tag, text, &arib::ParseAs<Arib##Name##Descriptor, ParseArib##Name##Descriptor>,         \
        &arib::PrintAs<Arib##Name##Descriptor, PrintArib##Name##Descriptor>                 \
  }
