// Transport driver, "/dev/QVTransport": the disk streamer (group 3). Feeds
// a stream file (a path under the root) into TU_TSD2, paced by its PCR or,
// without the paced flag, as fast as the demultiplexer takes it.
#include <cstring>

#include "halyard/board/board.h"
#include "halyard/board/driver.h"
#include "halyard/hostroot.h"
#include "transport_runtime.h"

namespace halyard::board::transport {
namespace {

constexpr int kDiskTsd = 2;  // TU_TSD2

int Stream(Call&, StreamFromDiskBlock* b) {
  // The name must end inside its field.
  std::size_t n = strnlen(b->path, sizeof b->path);
  if (n == sizeof b->path) {
    b->result = 3728;  // rangeError
    return 0;
  }
  std::string name(b->path, n);
  Runtime& rt = Runtime::Get();
  {
    std::lock_guard<std::mutex> lock(rt.mu);
    rt.SameBoard();
    rt.NewSource(kDiskTsd);
  }
  int err = rt.streamer.Start(HostPath(name), name, (b->flag & kStreamPaced) != 0,
                              [&rt](const std::uint8_t* p, std::size_t count) { rt.Feed(kDiskTsd, p, count); });
  b->result = err == 0 ? 0 : 3711;  // notFoundError: no such stream file
  return 0;
}

int Control(Call& c) {
  ts::DiskStreamer& s = Runtime::Get().streamer;
  switch (c.request) {
    case kCancelDiskStream: s.Cancel(); break;
    case kDiskStreamerPause: s.Pause(); break;
    case kDiskStreamerResume: s.Resume(); break;
    case kDiskStreamerSeek: {
      auto* b = static_cast<SeekBlock*>(c.block);
      if (b == nullptr) return Fail(EFAULT);
      s.Seek(b->position);
      break;
    }
    default: break;
  }
  return 0;
}

int Info(Call&, StreamerInfoBlock* b) {
  ts::StreamerStatus st = Runtime::Get().streamer.Status();
  DiskStreamerStatus& out = b->status;
  std::memset(&out, 0, sizeof out);
  std::strncpy(out.fileName, st.name.c_str(), sizeof out.fileName - 1);
  out.active = st.active ? 1 : 0;
  out.position = static_cast<std::uint32_t>(st.position);
  out.totalPackets = static_cast<std::uint32_t>(st.totalPackets);
  out.packetsSentHigh = static_cast<std::uint32_t>(st.packetsSent >> 32);
  out.packetsSentLow = static_cast<std::uint32_t>(st.packetsSent);
  out.syncLosses = static_cast<std::uint32_t>(st.syncLosses);
  out.runs = st.runs;
  out.paced = st.paced ? 1 : 0;
  out.paused = st.paused ? 1 : 0;
  b->result = 0;
  return 0;
}

const RequestHandler kRequests[] = {
    {kStreamTransportFromDisk, WithBlock<Stream>},
    {kCancelDiskStream, Control},
    {kDiskStreamerPause, Control},
    {kDiskStreamerResume, Control},
    {kDiskStreamerGetInfo, WithBlock<Info>},
    {kDiskStreamerSeek, Control},
};

}  // namespace
HALYARD_DRIVER(transport_disk, kRequests, .name = "transport.disk", .node = kNode)

}  // namespace halyard::board::transport
