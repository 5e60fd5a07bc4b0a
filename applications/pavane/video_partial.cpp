// Partial transport output: the shown program re-emitted on transport port
// 102 with its own PAT, PMT and selection information table.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "halyard/bigendian.h"
#include "halyard/bytereader.h"

#include "partial_transport.h"
#include "video.h"
#include "video_internal.h"
#include "video_neighbours.h"

extern "C" {

// partialEnabled remembers that output was asked for and outlives a stop; partialActive says that
// output is running and is set only as the last step of handleEnablePartial. A call without an
// explicit request acts only when partialEnabled is already set.
std::uint8_t partialEnabled = 0;
std::uint8_t partialActive = 0;
// The three sections are owned here. The builders overwrite pointer and length without freeing
// what was there, so freeSections has to run before a rebuild.
std::uint8_t* pt_patSection = nullptr;
std::uint32_t pt_patSectionLength = 0;
std::uint8_t* pt_pmtSection = nullptr;
std::uint32_t pt_pmtSectionLength = 0;
std::uint8_t* pt_sitSection = nullptr;
std::uint32_t pt_sitSectionLength = 0;

}  // extern "C"

namespace {

constexpr std::uint32_t kSectionBuffer = 1024;
constexpr std::uint8_t kCADescriptor = 9;
constexpr std::uint8_t kMaximumBitrateDescriptor = 14;
constexpr std::uint32_t kDefaultPeakRate = 97026;
constexpr std::uint32_t kOutputPort = 102;
constexpr std::uint32_t kPlaybackUnit = 116;

// PIDs of the program now being sent, copied from the master entry by buildSections. They are kept
// apart from the entry because handleChangePartial must still name the old PIDs when the master
// has already moved on.
std::uint32_t pt_pmtPID = 0, pt_videoPID = 0, pt_audioPID = 0, pt_pcrPID = 0;
// Five-bit version numbers, one per table. Each moves on only after a successful build, so a
// failed build uses up no version.
std::uint8_t patVersion = 0, pmtVersion = 0, sitVersion = 0;

// Writes a section into its fixed buffer; every write is checked against
// the end of the section, so no builder counts bytes itself.
struct SectionWriter {
  // The buffer is borrowed: the builder that made it frees it on failure or hands it to its
  // caller. The write methods below do not test for room themselves, so variable-length parts ask
  // fits() first.
  std::uint8_t* data;
  std::uint32_t pos = 0;
  // A write that would make the section reach the buffer's size fails.
  bool fits(std::uint32_t n) const { return pos + n < kSectionBuffer; }
  void byte(std::uint32_t v) { data[pos++] = static_cast<std::uint8_t>(v); }
  void be16(std::uint32_t v) {
    halyard::PutBE16(data + pos, static_cast<std::uint16_t>(v));
    pos += 2;
  }
  void be32(std::uint32_t v) {
    halyard::PutBE32(data + pos, v);
    pos += 4;
  }
  // Splits a 13-bit PID over two bytes, with the marker bits in the upper three bits of the first.
  // PID 0x1ABC with top 0xE0 gives 0xFA 0xBC.
  void pid(std::uint32_t v, std::uint8_t top) {
    byte(top | ((v >> 8) & 0x1F));
    byte(v & 0xFF);
  }
  // Patches a 12-bit length into bytes already written, for fields whose value is known only after
  // the content. A length of 300 (0x12C) with top 0xF0 gives 0xF1 0x2C.
  void length12(std::uint32_t at, std::uint32_t v, std::uint8_t top) {
    data[at] = static_cast<std::uint8_t>(top | ((v >> 8) & 0x0F));
    data[at + 1] = static_cast<std::uint8_t>(v & 0xFF);
  }
  void bytes(const std::uint8_t* p, std::uint32_t n) {
    std::memcpy(data + pos, p, n);
    pos += n;
  }
  // section_length, then the CRC over everything before it.
  void finish() {
    // The length counts what follows the first three bytes, including the four CRC bytes still to
    // come. A PAT with one program and no network entry stands at pos 12 here, so it stores 13 and
    // ends up 16 bytes long. The length must be in place before the CRC is computed, because the
    // CRC covers it.
    length12(1, pos + 4 - 3, 0xB0);
    be32(CalculateCRC(data, pos));
  }
};

std::uint8_t* newBuffer() { return static_cast<std::uint8_t*>(std::calloc(1, kSectionBuffer)); }

// Common exit for content that does not fit or is malformed: it logs, releases the half-written
// buffer and returns the code, so a builder can leave with one return and its outputs untouched.
ErrCode formatError(std::uint8_t** buffer, const char* text) {
  LogPrint("Warning: %s\n", text);
  OS_Free(buffer);
  return badFormatError;
}

// maximum_bitrate of a descriptor loop's maximum bitrate descriptors,
// added up; false when the loop has none.
bool maximumBitrate(const std::uint8_t* d, std::uint32_t length, std::uint32_t* sum) {
  // The sum is added to and never cleared here, so the caller starts it at zero and can run
  // several loops into one total. A null pointer is read as an empty loop. A malformed descriptor
  // ends the walk, but what was found before it still counts.
  bool found = false;
  halyard::ByteReader loop(d, d != nullptr ? length : 0);
  while (loop.remaining() >= 2) {
    std::uint8_t tag = loop.u8();
    halyard::ByteReader body = loop.sub(loop.u8());
    if (!loop.ok()) break;
    if (tag == kMaximumBitrateDescriptor && body.size() >= 3) {
      *sum += (std::uint32_t{body.u8()} & 0x3F) << 16 | body.be16();
      found = true;
    }
  }
  return found;
}

// Both are needed: handleStopVideo clears TsdParam but leaves Tsd as it was, so the handle alone
// does not prove that a demultiplexer runs.
bool demuxRunning() { return Tsd != 0 && TsdParam != 0; }

bool partialInput() { return (currentInput >= 1 && currentInput <= 4) || currentInput == 9; }

void printResult(const char* format, std::uint32_t r) { std::printf(format, ErrorString(r)); }

// The program and PMT conditions every build needs; prints the reason.
bool masterReady(const char* patText, const char* pmtText) {
  // CurrentProgramIndex counts from 1 and 0 means that no program is chosen. With three programs
  // in the PAT, 3 passes and 4 is refused, which is what lets buildSections subtract one and index
  // the table.
  if (pat == nullptr || CurrentProgramIndex == 0 || CurrentProgramIndex > pat->numPrograms) {
    std::printf("%s", patText);
    return false;
  }
  if (MasterProgram == nullptr || MasterProgram->pmt == nullptr) {
    std::printf("%s", pmtText);
    return false;
  }
  return true;
}

// Builds the three sections for the master program; false after a failure
// (partial transport is stopped then).
bool buildSections() {
  ProgramEntry* m = MasterProgram;
  // BuildPAT takes positions from 0: program 2 of the PAT is entry 1.
  std::uint32_t index = CurrentProgramIndex - 1;
  ErrCode r = BuildPAT(pat, &pt_patSectionLength, &pt_patSection, 1, &index);
  // Codes below generalError are warnings and do not stop the build.
  if (r >= generalError) {
    printResult("Error: BuildPAT returned %s\n", r);
    PartialTransportStop();
    return false;
  }
  // Remembered before the PMT is built, since startOutput works from these copies and not from the
  // master entry.
  pt_pmtPID = m->pmtPID;
  pt_videoPID = m->videoPID;
  pt_audioPID = m->audioPID;
  pt_pcrPID = m->pcrPID;
  r = BuildPMT(m->pmt, &pt_pmtSectionLength, &pt_pmtSection, m->videoPID, m->audioPID, m->pcrPID);
  if (r >= generalError) {
    printResult("Error: BuildPMT returned %s\n", r);
    PartialTransportStop();
    return false;
  }
  MPEG_PMT* pmts[1] = {m->pmt};
  r = BuildSIT(pat, pmts, 1, &pt_sitSectionLength, &pt_sitSection);
  if (r >= generalError) {
    printResult("Error: BuildSIT returned %s\n", r);
    PartialTransportStop();
    return false;
  }
  return true;
}

// PID filter and table replacement of the remembered program; false after
// a failure (partial transport is stopped then).
bool startOutput() {
  struct {
    std::uint32_t pid;
    const char* text;
  } pids[3] = {{pt_videoPID, "video: 0x%04X\n"}, {pt_audioPID, "audio: 0x%04X\n"}, {pt_pcrPID, "pcr: 0x%04X\n"}};
  for (int i = 0; i < 3; ++i) {
    // The clock reference often travels in the video or audio stream. With video 0x100, audio
    // 0x101 and pcr 0x100 the filter already passes it after two rounds, so it is not included
    // twice.
    if (i == 2 && (pt_pcrPID == pt_videoPID || pt_pcrPID == pt_audioPID)) break;
    ErrCode r = PartialTransport_IncludePID(Tsd, pids[i].pid);
    if (r >= generalError) {
      printResult("Error: PartialTransport_IncludePID returned %s\n", r);
      std::printf(pids[i].text, pids[i].pid);
      PartialTransportStop();
      return false;
    }
  }
  // The replacements use the sections and PIDs left by buildSections, so that must have succeeded
  // first. Any failure from here on stops the whole output instead of leaving only some tables
  // replaced.
  ErrCode r = PartialTransport_StartReplacePAT(Tsd, pt_patSection, pt_patSectionLength, 9000);
  if (r >= generalError) {
    printResult("Error: PartialTransport_StartReplacePAT returned %s\n", r);
    PartialTransportStop();
    return false;
  }
  r = PartialTransport_StartReplacePMT(Tsd, pt_pmtPID, pt_pmtSection, pt_pmtSectionLength, 9000);
  if (r >= generalError) {
    printResult("Error: PartialTransport_StartReplacePMT returned %s\n", r);
    PartialTransportStop();
    return false;
  }
  r = PartialTransport_StartReplaceEIT_SIT(Tsd, pt_sitSection, pt_sitSectionLength, 324000);
  if (r >= generalError) {
    printResult("Error: PartialTransport_StartReplaceEIT_SIT returned %s\n", r);
    PartialTransportStop();
    return false;
  }
  return true;
}

void freeSections() {
  OS_Free(&pt_patSection);
  OS_Free(&pt_pmtSection);
  OS_Free(&pt_sitSection);
  pt_patSectionLength = pt_pmtSectionLength = pt_sitSectionLength = 0;
}

}  // namespace

