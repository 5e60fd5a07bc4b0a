// Terrestrial and cable virtual channel tables: one section into an
// AtscVctSection, and all sections of a table into one
// AtscVirtualChannelTable that owns copies of everything it holds.
#include <cstring>

#include "atsc_psip.h"
#include "atsc_psip_parse.h"
#include "mpeg_si.h"

namespace {

using atsc::Parse;

// Parses virtual channel sections and joins a table's sections into one record. The terrestrial
// and cable forms share their templates, and the Channel type picks the differing bits through the
// ReadChannelMiddle overloads. AssembleVct sizes the whole table first, then parses each section
// into a temporary record, copies its channels and descriptors into the table's own chain and
// frees the temporary. Channel arrays are held without their type, so whoever reads them has to
// know which kind of table was parsed.
const atsc::Frame kTvct{"TVCT", 0xC8, 1022, "ParseTvctSection():bad parameter", "ParseTvctSection():invalid table_id",
                        false};
const atsc::Frame kCvct{"CVCT", 0xC9, 1022, "ParseCvctSection():bad parameter", "ParseCvctSection():invalid table_id",
                        false};

// The fields both channel kinds share, up to `hidden`.
template <typename Channel>
void ReadChannelHead(Parse& p, Channel& c) {
  // The loop runs over the size of the record's array, so that size must match the number of
  // 16-bit units in the stream.
  for (auto& unit : c.short_name) unit = static_cast<std::uint16_t>(p.Bits(16));
  p.Skip(4);
  c.major_channel_number = static_cast<std::uint16_t>(p.Bits(10));
  c.minor_channel_number = static_cast<std::uint16_t>(p.Bits(10));
  c.modulation_mode = p.Bits(8);
  c.carrier_frequency = p.Bits(32);
  c.channel_TSID = static_cast<std::uint16_t>(p.Bits(16));
  c.program_number = static_cast<std::uint16_t>(p.Bits(16));
  c.ETM_location = p.Bits(2);
  c.access_controlled = static_cast<std::uint8_t>(p.Bits(1));
  c.hidden = static_cast<std::uint8_t>(p.Bits(1));
}

// Both overloads must consume exactly 3 bits. ReadChannelHead ends 4 bits into a byte, and
// ReadVctBody goes on with a skip of 3 and a 6-bit service_type: 4 + 3 + 3 + 6 makes two whole
// bytes.
void ReadChannelMiddle(Parse& p, AtscVirtualChannel& c) {
  p.Skip(2);
  c.hide_guide = static_cast<std::uint8_t>(p.Bits(1));
}

void ReadChannelMiddle(Parse& p, AtscCableVirtualChannel& c) {
  c.path_select = p.Bits(1);
  c.out_of_band = static_cast<std::uint8_t>(p.Bits(1));
  c.hide_guide = static_cast<std::uint8_t>(p.Bits(1));
}

template <typename Channel>
ErrCode ReadVctBody(Parse& p, const char* prefix, AtscVctSection* s) {
  atsc::Header h{};
  // No warnings are asked for, since a channel table may span several sections. The numbering and
  // the current flag are stored in the record instead.
  ErrCode r = atsc::ReadHeader(p, prefix, 0, &h);
  s->transport_stream_id = h.extension;
  s->version_number = h.version;
  s->current_next_indicator = h.currentNext;
  s->section_number = h.sectionNumber;
  s->last_section_number = h.lastSectionNumber;
  if (r != noError) return r;
  s->num_channels_in_section = static_cast<std::uint8_t>(p.Bits(8));
  auto* channels = p.Array<Channel>(s->num_channels_in_section);
  if (channels == nullptr) return outOfCPUMemoryError;
  s->channels = channels;
  for (unsigned i = 0; i < s->num_channels_in_section; ++i) {
    Channel& c = channels[i];
    ReadChannelHead(p, c);
    ReadChannelMiddle(p, c);
    p.Skip(3);
    c.service_type = p.Bits(6);
    c.source_id = static_cast<std::uint16_t>(p.Bits(16));
    p.Skip(6);
    c.descriptors_length = static_cast<std::uint16_t>(p.Bits(10));
    if ((c.descriptors = p.Copy(c.descriptors_length)) == nullptr) return outOfCPUMemoryError;
  }
  p.Skip(6);
  s->additional_descriptors_length = static_cast<std::uint16_t>(p.Bits(10));
  s->additional_descriptors = p.Copy(s->additional_descriptors_length);
  return s->additional_descriptors == nullptr ? outOfCPUMemoryError : noError;
}

template <typename Channel>
ErrCode ParseVctSection(const char* name, const atsc::Frame& f, const std::uint8_t* section, AtscVctSection** out) {
  return atsc::ParseSection(name, f, section, out,
                            [&](Parse& p, AtscVctSection* s) { return ReadVctBody<Channel>(p, f.prefix, s); });
}

template <typename Channel>
ErrCode AssembleVct(const std::uintptr_t* sections, AtscVirtualChannelTable** out,
                    ErrCode (*parseSection)(const std::uint8_t*, AtscVctSection**)) {
  if (sections == nullptr || out == nullptr) AssertPrint("Linux/si/ATSC_PSIP", __LINE__, "NULL Param Err.\n");
  *out = nullptr;
  unsigned count = 0;
  std::uint32_t total = 0;
  ErrCode r = atsc::TableSections(sections, &count, &total);
  if (r != noError) return r;
  Parse p;
  // Errors before this point return directly. Once the chain is open, every failing exit goes
  // through p.Fail, and the caller's pointer keeps the null set above.
  if ((r = p.OpenChain()) != noError) return r;
  auto* table = p.Record<AtscVirtualChannelTable>();
  auto* channels = p.Array<Channel>(total);
  if (channels == nullptr) return p.Fail(outOfCPUMemoryError);
  table->num_channels = static_cast<std::uint8_t>(total);
  table->channels = channels;
  // Counts across sections: with 3 channels in the first and 2 in the second, the second fills
  // slots 3 and 4.
  std::uint32_t next = 0;
  for (unsigned i = 0; i < count; ++i) {
    AtscVctSection* s = nullptr;
    if ((r = parseSection(reinterpret_cast<const std::uint8_t*>(sections[i]), &s)) != noError) return p.Fail(r);
    // The table-wide fields come from the first section alone. Additional descriptors of later
    // sections are neither merged nor compared.
    if (i == 0) {
      table->transport_stream_id = s->transport_stream_id;
      table->version_number = s->version_number;
      table->additional_descriptors_length = s->additional_descriptors_length;
      table->additional_descriptors = static_cast<std::uint8_t*>(p.Alloc(s->additional_descriptors_length));
      // A failed Alloc only skips the copy here. The p.ok() test at the end of the pass reports
      // it, after the section record has been freed.
      if (table->additional_descriptors != nullptr)
        std::memcpy(table->additional_descriptors, s->additional_descriptors, s->additional_descriptors_length);
    }
    auto* from = static_cast<const Channel*>(s->channels);
    for (unsigned c = 0; c < s->num_channels_in_section && p.ok() && next < total; ++c) {
      Channel& to = channels[next++];
      // The assignment also copies a descriptors pointer that belongs to the section record. It
      // must be replaced by a copy in the table's chain before that record is freed, or it would
      // dangle.
      to = from[c];
      to.descriptors = static_cast<std::uint8_t*>(p.Alloc(from[c].descriptors_length));
      if (to.descriptors != nullptr) std::memcpy(to.descriptors, from[c].descriptors, from[c].descriptors_length);
    }
    // Nothing in the table points into s any more, so it can go now, and only one section record
    // is held at a time.
    FreeMpegSection(s);
    if (!p.ok()) return p.Fail(outOfCPUMemoryError);
  }
  return p.Finish(out);
}

}  // namespace

extern "C" {

ErrCode ParseTvctSection(const std::uint8_t* section, AtscVctSection** record) {
  return ParseVctSection<AtscVirtualChannel>("ParseTvctSection", kTvct, section, record);
}

ErrCode ParseCvctSection(const std::uint8_t* section, AtscVctSection** record) {
  return ParseVctSection<AtscCableVirtualChannel>("ParseCvctSection", kCvct, section, record);
}

// The channel type and the section parser have to be of the same kind. The untyped channels
// pointer means the compiler would not notice a terrestrial type paired with the cable parser, and
// the copy loop would then step through the array with the wrong element layout.
ErrCode ParseTvct(const std::uintptr_t* sections, AtscVirtualChannelTable** table) {
  return atsc::Traced("ParseTvct", sections, table,
                      [&] { return AssembleVct<AtscVirtualChannel>(sections, table, ParseTvctSection); });
}

ErrCode ParseCvct(const std::uintptr_t* sections, AtscVirtualChannelTable** table) {
  return atsc::Traced("ParseCvct", sections, table,
                      [&] { return AssembleVct<AtscCableVirtualChannel>(sections, table, ParseCvctSection); });
}

}  // extern "C"
