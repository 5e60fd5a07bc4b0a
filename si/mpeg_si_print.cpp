// The printers of the MPEG-2 tables and descriptors (standard output).
#include <cstdio>

#include "mpeg_si.h"

namespace {

// Types 0 to 15 index the table directly, so the order of its strings is the lookup itself; 0x80
// and 0x81 are handled apart. A null result means that no name is known and the caller has to word
// the line. Each string carries its own newline, so a caller must not add another.
const char* StreamTypeName(std::uint8_t t) {
  static const char* const kNames[] = {
      "reserved (0)\n", "MPEG 1 video\n", "MPEG 2 video or MPEG 1 constrained parameter video\n",
      "MPEG 1 audio\n", "MPEG 2 audio\n", "MPEG 2 private section\n",
      "MPEG 2 PES packets containing private data\n", "ISO/IEC 13522 MHEG\n", "Annex A-DSM CC\n",
      "ITU-T Rec. H.222.1\n", "ISO/IEC 13818-6 (DSM CC) type A\n", "ISO/IEC 13818-6 (DSM CC) type B\n",
      "ISO/IEC 13818-6 (DSM CC) type C\n", "ISO/IEC 13818-6 (DSM CC) type D\n", "MPEG 2 auxiliary\n",
      "AAC audio\n"};
  if (t < sizeof kNames / sizeof kNames[0]) return kNames[t];
  if (t == 0x80) return "DigiCypher II Video\n";
  if (t == 0x81) return "AC-3 Audio\n";
  return nullptr;
}

struct TagName {
  std::uint8_t tag;
  const char* name;
};
// PrintTagName matches rows by their tag value, so gaps and row order do not matter as long as no
// tag is entered twice. A row here takes precedence over the numeric ranges used for unlisted
// tags: 0x80 prints its ATSC name and not "user private".
const TagName kTagNames[] = {
    {0, "MPEG-reserved(0)"}, {1, "MPEG-reserved(1)"}, {2, "MPEG-video_stream_descriptor"},
    {3, "MPEG-audio_stream_descriptor"}, {4, "MPEG-hierarchy_descriptor"}, {5, "MPEG-registration_descriptor"},
    {6, "MPEG-data_stream_alignment_descriptor"}, {7, "MPEG-target_background_grid_descriptor"},
    {8, "MPEG-video_window_descriptor"}, {9, "MPEG-CA_descriptor"}, {10, "MPEG-ISO_639_language_descriptor"},
    {11, "MPEG-system_clock_descriptor"}, {12, "MPEG-multiplex_buffer_utilization_descriptor"},
    {13, "MPEG-copyright_descriptor"}, {14, "MPEG-maximum_bitrate_descriptor"},
    {15, "MPEG-private_data_indicator_descriptor"}, {16, "MPEG-smoothing_buffer_descriptor"},
    {17, "MPEG-STD_descriptor"}, {18, "MPEG-IBP descriptor"},
    {0x40, "DVB/ARIB-Network Name Descriptor"}, {0x41, "DVB/ARIB-Service List descriptor"},
    {0x42, "DVB/ARIB-Stuffing descriptor"}, {0x43, "DVB/ARIB-Satellite Delivery System descriptor"},
    {0x44, "DVB/ARIB-Cable Delivery System descriptor"}, {0x47, "DVB/ARIB-Buquet Name descriptor"},
    {0x48, "DVB/ARIB-Service descriptor"}, {0x49, "DVB/ARIB-Country Availability descriptor"},
    {0x4A, "DVB/ARIB-Linkage descriptor"}, {0x4B, "DVB/ARIB-NVOD Reference descriptor"},
    {0x4C, "DVB/ARIB-Time Shifted Service descriptor"}, {0x4D, "DVB/ARIB-Short Event descriptor"},
    {0x4E, "DVB/ARIB-Extended Event descriptor"}, {0x4F, "DVB/ARIB-Time Shifted Event descriptor"},
    {0x50, "DVB/ARIB-Component descriptor"}, {0x51, "DVB/ARIB-Mosaic descriptor"},
    {0x52, "DVB/ARIB-Stream identifier descriptor"}, {0x53, "DVB/ARIB-CA Identifier descriptor"},
    {0x54, "DVB/ARIB-Content descriptor"}, {0x55, "DVB/ARIB-Parental Rating descriptor"},
    {0x58, "DVB/ARIB-Local Time Offset descriptor"}, {0x63, "DVB/ARIB-Partial Transport Stream descriptor"},
    {0x80, "ATSC-Stuffing Descriptor"}, {0x81, "ATSC-AC-3_Audio_stream_descriptor"},
    {0x85, "ATSC-Program Identifier descriptor"}, {0x86, "ATSC-Caption Service descriptor"},
    {0x87, "ATSC-Content Advisory descriptor"}, {0xA0, "ATSC-Extended Channel Name descriptor"},
    {0xA1, "ATSC-Service Location descriptor"}, {0xA2, "ATSC-Time-Shifted Service descriptor"},
    {0xA3, "ATSC-Component Name descriptor"},
    {0xC0, "ARIB-Heirarchical Transmission descriptor"}, {0xC1, "ARIB-Digital Copy Control descriptor"},
    {0xC2, "ARIB-Netowkr Identification descriptor"}, {0xC3, "ARIB-Partial TS Time descriptor"},
    {0xC4, "ARIB-Audio Component descriptor"}, {0xC5, "ARIB-Hyperlink descriptor"},
    {0xC6, "ARIB-Target Area descriptor"}, {0xC7, "ARIB-Data Control descriptor"},
    {0xC8, "ARIB-Video Decode Control descriptor"}, {0xC9, "ARIB-Download Control descriptor"},
    {0xCA, "ARIB-CA_EMM_TS descriptor"}, {0xCB, "ARIB-CA Contrat information descriptor"},
    {0xCC, "ARIB-CA Service descriptor"}, {0xD0, "ARIB-Basic Local_Even descriptor"},
    {0xD1, "ARIB-Reference descriptor"}, {0xD2, "ARIB-Node Relation descriptor"},
    {0xD3, "ARIB-Shore Node descriptor"}, {0xD4, "ARIB-STC Reference descriptor"},
    {0xFC, "ARIB-Emergency Information descriptor"}, {0xFD, "ARIB-Data Component descriptor"},
    {0xFE, "ARIB-System Management descriptor"},
};

// Searches kTagNames from the top and returns at the first match, so the code after the loop runs
// only for unlisted tags. Both outcomes end the line, which puts the hex bytes from
// PrintDescriptors on a line of their own.
void PrintTagName(const char* indent, std::uint8_t tag) {
  for (const TagName& t : kTagNames) {
    if (t.tag == tag) {
      std::printf("%s  %s\n", indent, t.name);
      return;
    }
  }
  std::printf("%s  ", indent);
  // Unlisted tags are split at 0x40 and shown in decimal: 0x13 prints as reserved (19), 0x45 as
  // user private (69).
  if (tag < 0x40) {
    std::printf("ITU-T Rec. H.222.0 | ISO/IEC 13818-1 Reserved (%d)\n", tag);
  } else {
    std::printf("user private (%d)\n", tag);
  }
}

const char* FrameRates(std::uint32_t code) {
  static const char* const kRates[] = {"reserved", "23.976", "24, 23.976", "25", "29.97, 23.976",
                                       "30, 23.976, 24, 29.97", "50, 25", "59.94, 23.976, 29.97",
                                       "60, 23.976, 24, 29.97, 30, 59.94"};
  // The table covers codes 0 to 8, and the test keeps larger codes from indexing past it. Code 4
  // gives "29.97, 23.976"; code 9 gives "reserved".
  return code < 9 ? kRates[code] : "reserved";
}

// Shared by PrintPAT and PrintPMT so that both tables show these fields alike. Any non-zero
// indicator is worded as "current", while the number printed is the stored one.
void PrintVersion(std::uint8_t version, BOOLEAN current) {
  std::printf("  version_number = %d = 0x%02X\n", version, version);
  std::printf("  current_next_indicator = %d = %s\n", current, current ? "current" : "next");
}

}  // namespace

