#include "mpeg_si.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bitbuffer.h"
#include "halyard/bytereader.h"
#include "memchain.h"
#include "trace.h"

extern "C" {
int ShowMPEGErrors = 0;
}

namespace {

using halyard::ByteReader;

// Logs a format warning while ShowMPEGErrors is on; true when it counted.
bool FormatWarning(const char* text) {
  if (!ShowMPEGErrors) return false;
  LogPrint("Format Warning: %s\n", text);
  return true;
}

constexpr std::size_t kChainWord = 8;  // the chain's handle sits just before the record

// A parsed record: its chain handle in the word before it.
void* AllocRecord(memChain* chain, std::size_t size) {
  auto* p = static_cast<std::uint8_t*>(memChainAllocQuick(chain, static_cast<std::uint32_t>(kChainWord + size)));
  if (p == nullptr) return nullptr;
  *reinterpret_cast<memChain**>(p + kChainWord - sizeof(memChain*)) = chain;
  return p + kChainWord;
}

// A chain for a record of about `expected` bytes.
memChain* NewChain(std::uint32_t expected) {
  memChainParams params{0, nullptr, nullptr};
  memChain* chain = nullptr;
  return memChainCreateSized(&chain, &params, expected) == noError ? chain : nullptr;
}

std::size_t SectionBytes(const std::uint8_t* s) { return 3 + (halyard::GetBE16(s + 1) & 0x0FFFu); }

// The table's entries: (section_length - 9) / 4, none when it is shorter.
int PatEntries(const std::uint8_t* s) {
  int sl = static_cast<int>(SectionBytes(s)) - 3;
  return sl >= 9 ? (sl - 9) / 4 : 0;
}

}  // namespace

