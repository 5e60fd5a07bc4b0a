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

// A record of `size` bytes, with all that it points to, in one zeroed
// block of a chain of its own, whose handle sits in the word before the
// record; null when memory runs out.
void* NewRecord(std::size_t size) {
  memChain* chain = nullptr;
  auto* p = static_cast<std::uint8_t*>(memChainCreateWithBlock(&chain, static_cast<std::uint32_t>(kChainWord + size)));
  if (p == nullptr) return nullptr;
  *reinterpret_cast<memChain**>(p + kChainWord - sizeof(memChain*)) = chain;
  return p + kChainWord;
}

void DestroyRecord(void* record) {
  memChainDestroy(*reinterpret_cast<memChain**>(static_cast<std::uint8_t*>(record) - sizeof(memChain*)));
}

// A PAT record with room for `count` programs after it, in one block.
MPEG_PAT* NewPat(int count, MPEG_PAT_program** programs) {
  constexpr std::size_t kHead = (sizeof(MPEG_PAT) + 7) & ~std::size_t{7};
  auto* pat = static_cast<MPEG_PAT*>(NewRecord(kHead + sizeof(MPEG_PAT_program) * (count > 0 ? count : 1)));
  if (pat == nullptr) return nullptr;
  *programs = reinterpret_cast<MPEG_PAT_program*>(reinterpret_cast<std::uint8_t*>(pat) + kHead);
  pat->programs = *programs;
  return pat;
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
  MPEG_PAT_program* programs = nullptr;
  MPEG_PAT* pat = NewPat(count, &programs);
  if (pat == nullptr) return outOfCPUMemoryError;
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
        DestroyRecord(pat);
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
  MPEG_PAT_program* programs = nullptr;
  MPEG_PAT* pat = NewPat(entries, &programs);
  if (pat == nullptr) {
    bitBufferDestroy(bb);
    return outOfCPUMemoryError;
  }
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
    DestroyRecord(pat);
    return badFormatError;
  }
  *out = pat;
  return noError;
}

// --- PMT -----------------------------------------------------------------------------

}  // extern "C"

