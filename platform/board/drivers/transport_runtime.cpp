#include "transport_runtime.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "halyard/bigendian.h"
#include "halyard/board/board.h"
#include "halyard/board/driver.h"
#include "halyard/board/gfx_blocks.h"
#include "halyard/board/transport.h"
#include "halyard/ts/ts_packet.h"

namespace halyard::board::transport {
namespace {

std::uint64_t Clock27() {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::chrono::steady_clock::now().time_since_epoch())
                .count();
  return static_cast<std::uint64_t>(ns) * 27 / 1000;
}

std::size_t Align8(std::size_t n) { return (n + 7) & ~std::size_t{7}; }

}  // namespace

Runtime& Runtime::Get() {
  static Runtime* rt = new Runtime;  // lives to the end: activity threads may still run
  return *rt;
}

int TsdIndex(std::uint32_t handle) {
  if (handle <= kTsdHandleBase || handle > kTsdHandleBase + kTsdCount) return -1;
  return static_cast<int>(handle - kTsdHandleBase - 1);
}

bool WindowMapped() {
  long page = sysconf(_SC_PAGESIZE);
  return msync(reinterpret_cast<void*>(std::uintptr_t{QV_RESERVED_WINDOW_ADDRESS}),
               static_cast<std::size_t>(page), MS_ASYNC) == 0;
}

std::uint64_t Runtime::Stc27() { return Clock27() + static_cast<std::uint64_t>(stcOffset27); }

std::uint32_t Runtime::WindowAlloc(std::uint32_t size) {
  if (gfxFd < 0) gfxFd = board::Open("/dev/QVGFX", O_RDWR);
  if (gfxFd < 0) return 0;
  memalloc_t b{size, 0, 0};
  if (board::Request(gfxFd, QVGFX_RESERVED_ALLOC, &b) < 0 || b.err != 0) return 0;
  if (b.block == 0) {
    // Offset 0 would read as "no data" on the FIFO: keep that block, take another.
    b = memalloc_t{size, 0, 0};
    if (board::Request(gfxFd, QVGFX_RESERVED_ALLOC, &b) < 0 || b.err != 0 || b.block == 0) return 0;
  }
  outstanding[b.block] = size;
  return b.block;
}

void Runtime::WindowFree(std::uint32_t offset) {
  outstanding.erase(offset);
  if (gfxFd < 0) return;
  memfree_t b{offset};
  board::Request(gfxFd, QVGFX_RESERVED_FREE, &b);
}

void Runtime::Feed(int index, const std::uint8_t* packets, std::size_t count) {
  std::lock_guard<std::mutex> lock(mu);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* p = packets + i * ts::kPacketSize;
    FeedOne(index, p);
    int chained = tsds[index].chainedTo;
    if (chained >= 0 && chained != index) FeedOne(chained, p);
  }
}

void Runtime::FeedOne(int index, const std::uint8_t* packet) {
  Tsd& t = tsds[index];
  if (!t.started) {
    ++t.dropped;
    return;
  }
  std::uint8_t copy[ts::kPacketSize];
  if (t.errorEvery != 0 && ++t.errorCounter >= t.errorEvery) {
    // The deliberate error: one byte of the packet body inverted.
    t.errorCounter = 0;
    std::memcpy(copy, packet, sizeof copy);
    copy[10] ^= 0xFF;
    packet = copy;
    ++t.corrupted;
  }
  ++t.packets;
  std::uint16_t pid = ts::PacketPid(packet);
  t.seen.set(pid);
  for (auto& tap : taps) tap(index, packet);

  bool pcrPid = static_cast<int>(pid) == t.pcrPid;
  bool wantPcr = pcrPid;
  for (auto& [id, ref] : pcrRefs) wantPcr |= ref.tsd == index && ref.pid == pid;
  if (wantPcr) {
    ts::PacketHeader h;
    if (ts::ParsePacket(packet, &h) == ts::PacketStatus::kOk && h.hasPcr) {
      if (pcrPid && pcrEnabled && t.pcrLock)
        stcOffset27 = static_cast<std::int64_t>(h.pcr) - static_cast<std::int64_t>(Clock27());
      for (auto& [id, ref] : pcrRefs) {
        if (ref.tsd == index && ref.pid == pid) {
          ref.havePcr = true;
          ref.lastPcr = h.pcr;
        }
      }
    }
  }

  for (auto& [id, m] : monitors) {
    if (m->tsd == index && m->pid == pid) m->engine->Packet(packet);
  }
  for (auto& [id, d] : pes) {
    if (d.tsd != index || !d.started || (pid != d.pid && pid != d.pid2)) continue;
    ts::PacketHeader h;
    if (ts::ParsePacket(packet, &h) != ts::PacketStatus::kOk || !h.hasPayload) continue;
    if (d.lastCc >= 0 && h.continuity != ((d.lastCc + 1) & 0x0F) && h.continuity != d.lastCc) ++pesErrors;
    d.lastCc = h.continuity;
    ++d.packets;
    d.bytes += h.payloadSize;
    if (h.payloadUnitStart) {
      ++d.pesStarts;
      pesArrived.notify_all();
      auto a = arrivals.find(d.arrival);
      if (a != arrivals.end()) {
        std::uint32_t word = kArrivalPes;
        FifoPush(a->second, &word, sizeof word);
      }
    }
  }
  for (auto& [id, m] : tsc) {
    if (m.tsd != index || m.pid != pid) continue;
    int bits = packet[3] >> 6;
    if (m.bits >= 0 && bits != m.bits) {
      TscEventRecord e{pid, 1, static_cast<std::uint32_t>(bits)};
      FifoPush(m.fifo, &e, sizeof e);
    }
    m.bits = bits;
  }
}