void videoPartialReset() {
  // Clears the state without a call to the recording stream; ending a running output is the work
  // of PartialTransportStop.
  partialEnabled = partialActive = 0;
  freeSections();
}

extern "C" {

ErrCode BuildPAT(const MPEG_PAT* source, std::uint32_t* length, std::uint8_t** section, std::uint32_t count,
                 const std::uint32_t* indices) {
  // On success the caller owns the returned buffer, which freeSections later releases for the
  // copies kept here. On any error neither output is written.
  if (count == 0 || source == nullptr || length == nullptr || section == nullptr || indices == nullptr)
    return noDataError;
  if (count > source->numPrograms) return notFoundError;
  for (std::uint32_t i = 0; i < count; ++i) {
    // All indices are checked before anything is allocated, so the loop that writes entries can
    // use them directly. A repeated index is not refused and gives a repeated entry.
    if (indices[i] >= source->numPrograms) return notFoundError;
  }
  std::uint8_t* buffer = newBuffer();
  if (buffer == nullptr) return outOfCPUMemoryError;
  SectionWriter w{buffer};
  w.byte(0x00);
  w.byte(0xB0);
  w.byte(0x00);
  w.be16(source->transport_stream_id);
  // Version and current/next bit share this byte: version 5 with the bit set gives 0xCB.
  w.byte(0xC0 | (patVersion << 1) | (source->current_next_indicator & 1));
  w.byte(0);
  w.byte(0);
  // Program number 0 marks the entry that carries the network PID instead of a PMT PID.
  if (source->networkPIDPresent) {
    w.byte(0);
    w.byte(0);
    w.pid(source->network_PID, 0xE0);
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    if (!w.fits(4)) return formatError(&buffer, "PAT: program descriptors extend beyond max section length");
    const MPEG_PAT_program& p = source->programs[indices[i]];
    w.be16(p.program_number);
    w.pid(p.program_map_PID, 0xE0);
  }
  // Together with the 8-byte header this allows at most 252 programs without a network entry: 8 +
  // 4 x 252 + 4 is 1020, while one more would reach 1024.
  if (!w.fits(4)) return formatError(&buffer, "PAT: CRC extends beyond max section length");
  w.finish();
  *section = buffer;
  *length = w.pos;
  // A receiver notices a changed table by its version, so each new PAT gets the next one; 31 wraps
  // to 0.
  patVersion = (patVersion + 1) & 0x1F;
  return noError;
}

ErrCode BuildPMT(const MPEG_PMT* pmt, std::uint32_t* length, std::uint8_t** section, std::uint32_t videoPID,
                 std::uint32_t audioPID, std::uint32_t pcrPID) {
  if (pmt == nullptr) {
    std::printf("NULL Program Mapping Table\n");
    return notFoundError;
  }
  if (length == nullptr || section == nullptr) return noDataError;
  std::uint8_t* buffer = newBuffer();
  if (buffer == nullptr) return outOfCPUMemoryError;
  SectionWriter w{buffer};
  w.byte(0x02);
  w.byte(0xB0);
  w.byte(0x00);
  w.be16(pmt->program_number);
  w.byte(0xC0 | (pmtVersion << 1) | (pmt->current_next_indicator & 1));
  w.byte(0);
  w.byte(0);
  w.pid(pcrPID, 0xE0);
  w.byte(0xF0);
  w.byte(0x00);
  // Position 12, just after the two placeholder bytes of the program info length at offset 10. The
  // real value is known only when the filtered descriptors have been copied.
  const std::uint32_t infoStart = w.pos;
  const std::uint8_t* d = pmt->descriptors;
  const std::uint32_t area = d != nullptr ? pmt->descriptor_length : 0;
  for (std::uint32_t i = 0; i + 2 <= area;) {
    // Tag and length byte plus the body. The check against the area comes before the copy, so a
    // length byte that is too large cannot read past the source table. A single leftover byte at
    // the end is ignored by the loop condition.
    std::uint32_t n = 2u + d[i + 1];
    if (i + n > area) return formatError(&buffer, "PMT: program descriptors extend beyond max section length(2)");
    if (d[i] != kCADescriptor) {
      if (!w.fits(n)) return formatError(&buffer, "PMT: program descriptors extend beyond max section length(1)");
      w.bytes(d + i, n);
    }
    i += n;
  }
  // Counts only what was kept: a 6-byte CA descriptor and a 4-byte other one leave a length of 4,
  // stored as 0xF0 0x04.
  w.length12(10, w.pos - infoStart, 0xF0);
  int streams = pmt->numStreams < MPEG_PMT_MAX_STREAMS ? pmt->numStreams : MPEG_PMT_MAX_STREAMS;
  for (int s = 0; s < streams; ++s) {
    const MPEG_PMT_stream& st = pmt->streams[s];
    // Only the streams that the PID filter lets through are listed, so the table promises nothing
    // that is absent from the output. A separate PCR stream is kept as well.
    if (st.elementary_PID != videoPID && st.elementary_PID != audioPID && st.elementary_PID != pcrPID) continue;
    std::uint32_t es = st.descriptors != nullptr ? st.descriptor_length : 0;
    if (!w.fits(5 + es)) return formatError(&buffer, "PMT: ES_info descriptors extend beyond max section length");
    w.byte(st.stream_type);
    w.pid(st.elementary_PID, 0xE0);
    w.byte(0xF0 | ((es >> 8) & 0x0F));
    w.byte(es & 0xFF);
    if (es != 0) w.bytes(st.descriptors, es);
  }
  if (!w.fits(4)) return formatError(&buffer, "PMT: CRC extends beyond max section length");
  w.finish();
  *section = buffer;
  *length = w.pos;
  pmtVersion = (pmtVersion + 1) & 0x1F;
  return noError;
}

ErrCode BuildSIT(const MPEG_PAT* source, MPEG_PMT* const* pmts, std::uint32_t count, std::uint32_t* length,
                 std::uint8_t** section) {
  bool missing = source == nullptr || pmts == nullptr || count == 0 || length == nullptr || section == nullptr;
  // The test of missing comes first, so pmts is not read once a parameter was found to be null.
  for (std::uint32_t i = 0; !missing && i < count; ++i) missing = pmts[i] == nullptr;
  if (missing) {
    std::printf("Missing Needed SIT Table build parameter\n");
    return notFoundError;
  }
  std::uint32_t peak = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const MPEG_PMT* p = pmts[i];
    std::uint32_t rate = 0;
    bool found = maximumBitrate(p->descriptors, p->descriptor_length, &rate);
    // A rate given for the whole program wins; the streams are added up only when the program loop
    // has none, otherwise the same data would be counted twice.
    if (!found) {
      int streams = p->numStreams < MPEG_PMT_MAX_STREAMS ? p->numStreams : MPEG_PMT_MAX_STREAMS;
      for (int s = 0; s < streams; ++s) {
        found |= maximumBitrate(p->streams[s].descriptors, p->streams[s].descriptor_length, &rate);
      }
    }
    if (!found) {
      std::printf("No Maximum Rate found for Program %d\n", static_cast<int>(i));
      // One program without any rate makes the total unknown, so the default replaces the sum and
      // the loop ends. Rates of 60000 and none give 97026, not 157026.
      peak = kDefaultPeakRate;
      break;
    }
    peak += rate;
  }
  // The field holds 22 bits; a larger sum loses its upper bits.
  peak &= 0x3FFFFF;
  std::uint8_t* buffer = newBuffer();
  if (buffer == nullptr) return outOfCPUMemoryError;
  SectionWriter w{buffer};
  // The SIT always has the same size, 33 bytes, so its lengths are constants: 0x1E is 33 less the
  // first three bytes, and 0x13 is the 19 bytes between that field and the CRC. Adding or removing
  // a byte below means changing both.
  const std::uint8_t head[] = {0x7F, 0xB0, 0x1E, 0xFF, 0xFF, static_cast<std::uint8_t>(0xC1 | (sitVersion << 1)),
                               0x00, 0x00, 0xF0, 0x13, 0x63, 0x08};
  w.bytes(head, sizeof head);
  // The default of 97026 is 0x17B02 and is written as 0xC1 0x7B 0x02.
  w.byte(0xC0 | (peak >> 16));
  w.be16(peak & 0xFFFF);
  for (int i = 0; i < 5; ++i) w.byte(0xFF);
  const std::uint32_t network = source->networkPIDPresent ? source->network_PID : 0;
  const std::uint8_t tail[] = {0xC2, 0x07, 'J', 'P', 'N', 'B', 'S'};
  w.bytes(tail, sizeof tail);
  w.be16(network);
  // The length is already in the head, so only the CRC is appended.
  w.be32(CalculateCRC(buffer, w.pos));
  *section = buffer;
  *length = w.pos;
  sitVersion = (sitVersion + 1) & 0x1F;
  return noError;
}

