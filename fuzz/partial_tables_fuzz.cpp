// The partial transport's own tables, built by the player from the PAT and
// PMT it received: a PAT of the chosen programs, a PMT of the shown PIDs and
// a selection information table. What comes out of a build is one section
// with its CRC that parses back to what was chosen. First byte: how many
// programs are chosen; then the received PAT section, the PMT section, the
// video, audio and PCR PIDs (16 bits each) and the chosen programs' indices.
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "mpeg_si.h"
#include "psi_data_array.h"
#include "support.h"
#include "video.h"

namespace {

using halyard::fuzz::Bytes;
using halyard::fuzz::Check;
using halyard::fuzz::DataArray;
using halyard::fuzz::Input;

// A built section: its length agrees with its section_length and its CRC holds.
Bytes Sound(std::uint8_t* section, std::uint32_t length, std::uint8_t tableId) {
  Check(section != nullptr && length >= 12 && length <= 1024, "a built section fits one section");
  Bytes s(section, section + length);
  std::free(section);
  Check(s[0] == tableId, "a built section carries its table id");
  Check(3u + ((s[1] & 0x0Fu) << 8 | s[2]) == length, "a built section's length is its section_length");
  Check(CalculateCRC(s.data(), length) == 0, "a built section carries its CRC");
  return s;
}

void Pat(const MPEG_PAT* pat, Input& in, std::uint32_t count) {
  std::vector<std::uint32_t> indices;
  for (std::uint32_t i = 0; i < count; ++i) indices.push_back(in.U8());
  std::uint32_t length = 0;
  std::uint8_t* section = nullptr;
  if (BuildPAT(pat, &length, &section, count, indices.data()) != noError) return;
  const Bytes s = Sound(section, length, 0x00);
  MPEG_PAT* back = nullptr;
  Check(ParsePatSection(s.data(), &back) < generalError, "a built PAT parses");
  Check(back->transport_stream_id == pat->transport_stream_id, "a built PAT keeps the transport stream id");
  Check(back->networkPIDPresent == pat->networkPIDPresent &&
            (!pat->networkPIDPresent || back->network_PID == pat->network_PID),
        "a built PAT keeps the network PID");
  Check(back->numPrograms == count, "a built PAT holds the chosen programs");
  for (std::uint32_t i = 0; i < count; ++i) {
    const MPEG_PAT_program& want = pat->programs[indices[i]];
    Check(back->programs[i].program_number == want.program_number &&
              back->programs[i].program_map_PID == want.program_map_PID,
          "a built PAT's programs are the chosen ones, in order");
  }
  FreePAT(back);
}

void Pmt(MPEG_PMT* pmt, std::uint16_t video, std::uint16_t audio, std::uint16_t pcr) {
  std::uint32_t length = 0;
  std::uint8_t* section = nullptr;
  if (BuildPMT(pmt, &length, &section, video, audio, pcr) != noError) return;
  const Bytes s = Sound(section, length, 0x02);
  DataArray again({s}, pmt->PID);
  MPEG_PMT* back = nullptr;
  Check(ParsePMT(again.get(), &back) < generalError, "a built PMT parses");
  Check(back->program_number == pmt->program_number && back->PCR_PID == pcr, "a built PMT keeps its program");
  const std::set<std::uint16_t> shown = {video, audio, pcr};
  const MPEG_PMT_stream* source = MpegPmtStreams(pmt);
  int at = 0;
  for (int i = 0; i < back->numStreams; ++i) {
    const MPEG_PMT_stream& b = MpegPmtStreams(back)[i];
    Check(shown.count(b.elementary_PID) == 1, "a built PMT holds only the shown PIDs");
    while (at < pmt->numStreams && source[at].elementary_PID != b.elementary_PID) ++at;
    Check(at < pmt->numStreams, "a built PMT's streams are the received ones, in order");
    Check(b.stream_type == source[at].stream_type && b.descriptor_length == source[at].descriptor_length,
          "a built PMT keeps a stream's type and descriptors");
    ++at;
  }
  // The program descriptors are the received ones without the CA descriptors.
  for (std::uint32_t i = 0; i + 2 <= back->descriptor_length; i += 2u + back->descriptors[i + 1])
    Check(back->descriptors[i] != 0x09, "a built PMT carries no CA descriptor");
  FreePMT(back);
}

void Sit(const MPEG_PAT* pat, MPEG_PMT* pmt) {
  MPEG_PMT* pmts[1] = {pmt};
  std::uint32_t length = 0;
  std::uint8_t* section = nullptr;
  if (BuildSIT(pat, pmts, 1, &length, &section) != noError) return;
  Sound(section, length, 0x7F);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  halyard::fuzz::QuietStdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const std::uint32_t count = in.U8() & 0x0F;
  const Bytes patSection = halyard::fuzz::TakeSection(in);
  DataArray pmtData({halyard::fuzz::TakeSection(in)}, 0x100);
  const std::uint16_t video = in.U16() & 0x1FFF, audio = in.U16() & 0x1FFF, pcr = in.U16() & 0x1FFF;
  MPEG_PAT* pat = nullptr;
  if (patSection.empty() || ParsePatSection(patSection.data(), &pat) >= generalError) pat = nullptr;
  MPEG_PMT* pmt = nullptr;
  if (pmtData.sections().front().empty() || ParsePMT(pmtData.get(), &pmt) >= generalError) pmt = nullptr;
  if (pat != nullptr) Pat(pat, in, count);
  if (pmt != nullptr) Pmt(pmt, video, audio, pcr);
  if (pat != nullptr && pmt != nullptr) Sit(pat, pmt);
  if (pmt != nullptr) FreePMT(pmt);
  if (pat != nullptr) FreePAT(pat);
  return 0;
}
