// One-shot PAT/PMT reads, freeing parsed records, the descriptor lookup,
// the choice of a program's PIDs, the SMPTE 302M test and the PMT
// serialiser.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "getter_semaphore.h"
#include "sync_getter.h"
#include "halyard/bigendian.h"
#include "memchain.h"
#include "mpeg_si.h"
#include "trace.h"

namespace {

// The pointer to the owning memory chain is stored immediately before the record, so it is found
// by stepping back one pointer size. Only records laid out that way may be passed; any other
// address would make unrelated bytes be taken for a chain. Null is ignored.
void DestroyRecord(void* record) {
  if (record == nullptr) return;
  auto* p = static_cast<std::uint8_t*>(record);
  memChainDestroy(*reinterpret_cast<memChain**>(p - sizeof(memChain*)));
}

// Monitors, waits for one delivery, parses it with `parse`.
template <typename Record, typename Start, typename Parse>
ErrCode OneShot(const char* name, std::uint32_t timeout, Record** out, Start start, Parse parse) {
  // The member pointer tells the shared getter which field of MpegSiSync carries the status.
  // Record is deduced from out, so the parse function has to produce the same record type.
  return si::RunGetter<MpegSiSync, &MpegSiSync::status>(name, out, timeout, start, parse);
}

// Walks a descriptor list: 0 well formed, else the warning text.
const char* CheckDescriptors(const std::uint8_t* d, std::uint32_t length) {
  // A zero length returns at once without reading d, so a null pointer is fine for an empty list.
  // Unlike GetMpegDescriptor, this checks every entry up to the end.
  std::uint32_t pos = 0;
  while (pos < length) {
    if (length - pos < 2) return "Junk at end of descriptor list";
    if (pos + 2 + d[pos + 1] > length) return "Descriptor extends beyond descriptor list";
    pos += 2 + d[pos + 1];
  }
  return nullptr;
}

bool HasCA(const std::uint8_t* d, std::uint16_t length) {
  // Compares with notFoundError rather than noError so that a CA descriptor cut off by the end of
  // the list, reported as badFormatError, still counts as present. A null list gives false.
  return GetMpegDescriptor(d, length, 0x09, 0, nullptr) != notFoundError;
}

bool IsVideo(std::uint8_t type) { return type == 0x01 || type == 0x02 || type == 0x80; }

}  // namespace

void GetterSemaphoreName(const char* name, char* out, std::size_t size) {
  // The process id separates processes and the counter separates calls within one, atomically
  // across threads. The first call for "GetPAT" in process 1234 gives "GetPAT 1234.1". Names
  // longer than size are truncated, which could cut off the distinguishing number.
  static std::atomic<unsigned> calls{0};
  std::snprintf(out, size, "%s %d.%u", name, static_cast<int>(getpid()), ++calls);
}

extern "C" {

ErrCode GetPAT(std::uint32_t tsd, MPEG_PAT** pat, std::uint32_t timeout) {
  QVTRACE_IN(TRACE_TRANSPORT, TRACE_P1, "GetPAT(0x%08X, %u)", tsd, timeout);
  ErrCode r = OneShot(
      "GetPAT", timeout, pat,
      [&](std::uintptr_t sync, usrPSIControl** m) {
        // The sync value is passed as the callback's user parameter, which is how
        // MpegSiSyncEventProc finds the record belonging to this call.
        return MonitorPAT(tsd, 1, 0, psiOneShot, MpegSiSyncEventProc, sync, m);
      },
      ParsePAT);
  QVTRACE_OUT(TRACE_TRANSPORT, TRACE_P1, "GetPAT", "%s", ErrorString(r));
  return r;
}

ErrCode GetPMT(std::uint32_t tsd, std::uint16_t pid, std::uint16_t program_number, MPEG_PMT** pmt,
               std::uint32_t timeout) {
  QVTRACE_IN(TRACE_TRANSPORT, TRACE_P1, "GetPMT(0x%08X, %d, %d, %u)", tsd, pid, program_number, timeout);
  ErrCode r = OneShot(
      "GetPMT", timeout, pmt,
      [&](std::uintptr_t sync, usrPSIControl** m) {
        return MonitorPMT(tsd, pid, program_number, 1, psiOneShot, MpegSiSyncEventProc, sync, m);
      },
      ParsePMT);
  QVTRACE_OUT(TRACE_TRANSPORT, TRACE_P1, "GetPMT", "%s", ErrorString(r));
  return r;
}

// Destroys the chain behind the record, so pointers taken from the record, such as programs, must
// not be used afterwards.
void FreePAT(MPEG_PAT* pat) {
  QVTRACE_IN(TRACE_TRANSPORT, TRACE_P1, "FreePAT(0x%08X)", static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pat)));
  DestroyRecord(pat);
  QVTRACE_OUT(TRACE_TRANSPORT, TRACE_P1, "FreePAT", "%s", "");
}
void FreePMT(MPEG_PMT* pmt) {
  QVTRACE_IN(TRACE_TRANSPORT, TRACE_P1, "FreePMT(0x%08X)", static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pmt)));
  DestroyRecord(pmt);
  QVTRACE_OUT(TRACE_TRANSPORT, TRACE_P1, "FreePMT", "%s", "");
}
void FreeMpegSection(void* record) { DestroyRecord(record); }
void FreeMpegDescriptor(void* record) { DestroyRecord(record); }