namespace {

// A stream of the loop as the walk leaves it: where it starts, its
// ES_info_length after the ISO 639 mend, and where its first video stream
// and video decode control descriptors lie (0: none that fits).
struct StreamSpan {
  std::uint16_t start;  // offset of stream_type in the section
  std::uint16_t esLength;
  std::uint16_t video;
  std::uint16_t control;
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
  if (d[1] == 0) {
    // Every read overruns an empty body, each with its warning.
    bitBuffer* bb = nullptr;
    if (bitBufferCreate(&bb, d + 2, 0) != noError) return;
    v->multiple_frame_rate_flag = static_cast<BOOLEAN>(bitBufferGetBits(bb, 1));
    v->frame_rate_code = bitBufferGetBits(bb, 4);
    v->MPEG_1_only_flag = static_cast<BOOLEAN>(bitBufferGetBits(bb, 1));
    v->constrained_parameter_flag = static_cast<BOOLEAN>(bitBufferGetBits(bb, 1));
    v->still_picture_flag = static_cast<BOOLEAN>(bitBufferGetBits(bb, 1));
    bitBufferDestroy(bb);
    return;
  }
  // The first byte holds the five flags and codes; the MPEG-2 fields are
  // read only when the body has their two bytes.
  const std::uint8_t b = d[2];
  v->multiple_frame_rate_flag = b >> 7;
  v->frame_rate_code = (b >> 3) & 0x0F;
  v->MPEG_1_only_flag = (b >> 2) & 1;
  v->constrained_parameter_flag = (b >> 1) & 1;
  v->still_picture_flag = b & 1;
  if (!v->MPEG_1_only_flag && d[1] >= 3) {
    v->profile_and_level_indication = d[3];
    v->chroma_format = d[4] >> 6;
    v->frame_rate_extension_flag = (d[4] >> 5) & 1;
  }
}

void ParseVideoDecodeControl(const std::uint8_t* d, VideoDecodeControlDescriptor* v) {
  // An empty body reads its fields as 0; the descriptor is there all the same.
  const std::uint8_t b = d[1] >= 1 ? d[2] : 0;
  v->still_picture_flag = (b >> 7) & 1;
  v->sequence_end_code_flag = (b >> 6) & 1;
  v->video_decode_format = (b >> 2) & 0x0F;
  v->valid = 1;
}

// One walk over the descriptors of the stream at `span.start`, `room` the
// bytes of the loop after its 5 header bytes. An ISO 639 descriptor of
// length 3 lacks its audio_type: the byte that follows belongs to it. The
// stream's first one is mended in the section, its length and the stream's
// ES_info_length one more, unless that byte lies past the stream loop (it
// would be the CRC's); no later one is looked at. The first video stream
// and video decode control descriptors are found as GetMpegDescriptor(...,
// 0, ...) finds them in the mended list: a first one that overruns the list
// counts as none.
void WalkStreamDescriptors(std::uint8_t* s, StreamSpan& span, std::size_t room) {
  const std::size_t start = span.start + 5u;
  std::size_t d = start, end = start + span.esLength;
  bool mend = true, seenVideo = false, seenControl = false;
  while (d + 2 <= end) {
    const std::uint8_t tag = s[d];
    std::size_t length = s[d + 1];
    bool fits = d + 2 + length <= end;
    if (mend) {
      mend = fits && !(tag == 0x0A && length == 3);
      if (tag == 0x0A && length == 3 && fits && span.esLength + 1u <= room) {
        s[d + 1] = 4;
        length = 4;
        ++end;
        ++span.esLength;
        s[span.start + 3] = static_cast<std::uint8_t>((s[span.start + 3] & 0xF0) | (span.esLength >> 8));
        s[span.start + 4] = static_cast<std::uint8_t>(span.esLength);
      }
    }
    if (tag == 0x02 && !seenVideo) {
      seenVideo = true;
      if (fits) span.video = static_cast<std::uint16_t>(d);
    } else if (tag == 0xC8 && !seenControl) {
      seenControl = true;
      if (fits) span.control = static_cast<std::uint16_t>(d);
    }
    d += 2 + length;
  }
}

ErrCode ParsePMTBody(PSIDataArray* data, MPEG_PMT** out) {
  if (data == nullptr || data->numSections == 0) return noDataError;
  if (data->numSections > 1) LogPrint("Warning: %s\n", "PMT: more than one PMT section sections > 0 ignored.");
  // Writable: the ISO 639 mend changes the section itself.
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
  std::size_t esBytes = 0, videos = 0;
  while (pos < end) {
    if (end - pos < 5) {
      FormatWarning("PMT: junk bytes at end of table");
      break;
    }
    if ((s[pos + 3] & 0xC0) != 0) FormatWarning("PMT: first 2 bits of ES_info_length not 00");
    StreamSpan span{static_cast<std::uint16_t>(pos), static_cast<std::uint16_t>(halyard::GetBE16(s + pos + 3) & 0x0FFFu),
                    0, 0};
    if (span.esLength > end - pos - 5) {
      FormatWarning("PMT: elementary stream descriptors extend beyond section");
      break;
    }
    WalkStreamDescriptors(s, span, end - pos - 5);
    spans.push_back(span);
    esBytes += span.esLength;
    videos += span.video != 0;
    pos += 5 + span.esLength;
  }

  // The record, its video stream descriptors and the copies of the
  // descriptor loops in one block.
  const std::size_t head = offsetof(MPEG_PMT, streams) + spans.size() * sizeof(MPEG_PMT_stream);
  auto* pmt = static_cast<MPEG_PMT*>(NewRecord(head + videos * sizeof(VideoStreamDescriptor) + programInfo + esBytes));
  if (pmt == nullptr) return outOfCPUMemoryError;
  auto* video = reinterpret_cast<VideoStreamDescriptor*>(reinterpret_cast<std::uint8_t*>(pmt) + head);
  std::uint8_t* copy = reinterpret_cast<std::uint8_t*>(video + videos);
  pmt->PID = data->pid;
  pmt->program_number = halyard::GetBE16(s + 3);
  pmt->version_number = (s[5] >> 1) & 0x1F;
  pmt->current_next_indicator = s[5] & 0x01;
  pmt->PCR_PID = halyard::GetBE16(s + 8) & 0x1FFFu;
  pmt->descriptor_length = static_cast<std::uint16_t>(programInfo);
  if (programInfo > 0) {
    pmt->descriptors = copy;
    std::memcpy(copy, s + 12, programInfo);
    copy += programInfo;
  }
  pmt->numStreams = static_cast<std::int32_t>(spans.size());
  MPEG_PMT_stream* streams = MpegPmtStreams(pmt);
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const StreamSpan& sp = spans[i];
    MPEG_PMT_stream& st = streams[i];
    st.stream_type = s[sp.start];
    st.elementary_PID = halyard::GetBE16(s + sp.start + 1) & 0x1FFFu;
    st.descriptor_length = sp.esLength;
    if (sp.esLength == 0) continue;
    st.descriptors = copy;
    std::memcpy(copy, s + sp.start + 5, sp.esLength);
    copy += sp.esLength;
    if (sp.video != 0) {
      st.videoStreamDescriptor = video++;
      ParseVideoStreamDescriptor(s + sp.video, st.videoStreamDescriptor);
    }
    if (sp.control != 0) ParseVideoDecodeControl(s + sp.control, &st.videoDecodeControlDescriptor);
  }
  *out = pmt;
  return noError;
}

}  // namespace

extern "C" {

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