void PartialTransportStop(void) {
  // The stream is stopped before the sections are freed. partialActive and the remembered PIDs are
  // left alone; handleDisablePartial clears the flag itself.
  RecordStreamLive_Stop(Tsd, 0);
  freeSections();
  RecordStreamLive_Deactivate(Tsd);
}

void handleEnablePartial(std::uint8_t explicitRequest) {
  // The wish is recorded before any step that can fail, so a later call without an explicit
  // request tries again.
  if (explicitRequest) partialEnabled = 1;
  else if (!partialEnabled) return;
  if (partialActive) return;
  // The port is set up before the input is checked, so it is configured and connected even on an
  // input that partial output does not serve.
  std::uint32_t r = ConfigureTransportPort(kOutputPort, 0, 1, 200, 999, 2, 0, 0, 999, 0);
  if (r >= generalError) {
    videoMessage(1, "ConfigureTransportPort failed (%s)", ErrorString(r));
    return;
  }
  r = ConnectTransportUnits(kPlaybackUnit, kOutputPort);
  if (r >= generalError) {
    videoMessage(1, "ConfigureTransportUnits failed (%s)", ErrorString(r));
    return;
  }
  if (!partialInput()) return;
  if (!demuxRunning()) {
    std::printf("No transport active\n");
    return;
  }
  if (!masterReady("Current Program - PAT mismatch\n", "Current Program - missing PMT\n")) return;
  r = RecordStreamLive_Init(Tsd, 2, 1, 0, 0);
  if (r >= generalError) {
    printResult("Error: RecordStreamLive_Init returned %s\n", r);
    return;
  }
  // By this point the stream is initialised, so a failure in either helper runs
  // PartialTransportStop, and this function only has to return.
  if (!buildSections()) return;
  RecordStreamLive_Start(Tsd, 1);
  if (!startOutput()) return;
  std::printf("Partial Transport Activated\n");
  videoMessage(0, "Partial Transport Activated");
  partialActive = 1;
}