// Finds the descriptor number index, counted from zero, among those with the given tag. The result
// points into the caller's list and lives only as long as that list. The output may be null for a
// mere presence test and is written only on noError.
ErrCode GetMpegDescriptor(const std::uint8_t* descriptors, std::uint16_t length, std::uint8_t tag,
                          std::uint16_t index, const std::uint8_t** descriptor) {
  std::uint32_t pos = 0;
  std::uint16_t seen = 0;
  while (descriptors != nullptr && pos + 2 <= length) {
    const std::uint8_t* d = descriptors + pos;
    // The count advances only on a matching tag. With tags 09, 05, 09 and index 1, the first 09
    // raises seen to 1, 05 is skipped and the second 09 is returned.
    if (d[0] == tag && seen++ == index) {
      // Only the descriptor asked for is checked against the end. An earlier one that overruns
      // moves pos past length, and the search ends with notFoundError.
      if (pos + 2 + d[1] > length) return badFormatError;
      if (descriptor != nullptr) *descriptor = d;
      return noError;
    }
    pos += 2 + d[1];
  }
  return notFoundError;
}

int isSMPTE302(const MPEG_PMT* pmt, int index) {
  if (pmt == nullptr || index < 0 || index >= pmt->numStreams) return 0;
  const MPEG_PMT_stream& s = MpegPmtStreams(pmt)[index];
  if (s.stream_type != 0x06) return 0;
  if (const char* bad = CheckDescriptors(s.descriptors, s.descriptor_length)) {
    if (ShowMPEGErrors) LogPrint("Format Warning: %s\n", bad);
    return 0;
  }
  // Tries each registration descriptor in turn, as the identifier may not be in the first. The
  // loop ends when the lookup runs out; a 16-bit list length holds fewer than 32768 descriptors,
  // so i cannot wrap.
  for (std::uint16_t i = 0;; ++i) {
    const std::uint8_t* d = nullptr;
    if (GetMpegDescriptor(s.descriptors, s.descriptor_length, 0x05, i, &d) != noError) return 0;
    // The length test ensures that the four compared bytes belong to this descriptor.
    if (d[1] >= 4 && std::memcmp(d + 2, "BSSD", 4) == 0) return 1;
  }
}

// Every output pointer is optional. Outputs are cleared first, so a PID of 0 means that no such
// stream was found. The result is notFoundError without a usable stream, otherwise
// scrambledWarning if a CA descriptor applies, otherwise noError; with the warning the outputs are
// still filled in.
ErrCode GetElementaryPIDs(const MPEG_PMT* pmt, std::uint16_t* videoPID, std::uint16_t* audioPID,
                          std::uint16_t* PCR_PID, std::uint16_t* secondVideoPID, std::uint32_t* audioType,
                          VideoStreamDescriptor** videoStreamDescriptor) {
  QVTRACE_IN(TRACE_TRANSPORT, TRACE_P1, "GetElementaryPIDs(0x%08X)", static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pmt)));
  if (pmt == nullptr) {
    QVTRACE_OUT(TRACE_TRANSPORT, TRACE_P1, "GetElementaryPIDs", "%s", ErrorString(badFormatError));
    return badFormatError;
  }
  if (videoPID) *videoPID = 0;
  if (secondVideoPID) *secondVideoPID = 0;
  if (audioPID) *audioPID = 0;
  if (audioType) *audioType = 0;
  if (videoStreamDescriptor) *videoStreamDescriptor = nullptr;
  if (PCR_PID) *PCR_PID = pmt->PCR_PID;
  // A CA descriptor at program level marks the result whichever streams are picked; one at stream
  // level counts only for a picked stream.
  ErrCode r = HasCA(pmt->descriptors, pmt->descriptor_length) ? scrambledWarning : noError;
  bool chosen = false, haveVideo = false, haveAudio = false;
  for (int i = 0; i < pmt->numStreams; ++i) {
    const MPEG_PMT_stream& s = MpegPmtStreams(pmt)[i];
    bool pick = false;
    if (IsVideo(s.stream_type)) {
      // Without a video output the first video is passed over, not taken
      // as the second.
      if (!haveVideo) {
        if (videoPID != nullptr) {
          *videoPID = s.elementary_PID;
          // This hands out the pointer held in the PMT record, not a copy, so it becomes invalid
          // when the record is freed.
          if (videoStreamDescriptor) *videoStreamDescriptor = s.videoStreamDescriptor;
        }
      } else if (secondVideoPID != nullptr) {
        *secondVideoPID = s.elementary_PID;
      }
      haveVideo = true;
      pick = true;
    } else if (!haveAudio) {
      std::uint32_t type = AudioType_none;
      switch (s.stream_type) {
        case 0x03: type = AudioType_MPEG_1; break;
        case 0x04: type = AudioType_MPEG_2; break;
        case 0x81: type = AudioType_AC3; break;
        case 0x0F: type = AudioType_AAC; break;
        default: if (isSMPTE302(pmt, i)) type = AudioType_SMPTE302; break;
      }
      // An unrecognised type leaves haveAudio false, so the scan goes on to later streams; the
      // first recognised audio wins.
      if (type != AudioType_none) {
        if (audioPID) *audioPID = s.elementary_PID;
        if (audioType) *audioType = type;
        haveAudio = true;
        pick = true;
      }
    }
    if (pick) {
      chosen = true;
      if (HasCA(s.descriptors, s.descriptor_length)) r = scrambledWarning;
    }
  }
  // Comes last so that it overrides a scrambling warning from the program level.
  if (!chosen) r = notFoundError;
  QVTRACE_OUT(TRACE_TRANSPORT, TRACE_P1, "GetElementaryPIDs", "%s", ErrorString(r));
  return r;
}