extern "C" {

// Accepts null and prints a single line for it. Otherwise programs must point to at least
// numPrograms entries; with zero programs the pointer is not touched.
void PrintPAT(const MPEG_PAT* pat) {
  if (pat == nullptr) {
    std::printf("NULL Program Association Table\n");
    return;
  }
  std::printf("Program Association Table (PAT) PID 0\n");
  std::printf("  transport_stream_id = %d = 0x%04X\n", pat->transport_stream_id, pat->transport_stream_id);
  PrintVersion(pat->version_number, pat->current_next_indicator);
  // Section numbers are shown only when the record does not cover the whole table, which tells the
  // reader that the program list below may be incomplete.
  if (!pat->isWholePAT)
    std::printf("Partial PAT section_number = %d; last_section_number=%d\n", pat->section_number,
                pat->last_section_number);
  if (pat->networkPIDPresent) {
    std::printf("  network_PID = %d = 0x%04X\n", pat->network_PID, pat->network_PID);
  } else {
    std::printf("  network_PID not specified\n");
  }
  std::printf("  %d program%s\n", pat->numPrograms, pat->numPrograms == 1 ? "" : "s");
  for (int i = 0; i < pat->numPrograms; ++i)
    std::printf("    program #%d: program_map_PID = %d = 0x%04X\n", pat->programs[i].program_number,
                pat->programs[i].program_map_PID, pat->programs[i].program_map_PID);
}

// Accepts null. Program-level descriptors are printed before the streams, and each stream's own
// descriptors follow its PID with a deeper indent, so the two levels can be told apart.
void PrintPMT(const MPEG_PMT* pmt) {
  if (pmt == nullptr) {
    std::printf("NULL Program Mapping Table\n");
    return;
  }
  std::printf("Program Mapping Table (PMT) PID %d = 0x%04X\n", pmt->PID, pmt->PID);
  std::printf("  program_number = %d = 0x%04X\n", pmt->program_number, pmt->program_number);
  PrintVersion(pmt->version_number, pmt->current_next_indicator);
  std::printf("  PCR_PID = %d = 0x%04X\n", pmt->PCR_PID, pmt->PCR_PID);
  PrintDescriptors("  ", pmt->descriptors, pmt->descriptor_length);
  std::printf("  %d stream%s\n", pmt->numStreams, pmt->numStreams == 1 ? "" : "s");
  for (int i = 0; i < pmt->numStreams; ++i) {
    const MPEG_PMT_stream& s = MpegPmtStreams(pmt)[i];
    std::printf("    stream_type = 0x%08X = ", s.stream_type);
    // With no name from StreamTypeName the type is worded by range: 0x1B prints as "MPEG 2
    // reserved (0x1B)", 0x82 as "User Private (0x82)". These two branches supply the newline that
    // the named strings already contain.
    if (const char* name = StreamTypeName(s.stream_type)) {
      std::printf("%s", name);
    } else if (s.stream_type < 0x80) {
      std::printf("MPEG 2 reserved (0x%02X)\n", s.stream_type);
    } else {
      std::printf("User Private (0x%02X)\n", s.stream_type);
    }
    std::printf("      elementary_PID = %d = 0x%04X\n", s.elementary_PID, s.elementary_PID);
    PrintDescriptors("      ", s.descriptors, s.descriptor_length);
  }
}

// Works in two passes. The first checks every length and counts the descriptors; the second prints
// them and relies on that check. A malformed list therefore yields one warning and none of its
// descriptors, not even the good ones at its start.
void PrintDescriptors(const char* indent, const std::uint8_t* d, std::uint32_t length) {
  if (length == 0 || d == nullptr) {
    std::printf("%sNo descriptors\n", indent);
    return;
  }
  int count = 0;
  for (std::uint32_t pos = 0; pos < length; ++count) {
    const char* bad = nullptr;
    // At least two bytes must remain before the length byte d[pos + 1] may be read, so this test
    // has to come first. The subtraction cannot wrap because the loop condition keeps pos below
    // length.
    if (length - pos < 2) bad = "Junk at end of descriptor list";
    else if (pos + 2 + d[pos + 1] > length) bad = "Descriptor extends beyond descriptor list";
    if (bad != nullptr) {
      std::printf("Format Warning: %s %s\n", indent, bad);
      return;
    }
    // The length byte does not count the tag and itself, hence the 2. For 0A 04 65 6E 67 00 with
    // length 6, pos goes from 0 to 6 and the list is accepted with a count of 1.
    pos += 2 + d[pos + 1];
  }
  std::printf("%s%d descriptor%s:\n", indent, count, count == 1 ? "" : "s");
  // No bounds tests are needed here, since the first pass showed that the steps land exactly on
  // length. Changing how one loop advances means changing the other too.
  for (std::uint32_t pos = 0; pos < length; pos += 2 + d[pos + 1]) {
    PrintTagName(indent, d[pos]);
    // Dumps the whole descriptor, tag and length bytes included, so a descriptor with length byte
    // 4 shows six bytes.
    for (std::uint32_t k = 0; k < 2u + d[pos + 1]; ++k) std::printf(" %02X", d[pos + k]);
    std::printf("\n");
  }
}

// The descriptor must not be null. Callers holding a stream entry have to test its
// videoStreamDescriptor pointer first.
void PrintVideoStreamDescriptor(const char* indent, const VideoStreamDescriptor* v) {
  std::printf("%sVideo Stream Descriptor\n", indent);
  std::printf("%s  multiple_frame_rate_flag=%d\n", indent, v->multiple_frame_rate_flag);
  std::printf("%s  frame_rate_code=%d (%s)\n", indent, v->frame_rate_code, FrameRates(v->frame_rate_code));
  std::printf("%s  MPEG_1_only_flag=%d\n", indent, v->MPEG_1_only_flag);
  std::printf("%s  constrained_parameter_flag=%d\n", indent, v->constrained_parameter_flag);
  std::printf("%s  still_picture_flag=%d\n", indent, v->still_picture_flag);
  // The profile, chroma format and extension flag are printed only when the descriptor is not
  // limited to MPEG-1, so their lines are absent here rather than shown as zero.
  if (v->MPEG_1_only_flag) return;
  std::uint8_t pl = v->profile_and_level_indication;
  std::printf("%s  profile_and_level_indication=%d=0x%02X=", indent, pl, pl);
  static const char* const kProfiles[] = {nullptr, "High", "Spacially Scalable", "SNR Scalable", "Main", "Simple"};
  static const char* const kLevels[] = {nullptr, nullptr, nullptr, nullptr, "High", nullptr, "High 1440",
                                        nullptr, "Main", nullptr, "Low"};
  // Bits 4 to 6 select the profile and bits 0 to 3 the level. For 0x48 this gives profile 4 and
  // level 8, printed as "Main profile @ Main level".
  int profile = (pl >> 4) & 0x07, level = pl & 0x0F;
  // The range tests must precede the kLevels lookup, because level can reach 15 while the table
  // ends at 10. Null entries mark levels without a name, so 0x45 fails on level 5 and falls to the
  // default text below.
  if ((pl & 0x80) == 0 && profile >= 1 && profile <= 5 && level <= 10 && kLevels[level] != nullptr) {
    std::printf("%s profile @ %s level\n", kProfiles[profile], kLevels[level]);
  } else {
    // With the top bit set the byte is not split into profile and level but matched as a whole:
    // 0x85 is 4:2:2 at Main level, although its low four bits are not in kLevels.
    switch (pl) {
      case 0x8E: std::printf("Multi-view profile @ Low level\n"); break;
      case 0x8D: std::printf("Multi-view profile @ Main level\n"); break;
      case 0x8B: std::printf("Multi-view profile @ High 1440 level\n"); break;
      case 0x8A: std::printf("Multi-view profile @ High level\n"); break;
      case 0x85: std::printf("4:2:2 profile @ Main level\n"); break;
      case 0x82: std::printf("4:2:2 profile @ High level\n"); break;
      default: std::printf("Reserved (escape) profile and level\n"); break;
    }
  }
  static const char* const kChroma[] = {"reserved", "4:2:0", "4:2:2", "4:4:4"};
  // The mask keeps the index within the four names, while the number printed before it is the
  // unmasked field.
  std::printf("%s  chroma_format = %d =%s\n", indent, v->chroma_format, kChroma[v->chroma_format & 3]);
  std::printf("%s  frame_rate_extension_flag=%d\n", indent, v->frame_rate_extension_flag);
}

// Prints the fields whatever the valid member holds, so the caller decides whether they mean
// anything. The pointer must not be null.
void PrintVideoDecodeControlDescriptor(const char* indent, const VideoDecodeControlDescriptor* v) {
  static const char* const kFormats[] = {"1080P (Not used)", "1080I", "720P", "480P", "480I", "240P", "120P"};
  std::printf("%sVideo Decode Control Descriptor\n", indent);
  std::printf("%s  still_picture_flag=%d\n", indent, v->still_picture_flag);
  std::printf("%s  sequence_end_code_flag=%d\n", indent, v->sequence_end_code_flag);
  // Formats 0 to 6 have names; the test sends 7 and above to "reserved" instead of past the end of
  // kFormats.
  std::printf("%s  video_decode_format=%d (%s)\n", indent, v->video_decode_format,
              v->video_decode_format < 7 ? kFormats[v->video_decode_format] : "reserved");
}

}  // extern "C"