extern "C" {

// --- monitors ------------------------------------------------------------------

ErrCode MonitorPAT(std::uint32_t tsd, std::uint8_t flag, std::uint8_t eager, std::uint32_t updateMode,
                   PSIEventProc eventProc, std::uintptr_t userParam, usrPSIControl** psiCtl) {
  QVTRACE_IN(TRACE_TRANSPORT, TRACE_P1, "MonitorPAT(0x%08X, %d, %d, %d)", tsd, flag, eager, updateMode);
  PSIFilter* f = nullptr;
  ErrCode r = GetTIDPSIFilter(&f, 0x00, flag);
  if (r == noError) {
    r = MonitorPSIPid(tsd, 0, eager ? eagerTableMode : tableMode, updateMode, f, 1024, 256, eventProc,
                      userParam, psiCtl);
    if (r != noError) OS_Free(&f);
  }
  QVTRACE_OUT(TRACE_TRANSPORT, TRACE_P1, "MonitorPAT", "%s", ErrorString(r));
  return r;
}

ErrCode MonitorPMT(std::uint32_t tsd, std::uint16_t pid, std::uint16_t program_number, std::uint8_t flag,
                   std::uint32_t updateMode, PSIEventProc eventProc, std::uintptr_t userParam,
                   usrPSIControl** psiCtl) {
  QVTRACE_IN(TRACE_TRANSPORT, TRACE_P1, "MonitorPMT(0x%08X, %d, %d, %d, %d)", tsd, pid, program_number, flag,
             updateMode);
  PSIFilter* f = nullptr;
  ErrCode r = GetExTIDPSIFilter(&f, 0x02, program_number, flag);
  if (r == noError) {
    r = MonitorPSIPid(tsd, pid, sectionMode, updateMode, f, 1024, 1, eventProc, userParam, psiCtl);
    if (r != noError) OS_Free(&f);
  }
  QVTRACE_OUT(TRACE_TRANSPORT, TRACE_P1, "MonitorPMT", "%s", ErrorString(r));
  return r;
}

ErrCode MonitorDIT(std::uint32_t tsd, std::uint32_t updateMode, PSIEventProc eventProc,
                   std::uintptr_t userParam, usrPSIControl** psiCtl) {
  QVTRACE_IN(TRACE_TRANSPORT, TRACE_P1, "MonitorDIT(0x%08X, %d)", tsd, updateMode);
  PSIFilter* f = nullptr;
  ErrCode r = GetEmptyPSIFilter(1, &f);
  if (r == noError) {
    r = MonitorPSIPid(tsd, 0x001E, privateMode, updateMode, f, 1024, 1, eventProc, userParam, psiCtl);
    if (r != noError) OS_Free(&f);
  }
  QVTRACE_OUT(TRACE_TRANSPORT, TRACE_P1, "MonitorDIT", "%s", ErrorString(r));
  return r;
}

// --- PAT -----------------------------------------------------------------------------

static ErrCode ParsePATBody(PSIDataArray* data, MPEG_PAT** out) {
  if (data == nullptr || data->numSections == 0) return noDataError;
  int count = 0;
  for (int i = 0; i < data->numSections; ++i) {
    auto* s = reinterpret_cast<const std::uint8_t*>(data->sectPtr[i]);
    if (s == nullptr) AssertPrint("Linux/ulib/mpeg_si", __LINE__, "ParsePAT: NULL section");
    if (s[0] != 0x00) {
      FormatWarning("PAT: Bad table ID.");
      return badFormatError;
    }
    if ((s[1] & 0x80) == 0) FormatWarning("PAT: section_syntax_indicator not set");
    if ((s[1] & 0x40) != 0) FormatWarning("PAT: private_indicator set");
    std::size_t total = SectionBytes(s);
    // Broadcast data out of order is refused, not fatal.
    if (total < 8 || s[6] != i) {
      FormatWarning("PAT: bad section number");
      return badFormatError;
    }
    if (s[7] < i) FormatWarning("PAT: last_section_number > section_number");
    if (total < 16 || (total - 12) % 4 != 0) FormatWarning("PAT: Inappropriate section length");
    int entries = PatEntries(s);
    for (int e = 0; e < entries; ++e) {
      const std::uint8_t* p = s + 8 + 4 * e;
      if (halyard::GetBE16(p) != 0) ++count;
    }
  }
  memChain* chain = NewChain(static_cast<std::uint32_t>(64 + sizeof(MPEG_PAT) + sizeof(MPEG_PAT_program) * count));
  if (chain == nullptr) return outOfCPUMemoryError;
  auto* pat = static_cast<MPEG_PAT*>(AllocRecord(chain, sizeof(MPEG_PAT)));
  auto* programs = static_cast<MPEG_PAT_program*>(
      memChainAllocQuick(chain, static_cast<std::uint32_t>(sizeof(MPEG_PAT_program) * (count > 0 ? count : 1))));
  if (pat == nullptr || programs == nullptr) {
    memChainDestroy(chain);
    return outOfCPUMemoryError;
  }
  pat->programs = programs;
  pat->section_number = 0;
  pat->last_section_number = 0;
  pat->isWholePAT = 1;
  bool warned = false;
  for (int i = 0; i < data->numSections; ++i) {
    auto* s = reinterpret_cast<const std::uint8_t*>(data->sectPtr[i]);
    ByteReader r(s, SectionBytes(s));
    r.skip(3);
    std::uint16_t tsid = r.be16();
    std::uint8_t vb = r.u8();
    std::uint8_t version = (vb >> 1) & 0x1F;
    BOOLEAN current = vb & 0x01;
    r.skip(2);
    if (i == 0) {
      pat->transport_stream_id = tsid;
      pat->version_number = version;
      pat->current_next_indicator = current;
    } else {
      if (tsid != pat->transport_stream_id) warned |= FormatWarning("PAT: Inconsistent transport_stream_id");
      if (version != pat->version_number || current != pat->current_next_indicator) {
        memChainDestroy(chain);
        return badFormatError;
      }
    }
    int entries = PatEntries(s);
    for (int e = 0; e < entries && r.ok(); ++e) {
      std::uint16_t number = r.be16();
      std::uint16_t pid = r.be16() & 0x1FFF;
      if (!r.ok()) break;
      if (number == 0) {
        if (pat->networkPIDPresent) {
          warned |= FormatWarning("PAT: More than one network_PID");
        } else {
          pat->networkPIDPresent = 1;
          pat->network_PID = pid;
        }
        continue;
      }
      bool dup = false;
      for (int k = 0; k < pat->numPrograms; ++k) dup |= programs[k].program_number == number;
      if (dup) {
        warned |= FormatWarning("PAT: Duplicate program number");
        continue;
      }
      programs[pat->numPrograms].program_number = number;
      programs[pat->numPrograms].program_map_PID = pid;
      ++pat->numPrograms;
    }
  }
  *out = pat;
  return warned ? badFormatWarning : noError;
}

ErrCode ParsePAT(PSIDataArray* data, MPEG_PAT** pat) {
  QVTRACE_IN(TRACE_TRANSPORT, TRACE_P1, "ParsePAT(0x%08X)", static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(data)));
  ErrCode r = ParsePATBody(data, pat);
  QVTRACE_OUT(TRACE_TRANSPORT, TRACE_P1, "ParsePAT", "%s", ErrorString(r));
  return r;
}