// Builds the section in a zeroed buffer of the maximum size and fills in length and CRC once the
// end is known. On success the caller owns the buffer and releases it with free; on failure it is
// freed here and the outputs stay untouched.
ErrCode FlattenPMT(const MPEG_PMT* pmt, std::uint8_t** section, std::uint32_t* length) {
  QVTRACE_IN(TRACE_TRANSPORT, TRACE_P1, "FlattenPMT(0x%08X)", static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pmt)));
  constexpr std::uint32_t kMax = 1024;
  auto* b = static_cast<std::uint8_t*>(std::calloc(1, kMax));
  ErrCode r = noError;
  const char* warning = nullptr;
  std::uint32_t pos = 12;
  if (b == nullptr) {
    r = outOfCPUMemoryError;
  } else if (pos + pmt->descriptor_length > kMax) {
    warning = "PMT: program descriptors extend beyond max section length";
  } else {
    b[0] = 0x02;
    halyard::PutBE16(b + 3, pmt->program_number);
    // The two top bits are set, followed by five version bits and the indicator: version 3 and
    // current gives 0xC7.
    b[5] = static_cast<std::uint8_t>(0xC0 | ((pmt->version_number & 0x1F) << 1) | (pmt->current_next_indicator & 1));
    b[6] = 0;
    b[7] = 0;
    halyard::PutBE16(b + 8, static_cast<std::uint16_t>(0xE000 | (pmt->PCR_PID & 0x1FFF)));
    // The 12-bit mask loses nothing, because the size check above limits the length to 1012.
    halyard::PutBE16(b + 10, static_cast<std::uint16_t>(0xF000 | (pmt->descriptor_length & 0x0FFF)));
    if (pmt->descriptor_length) std::memcpy(b + pos, pmt->descriptors, pmt->descriptor_length);
    pos += pmt->descriptor_length;
    for (int i = 0; i < pmt->numStreams && warning == nullptr; ++i) {
      const MPEG_PMT_stream& s = MpegPmtStreams(pmt)[i];
      if (pos + 5 + s.descriptor_length > kMax) {
        warning = "PMT: ES_info descriptors extend beyond max section length";
        break;
      }
      b[pos] = s.stream_type;
      halyard::PutBE16(b + pos + 1, static_cast<std::uint16_t>(0xE000 | (s.elementary_PID & 0x1FFF)));
      halyard::PutBE16(b + pos + 3, static_cast<std::uint16_t>(0xF000 | (s.descriptor_length & 0x0FFF)));
      if (s.descriptor_length) std::memcpy(b + pos + 5, s.descriptors, s.descriptor_length);
      pos += 5 + s.descriptor_length;
    }
    // Streams may fill the buffer completely, so room for the CRC is tested separately; pos may be
    // at most 1020.
    if (warning == nullptr && pos + 4 > kMax) warning = "PMT: CRC extends beyond max section length";
  }
  if (warning != nullptr) {
    LogPrint("Warning: %s\n", warning);
    r = badFormatError;
  }
  if (r != noError) {
    std::free(b);
  } else {
    // Counts the bytes after the length field, CRC included. One stream without any descriptors
    // gives pos 17, section length 18 and 21 bytes in all.
    std::uint32_t sectionLength = pos + 4 - 3;
    b[1] = static_cast<std::uint8_t>(0xB0 | ((sectionLength >> 8) & 0x0F));
    b[2] = static_cast<std::uint8_t>(sectionLength);
    // The CRC covers the length bytes, so they must be written before it is computed.
    halyard::PutBE32(b + pos, CalculateCRC(b, pos));
    *section = b;
    *length = pos + 4;
  }
  QVTRACE_OUT(TRACE_TRANSPORT, TRACE_P1, "FlattenPMT", "%s", ErrorString(r));
  return r;
}

}  // extern "C"