void PsiMonitor::Post(std::uint32_t code, std::uint32_t data) {
  if (fifoFull) {
    PSIEventRecord full{id, ts::kEvFifoFull, pid, 0};
    if (FifoPush(fifo, &full, sizeof full) < 0) {
      if (data != 0) rt->WindowFree(data);
      ++droppedForFullFifo;
      return;
    }
    fifoFull = false;
  }
  PSIEventRecord e{id, code, pid, data};
  if (FifoPush(fifo, &e, sizeof e) < 0) {
    // The user task is not reading: the data goes back, the user hears of
    // it once there is room again.
    if (data != 0) rt->WindowFree(data);
    ++droppedForFullFifo;
    fifoFull = true;
  }
}

void PsiMonitor::Event(int code) { Post(static_cast<std::uint32_t>(code), 0); }

void PsiMonitor::Deliver(int code, const std::vector<const std::vector<std::uint8_t>*>& sections) {
  std::size_t max = static_cast<std::size_t>(engine->config().maxSections);
  std::size_t head = Align8(PSIDataArrayBytes(max));
  std::size_t total = head;
  for (const auto* s : sections) total += Align8(s->size());
  std::uint32_t off = rt->WindowAlloc(static_cast<std::uint32_t>(total));
  if (off == 0) {
    Event(ts::kEvMemoryError);
    return;
  }
  auto* base = reinterpret_cast<std::uint8_t*>(std::uintptr_t{QV_RESERVED_WINDOW_ADDRESS} + off);
  std::memset(base, 0, head);
  auto* array = reinterpret_cast<PSIDataArray*>(base);
  array->psiCtl = kMonitorHandleBase + id;
  array->pid = pid;
  array->numSections = static_cast<std::int32_t>(sections.size());
  array->maxSections = static_cast<std::int32_t>(max);
  array->kernPSIDataArray = off;
  std::size_t at = head;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    std::memcpy(base + at, sections[i]->data(), sections[i]->size());
    array->sectPtr[i] = off + at;  // driver values: offsets in the window
    at += Align8(sections[i]->size());
  }
  Post(static_cast<std::uint32_t>(code), off);
}

// --- board-side view -------------------------------------------------------

bool WaitStreamerIdle(int timeout_ms) {
  return Runtime::Get().streamer.WaitIdle(std::chrono::milliseconds(timeout_ms));
}

std::uint64_t TsdPackets(int index) {
  Runtime& rt = Runtime::Get();
  std::lock_guard<std::mutex> lock(rt.mu);
  return index >= 0 && index < kTsdCount ? rt.tsds[index].packets : 0;
}

std::uint64_t TsdDroppedPackets(int index) {
  Runtime& rt = Runtime::Get();
  std::lock_guard<std::mutex> lock(rt.mu);
  return index >= 0 && index < kTsdCount ? rt.tsds[index].dropped : 0;
}

int OutstandingSectionBlocks() {
  Runtime& rt = Runtime::Get();
  std::lock_guard<std::mutex> lock(rt.mu);
  return static_cast<int>(rt.outstanding.size());
}

int ActivePsiMonitors() {
  Runtime& rt = Runtime::Get();
  std::lock_guard<std::mutex> lock(rt.mu);
  return static_cast<int>(rt.monitors.size());
}

std::string MonitorCounters(std::uintptr_t kernPsiCtrl) {
  Runtime& rt = Runtime::Get();
  std::lock_guard<std::mutex> lock(rt.mu);
  auto it = rt.monitors.find(static_cast<std::uint32_t>(kernPsiCtrl - kMonitorHandleBase));
  if (kernPsiCtrl <= kMonitorHandleBase || it == rt.monitors.end()) return "";
  const ts::SectionCounters& c = it->second->engine->counters();
  std::string out;
  auto add = [&](const char* name, std::uint64_t v) {
    out += std::string(out.empty() ? "" : " ") + name + "=" + std::to_string(v);
  };
  add("packets", c.packets);
  add("sections", c.sections);
  add("delivered", c.delivered);
  add("crc", c.crcErrors);
  add("lost", c.lostPackets);
  add("duplicates", c.duplicates);
  add("scrambled", c.scrambled);
  add("malformed", c.malformed);
  add("toobig", c.tooBig);
  add("filtered", c.filtered);
  add("fifofull", it->second->droppedForFullFifo);
  return out;
}

}  // namespace halyard::board::transport