void handleChangePartial(void) {
  if (!demuxRunning() || !partialActive || !partialInput()) return;
  if (!masterReady("Change Partial Transport - PAT mismatch\n", "Change Partial Transport - missing PMT\n")) return;
  // Must come before buildSections, which overwrites the pointers.
  freeSections();
  // buildSections replaces these values, yet the old filter entries and the old PMT replacement
  // can only be removed by their old PIDs.
  const std::uint32_t oldPmt = pt_pmtPID, oldVideo = pt_videoPID, oldAudio = pt_audioPID, oldPcr = pt_pcrPID;
  if (!buildSections()) return;
  if (oldVideo != 0) PartialTransport_ExcludePID(Tsd, oldVideo);
  if (oldAudio != 0) PartialTransport_ExcludePID(Tsd, oldAudio);
  // Mirrors startOutput: a PCR PID shared with video or audio was included once and is excluded
  // once.
  if (oldPcr != 0 && oldPcr != oldVideo && oldPcr != oldAudio) PartialTransport_ExcludePID(Tsd, oldPcr);
  PartialTransport_StopReplacePAT(Tsd);
  PartialTransport_StopReplacePMT(Tsd, oldPmt);
  PartialTransport_StopReplaceEIT_SIT(Tsd);
  // The discontinuity table goes in after the old tables stop and before the new ones start, to
  // mark the switch. Failing to insert it is only a warning and the change goes on.
  ErrCode r = PartialTransport_InsertDIT(Tsd, 0);
  if (r >= generalError) printResult("Warning: InsertDIT returned %s\n", r);
  if (!startOutput()) return;
  std::printf("Partial Transport Changed\n");
  videoMessage(0, "Partial Transport Changed");
}

