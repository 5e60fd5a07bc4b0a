// MPEG-2 PSI: the PAT table and section parsers, the PMT parser with the
// choice of PIDs and the SMPTE 302M test, the printers, the descriptor
// lookup, and the PMT serialiser, whose output must parse back to the same
// record but for the ISO 639 descriptors that the parse mends. The first
// byte picks the parser; bit 7 switches the format warnings on.
#include <cstdlib>
#include <cstring>

#include "mpeg_si.h"
#include "psi_data_array.h"
#include "support.h"

namespace {

using halyard::fuzz::Bytes;
using halyard::fuzz::DataArray;
using halyard::fuzz::Sections;
using halyard::fuzz::Check;
using halyard::fuzz::Input;

bool SameBytes(const std::uint8_t* a, std::size_t na, const std::uint8_t* b, std::size_t nb) {
  return na == nb && (na == 0 || std::memcmp(a, b, na) == 0);
}

bool SameVideoDescriptors(const MPEG_PMT_stream& x, const MPEG_PMT_stream& y) {
  return (x.videoStreamDescriptor == nullptr) == (y.videoStreamDescriptor == nullptr) &&
         (x.videoStreamDescriptor == nullptr ||
          std::memcmp(x.videoStreamDescriptor, y.videoStreamDescriptor, sizeof(VideoStreamDescriptor)) == 0) &&
         std::memcmp(&x.videoDecodeControlDescriptor, &y.videoDecodeControlDescriptor,
                     sizeof(VideoDecodeControlDescriptor)) == 0;
}

// The offset of the length byte of a stream's first ISO 639 descriptor of
// length 3, over the whole descriptors from the first; -1 for none.
int ShortIso639(const MPEG_PMT_stream& s) {
  const std::uint8_t* d = s.descriptors;
  for (std::size_t at = 0; at + 2 <= s.descriptor_length && at + 2 + d[at + 1] <= s.descriptor_length;
       at += 2 + d[at + 1])
    if (d[at] == 0x0A && d[at + 1] == 3) return static_cast<int>(at + 1);
  return -1;
}

// `b` is `a` flattened and parsed again. The parse mends a stream's first
// ISO 639 descriptor of length 3 with the byte after the stream: a record
// that still holds one (the last stream's has no byte after it) parses back
// the same up to that stream, which takes the next stream's first byte.
void CheckParsedBack(const MPEG_PMT* a, const MPEG_PMT* b) {
  Check(a->PID == b->PID && a->program_number == b->program_number && a->version_number == b->version_number &&
            a->current_next_indicator == b->current_next_indicator && a->PCR_PID == b->PCR_PID,
        "a flattened PMT parses back with the same header");
  Check(SameBytes(a->descriptors, a->descriptor_length, b->descriptors, b->descriptor_length),
        "a flattened PMT parses back with the same program descriptors");
  for (int i = 0; i < a->numStreams; ++i) {
    Check(i < b->numStreams, "a flattened PMT parses back with its streams");
    const MPEG_PMT_stream& x = MpegPmtStreams(a)[i];
    const MPEG_PMT_stream& y = MpegPmtStreams(b)[i];
    Check(x.stream_type == y.stream_type && x.elementary_PID == y.elementary_PID,
          "a flattened PMT parses back with the same stream types and PIDs");
    const int mend = i + 1 < a->numStreams ? ShortIso639(x) : -1;
    if (mend >= 0) {
      Bytes want(x.descriptors, x.descriptors + x.descriptor_length);
      want[static_cast<std::size_t>(mend)] = 4;
      want.push_back(MpegPmtStreams(a)[i + 1].stream_type);
      Check(SameBytes(want.data(), want.size(), y.descriptors, y.descriptor_length),
            "a short ISO 639 descriptor of a flattened PMT is mended with the next byte");
      return;  // the streams after it are read one byte further on
    }
    Check(SameBytes(x.descriptors, x.descriptor_length, y.descriptors, y.descriptor_length),
          "a flattened PMT parses back with the same stream descriptors");
    Check(SameVideoDescriptors(x, y), "a flattened PMT parses back with the same video descriptors");
  }
  Check(a->numStreams == b->numStreams, "a flattened PMT parses back with the same number of streams");
}

void Pmt(Input& in, std::uint16_t pid) {
  DataArray a(Sections(in, 2), pid);
  MPEG_PMT* pmt = nullptr;
  if (ParsePMT(a.get(), &pmt) >= generalError) return;
  PrintPMT(pmt);
  std::uint16_t video = 0, audio = 0, pcr = 0, second = 0;
  std::uint32_t type = 0;
  VideoStreamDescriptor* vsd = nullptr;
  GetElementaryPIDs(pmt, &video, &audio, &pcr, &second, &type, &vsd);
  GetElementaryPIDs(pmt, nullptr, &audio, nullptr, &second, nullptr, nullptr);
  for (int i = 0; i < pmt->numStreams; ++i) {
    const MPEG_PMT_stream& s = MpegPmtStreams(pmt)[i];
    isSMPTE302(pmt, i);
    if (s.videoStreamDescriptor != nullptr) PrintVideoStreamDescriptor("  ", s.videoStreamDescriptor);
    if (s.videoDecodeControlDescriptor.valid) PrintVideoDecodeControlDescriptor("  ", &s.videoDecodeControlDescriptor);
  }
  std::uint8_t* flat = nullptr;
  std::uint32_t length = 0;
  if (FlattenPMT(pmt, &flat, &length) == noError) {
    Check(length >= 16 && length <= 1024, "a flattened PMT fits one section");
    Bytes section(flat, flat + length);
    std::free(flat);
    Check(CalculateCRC(section.data(), length) == 0, "a flattened PMT carries its CRC");
    DataArray again({section}, pid);
    MPEG_PMT* back = nullptr;
    Check(ParsePMT(again.get(), &back) < generalError, "a flattened PMT parses");
    CheckParsedBack(pmt, back);
    FreePMT(back);
  }
  FreePMT(pmt);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  halyard::fuzz::QuietStdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const std::uint8_t mode = in.U8();
  ShowMPEGErrors = (mode & 0x80) != 0;
  switch (mode & 0x03) {
    case 0: {
      DataArray a(Sections(in, 1 + (in.U8() & 0x07)), 0);
      MPEG_PAT* pat = nullptr;
      if (ParsePAT(a.get(), &pat) < generalError) {
        PrintPAT(pat);
        FreePAT(pat);
      }
      break;
    }
    case 1: {
      Bytes s = halyard::fuzz::TakeSection(in);
      MPEG_PAT* pat = nullptr;
      if (!s.empty() && ParsePatSection(s.data(), &pat) < generalError) {
        PrintPAT(pat);
        FreePAT(pat);
      }
      break;
    }
    case 2:
      Pmt(in, in.U16() & 0x1FFF);
      break;
    case 3: {
      const std::uint8_t tag = in.U8();
      const std::uint16_t index = in.U8() & 0x03;
      Bytes list = in.Rest();
      PrintDescriptors("  ", list.data(), static_cast<std::uint32_t>(list.size()));
      const std::uint8_t* d = nullptr;
      if (GetMpegDescriptor(list.data(), static_cast<std::uint16_t>(list.size()), tag, index, &d) == noError)
        Check(d >= list.data() && d + 2 + d[1] <= list.data() + list.size(), "a found descriptor lies in its list");
      break;
    }
  }
  ShowMPEGErrors = 0;
  return 0;
}
