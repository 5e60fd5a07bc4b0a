// A stream file as the disk streamer finds it: packets lost, cut or shifted
// anywhere, the sync byte to be found again. Everything it delivers is a
// whole packet of the file, in file order, starting with the sync byte, and
// a file of whole packets arrives whole without a search.
#include <algorithm>
#include <chrono>
#include <mutex>
#include <vector>

#include "halyard/ts/disk_streamer.h"
#include "halyard/ts/ts_packet.h"
#include "support.h"

namespace {

using halyard::fuzz::Bytes;
using halyard::fuzz::Check;
namespace ts = halyard::ts;

constexpr std::size_t kPacket = 188;

ts::DiskStreamer* streamer = nullptr;
std::string path;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  streamer = new ts::DiskStreamer;  // never destroyed: its thread ends with each stream
  path = halyard::fuzz::Root() + "/stream.ts";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  halyard::fuzz::WriteRootFile("/stream.ts", data, size);
  std::mutex mu;
  Bytes got;
  auto sink = [&](const std::uint8_t* packets, std::size_t count) {
    std::lock_guard<std::mutex> lock(mu);
    got.insert(got.end(), packets, packets + count * kPacket);
  };
  Check(streamer->Start(path, "fuzz", false, sink) == 0, "a stream file opens");
  Check(streamer->WaitIdle(std::chrono::seconds(30)), "a stream file ends");
  const ts::StreamerStatus st = streamer->Status();
  std::lock_guard<std::mutex> lock(mu);
  Check(got.size() % kPacket == 0 && got.size() <= size, "whole packets, no more than the file holds");
  Check(st.packetsSent == got.size() / kPacket, "the count sent is what arrived");
  // Each packet is the file's bytes at a place after the one before.
  const std::uint8_t* from = data;
  const std::uint8_t* end = data + size;
  for (std::size_t at = 0; at < got.size(); at += kPacket) {
    Check(got[at] == ts::kSyncByte, "a packet starts with the sync byte");
    const std::uint8_t* found = std::search(from, end, got.begin() + at, got.begin() + at + kPacket);
    Check(found != end, "a packet is the file's, in file order");
    from = found + kPacket;
  }
  bool whole = size % kPacket == 0;
  for (std::size_t at = 0; whole && at < size; at += kPacket) whole = data[at] == ts::kSyncByte;
  if (whole) {
    Check(got.size() == size && std::equal(got.begin(), got.end(), data), "a file of whole packets arrives whole");
    Check(st.syncLosses == 0, "a file of whole packets needs no search");
  }
  return 0;
}