ErrCode ParsePatSection(const std::uint8_t* section, MPEG_PAT** out) {
  if (section == nullptr) AssertPrint("Linux/ulib/mpeg_si", __LINE__, "ParsePatSection():bad parameter");
  *out = nullptr;
  // A table id other than 0 is broadcast data: refused, not fatal.
  if (section[0] != 0x00) return badFormatError;
  std::uint32_t sectionLength = halyard::GetBE16(section + 1) & 0x0FFFu;
  if ((section[1] & 0x80) == 0) std::printf("PAT: section_syntax_indicator not set\n");
  if (sectionLength >= 1022) {
    std::printf("PAT: section_length=%d\n", static_cast<int>(sectionLength));
    return badFormatError;
  }
  bitBuffer* bb = nullptr;
  if (bitBufferCreate(&bb, section + 3, sectionLength) != noError) return outOfCPUMemoryError;
  int entries = sectionLength >= 9 ? static_cast<int>(sectionLength - 9) / 4 : 0;
  memChain* chain = NewChain(static_cast<std::uint32_t>(64 + sizeof(MPEG_PAT) + sizeof(MPEG_PAT_program) * entries));
  auto* pat = chain ? static_cast<MPEG_PAT*>(AllocRecord(chain, sizeof(MPEG_PAT))) : nullptr;
  auto* programs = pat ? static_cast<MPEG_PAT_program*>(memChainAllocQuick(
                             chain, static_cast<std::uint32_t>(sizeof(MPEG_PAT_program) * (entries > 0 ? entries : 1))))
                       : nullptr;
  if (programs == nullptr) {
    if (chain != nullptr) memChainDestroy(chain);
    bitBufferDestroy(bb);
    return outOfCPUMemoryError;
  }
  pat->programs = programs;
  pat->transport_stream_id = static_cast<std::uint16_t>(bitBufferGetBits(bb, 16));
  bitBufferSkipBits(bb, 2);
  pat->version_number = static_cast<std::uint8_t>(bitBufferGetBits(bb, 5));
  pat->current_next_indicator = static_cast<BOOLEAN>(bitBufferGetBits(bb, 1));
  pat->section_number = static_cast<std::uint8_t>(bitBufferGetBits(bb, 8));
  pat->last_section_number = static_cast<std::uint8_t>(bitBufferGetBits(bb, 8));
  pat->isWholePAT = pat->last_section_number == 0;
  for (int e = 0; e < entries; ++e) {
    std::uint16_t number = static_cast<std::uint16_t>(bitBufferGetBits(bb, 16));
    bitBufferSkipBits(bb, 3);
    std::uint16_t pid = static_cast<std::uint16_t>(bitBufferGetBits(bb, 13));
    if (number == 0) {
      pat->networkPIDPresent = 1;
      pat->network_PID = pid;
    } else {
      programs[pat->numPrograms].program_number = number;
      programs[pat->numPrograms].program_map_PID = pid;
      ++pat->numPrograms;
    }
  }
  bool overrun = bitBufferCheckError(bb) != 0;
  bitBufferDestroy(bb);
  if (overrun) {
    memChainDestroy(chain);
    return badFormatError;
  }
  *out = pat;
  return noError;
}