void handleDisablePartial(std::uint8_t explicitRequest) {
  if (partialActive) {
    PartialTransportStop();
    std::uint32_t r = ConnectTransportUnits(0, kOutputPort);
    if (r >= generalError) {
      videoMessage(1, "ConfigureTransportUnits failed (%s)", ErrorString(r));
      return;
    }
    std::printf("Partial Transport Deactivated\n");
    videoMessage(0, "Partial Transport Deactivated");
    partialActive = 0;
  }
  // Without an explicit request the wish stays set, so handleEnablePartial(0) can bring the output
  // back later.
  if (explicitRequest) partialEnabled = 0;
}

void dumpHex(const std::uint8_t* buffer, std::uint32_t length) {
  std::printf("\nDump Length: 0x%X\n\n", length);
  for (std::uint32_t i = 0; i < length; ++i) {
    std::printf("0x%02X ", buffer[i]);
    // Sixteen bytes to a line: 20 bytes print as a line of 16 and a line of 4.
    if ((i + 1) % 16 == 0) std::printf("\n");
  }
  std::printf("\n");
}

void DumpRavelinPartialTransport(void) {
  // Received table and built section are printed together for comparison, and either may be
  // absent. The length reads 0 when no section is held, because freeSections clears it.
  if (pat != nullptr || pt_patSection != nullptr) {
    std::printf("\nPAT Section: length 0x%x\n", pt_patSectionLength);
    if (pat != nullptr) PrintPAT(pat);
    if (pt_patSection != nullptr) dumpHex(pt_patSection, pt_patSectionLength);
  }
  const MPEG_PMT* pmt = MasterProgram != nullptr ? MasterProgram->pmt : nullptr;
  if (pmt != nullptr || pt_pmtSection != nullptr) {
    std::printf("\nPMT Section: length 0x%x\n", pt_pmtSectionLength);
    if (pmt != nullptr) PrintPMT(pmt);
    if (pt_pmtSection != nullptr) dumpHex(pt_pmtSection, pt_pmtSectionLength);
  }
  if (pt_sitSection != nullptr) {
    std::printf("\nSIT Section: length 0x%x\n", pt_sitSectionLength);
    dumpHex(pt_sitSection, pt_sitSectionLength);
  }
}

}  // extern "C"
