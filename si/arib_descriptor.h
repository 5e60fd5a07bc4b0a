// ARIB descriptors: what every descriptor record and loop shares.
//
// A table keeps each descriptor loop as raw bytes (a copy in the table's
// chain), their length and their count. A descriptor parser reads one
// descriptor, from its tag byte, into a record of its own memory chain: the
// record is the chain's first allocation, the chain's handle in the
// pointer-sized word just before it, every array and string of the record
// a further zero-filled allocation of the same chain; FreeAribDescriptor
// releases all of it. Every record begins with descriptor_tag and
// descriptor_length.
//
// The parsers and printers of the single descriptors are declared in the
// si/arib_desc_*.h headers, one kind per pair
//   ErrCode ParseAribXxxDescriptor(const std::uint8_t* descriptor, AribXxxDescriptor** record);
//   void PrintAribXxxDescriptor(const AribXxxDescriptor* record);
// and registered by tag in si/arib_desc_table.cpp.
#pragma once

#include <cstdint>

#include "qv_errors.h"

extern "C" {

// Chain limit of every descriptor record.
#define ARIB_DESCRIPTOR_LIMIT 16384u

// The head that every descriptor record starts with.
struct AribDescriptor {
  std::uint8_t descriptor_tag;
  std::uint8_t descriptor_length;
};

// A descriptor without a parser of its own (stuffing, unknown tags), kept
// raw: its body bytes copied into the record's chain.
struct AribUnknownDescriptor {
  std::uint8_t descriptor_tag;
  std::uint8_t descriptor_length;
  std::uint8_t* data;  // descriptor_length bytes (non-null also for 0)
};

// Number of descriptors in a loop of `length` bytes, held in 8 bits: every
// descriptor whose length byte lies inside the loop counts.
std::uint8_t CountAribDescriptors(std::uint16_t length, const std::uint8_t* descriptors);
// Named hexadecimal dump of up to `numDescriptors` descriptors of a loop; a
// tag of 0 ends it. The walk has no byte limit of its own: the count must
// be the one CountAribDescriptors gave for the same bytes, over a copy that
// holds every counted descriptor whole, as the tables keep their loops.
void PrintAribDescriptors(const std::uint8_t* descriptors, std::uint16_t numDescriptors);
// Each descriptor through its parser and printer where it has them, the
// others as in the named dump; the same count and bytes as above.
void PrintAribParsedDescriptors(const std::uint8_t* descriptors, std::uint16_t numDescriptors);

ErrCode FreeAribDescriptor(void* record);

}  // extern "C"