// --- PMT -----------------------------------------------------------------------------

namespace {

struct StreamSpan {
  std::size_t start;     // offset of stream_type in the section
  std::size_t esLength;  // ES_info_length, with the ISO 639 fix-up
};

// The spans of a PMT's streams: in place for any usual table.
class StreamSpans {
 public:
  void push_back(const StreamSpan& s) {
    if (size_ < kInPlace)
      inPlace_[size_] = s;
    else
      more_.push_back(s);
    ++size_;
  }
  std::size_t size() const { return size_; }
  const StreamSpan& operator[](std::size_t i) const { return i < kInPlace ? inPlace_[i] : more_[i - kInPlace]; }

 private:
  static constexpr std::size_t kInPlace = 64;
  StreamSpan inPlace_[kInPlace];
  std::vector<StreamSpan> more_;
  std::size_t size_ = 0;
};

void ParseVideoStreamDescriptor(const std::uint8_t* d, VideoStreamDescriptor* v) {
  if (d[0] != 0x02) AssertPrint("Linux/ulib/mpeg_si", __LINE__, "Bad descriptor tag.\n");
  bitBuffer* bb = nullptr;
  if (bitBufferCreate(&bb, d + 2, d[1]) != noError) return;
  v->multiple_frame_rate_flag = static_cast<BOOLEAN>(bitBufferGetBits(bb, 1));
  v->frame_rate_code = bitBufferGetBits(bb, 4);
  v->MPEG_1_only_flag = static_cast<BOOLEAN>(bitBufferGetBits(bb, 1));
  v->constrained_parameter_flag = static_cast<BOOLEAN>(bitBufferGetBits(bb, 1));
  v->still_picture_flag = static_cast<BOOLEAN>(bitBufferGetBits(bb, 1));
  if (!v->MPEG_1_only_flag && d[1] >= 3) {
    v->profile_and_level_indication = static_cast<std::uint8_t>(bitBufferGetBits(bb, 8));
    v->chroma_format = bitBufferGetBits(bb, 2);
    v->frame_rate_extension_flag = static_cast<BOOLEAN>(bitBufferGetBits(bb, 1));
  }
  bitBufferDestroy(bb);
}

void ParseVideoDecodeControl(const std::uint8_t* d, VideoDecodeControlDescriptor* v) {
  // An empty body reads its fields as 0; the descriptor is there all the same.
  const std::uint8_t b = d[1] >= 1 ? d[2] : 0;
  v->still_picture_flag = (b >> 7) & 1;
  v->sequence_end_code_flag = (b >> 6) & 1;
  v->video_decode_format = (b >> 2) & 0x0F;
  v->valid = 1;
}

// The first descriptors of tags `a` and `b` in one walk, as two
// GetMpegDescriptor(..., 0, ...) calls would find them: null where the tag
// is missing or its first descriptor overruns the loop.
struct FirstTwo {
  const std::uint8_t* a = nullptr;
  const std::uint8_t* b = nullptr;
};
FirstTwo FindFirstTwo(const std::uint8_t* descriptors, std::uint32_t length, std::uint8_t a, std::uint8_t b) {
  FirstTwo found;
  bool seenA = false, seenB = false;
  for (std::uint32_t pos = 0; pos + 2 <= length && !(seenA && seenB);) {
    const std::uint8_t* d = descriptors + pos;
    const bool fits = pos + 2 + d[1] <= length;
    if (d[0] == a && !seenA) {
      seenA = true;
      if (fits) found.a = d;
    } else if (d[0] == b && !seenB) {
      seenB = true;
      if (fits) found.b = d;
    }
    pos += 2 + d[1];
  }
  return found;
}

ErrCode ParsePMTBody(PSIDataArray* data, MPEG_PMT** out) {
  if (data == nullptr || data->numSections == 0) return noDataError;
  if (data->numSections > 1) LogPrint("Warning: %s\n", "PMT: more than one PMT section sections > 0 ignored.");
  // Writable: the ISO 639 fix-up below mends the section itself.
  auto* s = reinterpret_cast<std::uint8_t*>(data->sectPtr[0]);
  if (s == nullptr) AssertPrint("Linux/ulib/mpeg_si", __LINE__, "ParsePMT: NULL section");
  if (s[0] != 0x02) {
    FormatWarning("PMT: Bad table ID.");
    return badFormatError;
  }
  std::size_t total = SectionBytes(s);
  if (total < 16) {
    FormatWarning("PMT: program descriptors extend beyond section");
    return badFormatError;
  }
  if (s[6] != 0) FormatWarning("PMT: section_number != 0");
  if ((s[10] & 0xC0) != 0) FormatWarning("PMT: first 2 bits of program_info_length not 00");
  std::size_t programInfo = halyard::GetBE16(s + 10) & 0x0FFFu;
  long loop = static_cast<long>(total) - static_cast<long>(programInfo) - 16;
  if (loop < 0) {
    FormatWarning("PMT: program descriptors extend beyond section");
    return badFormatError;
  }
  // Walk the stream loop, reading only inside it. A section of 1024 bytes
  // holds at most 202 streams of 5 bytes; longer ones go to the heap.
  StreamSpans spans;
  std::size_t pos = 12 + programInfo;
  std::size_t end = pos + static_cast<std::size_t>(loop);
  while (pos < end) {
    if (end - pos < 5) {
      FormatWarning("PMT: junk bytes at end of table");
      break;
    }
    if ((s[pos + 3] & 0xC0) != 0) FormatWarning("PMT: first 2 bits of ES_info_length not 00");
    StreamSpan span{pos, static_cast<std::size_t>(halyard::GetBE16(s + pos + 3) & 0x0FFFu)};
    if (span.esLength > end - pos - 5) {
      FormatWarning("PMT: elementary stream descriptors extend beyond section");
      break;
    }
    // An ISO 639 descriptor of length 3 lacks its audio_type: the byte that
    // follows belongs to it. The stream's first one is mended in the
    // section, its length and the stream's ES_info_length one more, unless
    // that byte lies past the stream loop (it would be the CRC's).
    std::size_t d = pos + 5, dEnd = pos + 5 + span.esLength;
    while (d + 2 <= dEnd && d + 2 + s[d + 1] <= dEnd) {
      if (s[d] == 0x0A && s[d + 1] == 3) {
        if (span.esLength + 1 <= end - pos - 5) {
          s[d + 1] = 4;
          ++span.esLength;
          s[pos + 3] = static_cast<std::uint8_t>((s[pos + 3] & 0xF0) | (span.esLength >> 8));
          s[pos + 4] = static_cast<std::uint8_t>(span.esLength);
        }
        break;
      }
      d += 2 + s[d + 1];
    }
    spans.push_back(span);
    pos += 5 + span.esLength;
  }

  std::size_t size = offsetof(MPEG_PMT, streams) + spans.size() * sizeof(MPEG_PMT_stream);
  memChain* chain = NewChain(static_cast<std::uint32_t>(64 + size + 2 * total));
  if (chain == nullptr) return outOfCPUMemoryError;
  auto* pmt = static_cast<MPEG_PMT*>(AllocRecord(chain, size));
  if (pmt == nullptr) {
    memChainDestroy(chain);
    return outOfCPUMemoryError;
  }
  pmt->PID = data->pid;
  pmt->program_number = halyard::GetBE16(s + 3);
  pmt->version_number = (s[5] >> 1) & 0x1F;
  pmt->current_next_indicator = s[5] & 0x01;
  pmt->PCR_PID = halyard::GetBE16(s + 8) & 0x1FFFu;
  pmt->descriptor_length = static_cast<std::uint16_t>(programInfo);
  if (programInfo > 0) {
    pmt->descriptors = static_cast<std::uint8_t*>(memChainAllocQuick(chain, static_cast<std::uint32_t>(programInfo)));
    if (pmt->descriptors == nullptr) {
      memChainDestroy(chain);
      return outOfCPUMemoryError;
    }
    std::memcpy(pmt->descriptors, s + 12, programInfo);
  }
  pmt->numStreams = static_cast<std::int32_t>(spans.size());
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const StreamSpan& sp = spans[i];
    MPEG_PMT_stream& st = MpegPmtStreams(pmt)[i];
    st.stream_type = s[sp.start];
    st.elementary_PID = halyard::GetBE16(s + sp.start + 1) & 0x1FFFu;
    st.descriptor_length = static_cast<std::uint16_t>(sp.esLength);
    if (sp.esLength == 0) continue;
    st.descriptors = static_cast<std::uint8_t*>(memChainAllocQuick(chain, static_cast<std::uint32_t>(sp.esLength)));
    if (st.descriptors == nullptr) {
      memChainDestroy(chain);
      return outOfCPUMemoryError;
    }
    std::memcpy(st.descriptors, s + sp.start + 5, sp.esLength);
    const FirstTwo found = FindFirstTwo(st.descriptors, st.descriptor_length, 0x02, 0xC8);
    if (found.a != nullptr) {
      st.videoStreamDescriptor =
          static_cast<VideoStreamDescriptor*>(memChainAllocQuick(chain, sizeof(VideoStreamDescriptor)));
      if (st.videoStreamDescriptor == nullptr) {
        memChainDestroy(chain);
        return outOfCPUMemoryError;
      }
      ParseVideoStreamDescriptor(found.a, st.videoStreamDescriptor);
    }
    if (found.b != nullptr) ParseVideoDecodeControl(found.b, &st.videoDecodeControlDescriptor);
  }
  *out = pmt;
  return noError;
}

}  // namespace

