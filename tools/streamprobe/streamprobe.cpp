// Plays stream files under the root through the disk streamer of a loaded
// board and prints their PAT and PMTs as the library parses them.
//
//   streamprobe /udma/streams/clip.ts [...]
//
// Exit status: 0 when every file gave its PAT and PMTs, 1 otherwise; the
// errors go to standard error.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "graphics_library.h"
#include "halyard/board/transport_blocks.h"
#include "halyard/bringup.h"
#include "halyard/hostroot.h"
#include "mpeg_si.h"
#include "pes_library.h"
#include "sysinit.h"
#include "transport_library.h"

namespace {

namespace tp = halyard::board::transport;

constexpr std::uint32_t kTableWait = 300;  // ticks

// The streamer reports a file it cannot read only as a general error.
bool Readable(const char* path) {
  int fd = ::open(halyard::HostPath(path).c_str(), O_RDONLY);
  if (fd < 0) {
    std::fprintf(stderr, "streamprobe: cannot open %s: %s\n", path, std::strerror(errno));
    return false;
  }
  ::close(fd);
  return true;
}

bool Probe(TSD_HANDLE tsd, const char* path) {
  std::printf("== %s\n", path);
  if (!Readable(path)) return false;
  ErrCode rc = StreamTransportFromDisk(path, tp::kStreamPaced);
  if (rc != noError) {
    std::fprintf(stderr, "streamprobe: cannot stream %s: %s\n", path, ErrorString(rc));
    return false;
  }
  MPEG_PAT* pat = nullptr;
  rc = GetPAT(tsd, &pat, kTableWait);
  if (rc != noError || pat == nullptr) {
    std::fprintf(stderr, "streamprobe: no PAT in %s: %s\n", path, ErrorString(rc));
    CancelDiskStream();
    return false;
  }
  PrintPAT(pat);
  bool ok = true;
  for (int i = 0; i < pat->numPrograms; ++i) {
    const auto number = static_cast<std::uint16_t>(pat->programs[i].program_number);
    const auto pid = static_cast<std::uint16_t>(pat->programs[i].program_map_PID);
    if (number == 0) continue;  // the network PID
    // A short file may have ended while earlier tables were read.
    DiskStreamerStatus st{};
    if (diskStreamerGetInfo(&st) == noError && !st.active)
      StreamTransportFromDisk(path, tp::kStreamPaced);
    MPEG_PMT* pmt = nullptr;
    rc = GetPMT(tsd, pid, number, &pmt, kTableWait);
    if (rc != noError || pmt == nullptr) {
      std::fprintf(stderr, "streamprobe: no PMT for program %u: %s\n", number, ErrorString(rc));
      ok = false;
      continue;
    }
    PrintPMT(pmt);
    std::uint16_t video = 0, audio = 0, pcr = 0, second = 0;
    std::uint32_t audioType = 0;
    if (GetElementaryPIDs(pmt, &video, &audio, &pcr, &second, &audioType, nullptr) == noError)
      std::printf("program %u: video PID 0x%04x, audio PID 0x%04x, PCR PID 0x%04x\n", number, video,
                  audio, pcr);
    FreePMT(pmt);
  }
  FreePAT(pat);
  CancelDiskStream();
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0) {
    std::fprintf(stderr, "usage: streamprobe STREAM-PATH...\n");
    return argc < 2 ? 1 : 0;
  }
  // Without the drivers every library call below ends in an assertion.
  if (!GraphicsInit()) {
    halyard::SayWhyBringUpFailed("streamprobe", errno);
    return 1;
  }
  Ravelin_Init();
  TSD_HANDLE tsd = Demux_getTSD(tp::TU_TSD2);
  if (tsd == 0) {
    std::fprintf(stderr, "streamprobe: no transport unit (is the board loaded?)\n");
    Ravelin_Terminate();
    return 1;
  }
  Demux_tsdStart(tsd, 0x8000);
  bool ok = true;
  for (int i = 1; i < argc; ++i) ok = Probe(tsd, argv[i]) && ok;
  Ravelin_Terminate();
  return ok ? 0 : 1;
}