ErrCode ParsePMT(PSIDataArray* data, MPEG_PMT** pmt) {
  QVTRACE_IN(TRACE_TRANSPORT, TRACE_P1, "ParsePMT(0x%08X)", static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(data)));
  ErrCode r = ParsePMTBody(data, pmt);
  QVTRACE_OUT(TRACE_TRANSPORT, TRACE_P1, "ParsePMT", "%s", ErrorString(r));
  return r;
}

// --- one-shot reads --------------------------------------------------------------------

void MpegSiSyncEventProc(std::uint32_t event, usrPSIControl* psiCtl, std::uintptr_t syncRecord) {
  auto* sync = reinterpret_cast<MpegSiSync*>(syncRecord);
  switch (event) {
    case psiScrambledErr:
      FormatWarning("psiScrambledErr");
      sync->status = scrambledError;
      OS_GiveSemaphore(sync->semaphore);
      break;
    case psiDataReceived:
    case psiSectionReceived: {
      PSIDataArray* data = nullptr;
      ErrCode r = ReadPSIData(psiCtl, &data);
      if (r != noError) std::printf("  ReadPSIData returned %s\n", ErrorString(r));
      if (sync->data == nullptr) {
        sync->data = data;
        sync->status = r;
        OS_GiveSemaphore(sync->semaphore);
      } else {
        FreePSIData(data);  // a second delivery before the first was taken
      }
      break;
    }
    default:
      FormatWarning(PSIEventString(event));
      break;
  }
}

}  // extern "C"
