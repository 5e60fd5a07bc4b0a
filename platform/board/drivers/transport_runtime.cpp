/*
 * Takes in transport packets through Feed and hands each one to the section monitors, PES and
 * scrambling monitors and decoder routes of its input. Finished sections come back through
 * PsiMonitor::Deliver, which copies them into a window block and posts its offset on a FIFO;
 * finished PES units go straight to the video or audio decoder. Counts gather in each input's
 * delta until Publish, called from a background thread, adds them to the shared record. One mutex,
 * mu, covers this state: functions that do not lock it themselves, such as WindowAlloc or
 * NewSource, expect the caller to hold it.
 */
#include "transport_runtime.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <thread>

#include "halyard/bigendian.h"
#include "halyard/board/audio_stream.h"
#include "halyard/board/board.h"
#include "halyard/board/driver.h"
#include "halyard/board/gfx_blocks.h"
#include "halyard/board/transport.h"
#include "halyard/ts/ts_packet.h"
#include "transport_state.h"

namespace halyard::board::transport {
namespace {

// Monotonic time in 27 MHz ticks, so wall-clock changes do not move it. Multiplying before
// dividing keeps the fraction until the end: 1,000,000,000 ns gives 27,000,000 ticks and 100 ns
// gives 2.
std::uint64_t Clock27() {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::chrono::steady_clock::now().time_since_epoch())
                .count();
  return static_cast<std::uint64_t>(ns) * 27 / 1000;
}

// Rounds up to a multiple of 8: 13 becomes 16, while 16 and 0 stay as they are.
std::size_t Align8(std::size_t n) { return (n + 7) & ~std::size_t{7}; }

}  // namespace

Runtime& Runtime::Get() {
  static Runtime* rt = [] {
    auto* r = new Runtime;  // lives to the end: activity threads may still run
    // A fork while the publisher holds the lock would leave it held for
    // ever in the child; the child starts its own publisher when it needs one.
    pthread_atfork([] { Get().mu.lock(); }, [] { Get().mu.unlock(); },
                   [] {
                     Runtime& c = Get();
                     // A fork copies only the calling thread, so the flag inherited from the
                     // parent would wrongly say that a publisher is running.
                     c.publisherStarted_ = false;
                     c.mu.unlock();
                   });
    return r;
  }();
  return *rt;
}

// Handles run from kTsdHandleBase + 1 to kTsdHandleBase + kTsdCount and map to 0 up to kTsdCount -
// 1. The bare base is not a valid handle.
int TsdIndex(std::uint32_t handle) {
  if (handle <= kTsdHandleBase || handle > kTsdHandleBase + kTsdCount) return -1;
  return static_cast<int>(handle - kTsdHandleBase - 1);
}

// msync fails on an unmapped address, which makes it a probe that never touches the memory and so
// cannot fault. Only the window's first page is tested.
bool WindowMapped() {
  long page = sysconf(_SC_PAGESIZE);
  return msync(reinterpret_cast<void*>(std::uintptr_t{QV_RESERVED_WINDOW_ADDRESS}),
               static_cast<std::size_t>(page), MS_ASYNC) == 0;
}

// The offset may be negative; unsigned addition wraps to the right result. A clock of 1000 and an
// offset of -300 give 700.
std::uint64_t Runtime::Stc27() { return Clock27() + static_cast<std::uint64_t>(stcOffset27); }

// Returns the block's offset in the window, or 0 for failure.
std::uint32_t Runtime::WindowAlloc(std::uint32_t size) {
  memalloc_t b{size, 0, 0};
  if (RequestKept(&gfxFd, "/dev/QVGFX", QVGFX_RESERVED_ALLOC, &b) < 0 || b.err != 0) return 0;
  if (b.block == 0) {
    // Offset 0 would read as "no data" on the FIFO: keep that block, take another.
    b = memalloc_t{size, 0, 0};
    if (RequestKept(&gfxFd, "/dev/QVGFX", QVGFX_RESERVED_ALLOC, &b) < 0 || b.err != 0 || b.block == 0)
      return 0;
  }
  // This entry is what lets FreeBlock and LastSection recognise the offset as one that was handed
  // out.
  outstanding[b.block] = size;
  return b.block;
}

void Runtime::WindowFree(std::uint32_t offset) {
  outstanding.erase(offset);
  if (gfxFd < 0) return;
  memfree_t b{offset};
  RequestKept(&gfxFd, "/dev/QVGFX", QVGFX_RESERVED_FREE, &b);
}

void Runtime::Forget() {
  // Must come before mu is locked: Feed needs mu, so waiting here for a running feed while holding
  // it would never end.
  streamer.Cancel();
  std::lock_guard<std::mutex> lock(mu);
  for (Tsd& t : tsds) t = Tsd{};
  monitors.clear();
  pes.clear();
  arrivals.clear();
  tsc.clear();
  dma.clear();
  pcrRefs.clear();
  outstanding.clear();
  pesErrors = 0;
  stcOffset27 = 0;
  pcrEnabled = true;
  if (gfxFd >= 0) board::Close(gfxFd);
  // With -1 here WindowFree drops only its own record and does not call the device.
  gfxFd = -1;
}

void Runtime::Feed(int index, const std::uint8_t* packets, std::size_t count) {
  std::lock_guard<std::mutex> lock(mu);
  RefreshRoutes();
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* p = packets + i * ts::kPacketSize;
    FeedOne(index, p);
    // Chaining goes one step only: if input 0 is chained to 1 and 1 to 2, a packet fed to 0
    // reaches 0 and 1. An input chained to itself is not fed twice.
    int chained = tsds[index].chainedTo;
    if (chained >= 0 && chained != index) FeedOne(chained, p);
  }
}

void Runtime::FeedOne(int index, const std::uint8_t* packet) {
  Tsd& t = tsds[index];
  // A stopped input only counts the packet as dropped; taps, monitors and routes do not see it.
  if (!t.started) {
    ++t.dropped;
    ++t.delta.dropped;
    return;
  }
  std::uint8_t copy[ts::kPacketSize];
  // With errorEvery at 100, 99 packets pass unchanged and the 100th is altered; 0 turns this off
  // and the counter stands still. The change is made in a copy because Feed may pass the same
  // bytes on to a chained input.
  if (t.errorEvery != 0 && ++t.errorCounter >= t.errorEvery) {
    // The deliberate error: one byte of the packet body inverted.
    t.errorCounter = 0;
    std::memcpy(copy, packet, sizeof copy);
    copy[10] ^= 0xFF;
    packet = copy;
    ++t.corrupted;
  }
  ++t.packets;
  ++t.delta.packets;
  std::uint16_t pid = ts::PacketPid(packet);
  t.seen.set(pid);
  // Taps see the packet after any deliberate error and even when it does not parse.
  for (auto& tap : taps) tap(index, packet);

  ts::PacketHeader h;
  bool parsed = ts::ParsePacket(packet, &h) == ts::PacketStatus::kOk;
  if (parsed) Count(t, h);

  if (parsed && h.hasPcr) {
    bool pcrPid = static_cast<int>(pid) == t.pcrPid;
    // The offset is chosen so that Stc27 equals the PCR at this moment. A PCR of 5000 at clock
    // 8000 gives -3000, and at clock 8100 the STC reads 5100.
    if (pcrPid && pcrEnabled && t.pcrLock)
      stcOffset27 = static_cast<std::int64_t>(h.pcr) - static_cast<std::int64_t>(Clock27());
    for (auto& [id, ref] : pcrRefs) {
      if (ref.tsd == index && ref.pid == pid) {
        ref.havePcr = true;
        ref.lastPcr = h.pcr;
      }
    }
  }

  for (auto& [id, m] : monitors) {
    if (m->tsd != index || m->pid != pid) continue;
    // A copy, not a reference: the engine's counters move during Packet and the difference is what
    // this packet added. The losses on the next line are also sampled beforehand, because Deliver
    // and Post can raise them from inside that call.
    const ts::SectionCounters before = m->engine->counters();
    std::uint64_t lostBefore = m->memoryErrors + m->droppedForFullFifo;
    m->engine->Packet(packet);
    const ts::SectionCounters& after = m->engine->counters();
    auto add = [](std::uint32_t& to, std::uint64_t now, std::uint64_t was) {
      to += static_cast<std::uint32_t>(now - was);
    };
    ++t.delta.sectionPackets;
    if (parsed) t.delta.sectionBytes += static_cast<std::uint32_t>(h.payloadSize);
    add(t.delta.crcErrors, after.crcErrors, before.crcErrors);
    add(t.delta.psiSync, after.syncErrors + after.malformed, before.syncErrors + before.malformed);
    add(t.delta.psiTooBig, after.tooBig, before.tooBig);
    add(t.delta.psiOverflow, after.tableErrors, before.tableErrors);
    add(t.delta.psiMemory, m->memoryErrors + m->droppedForFullFifo, lostBefore);
  }
  // Section monitors have already had the raw packet; everything below relies on parsed header
  // fields.
  if (!parsed) return;
  for (auto& [id, d] : pes) {
    if (d.tsd != index || !d.started || (pid != d.pid && pid != d.pid2) || !h.hasPayload) continue;
    // The 4-bit counter wraps, so 0 after 15 is in order, and a repeated value is taken as a
    // duplicate packet. A 2 after 0 counts as one error.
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
    // The top two bits of the fourth header byte are the scrambling control: 0x9F gives 2. An
    // event goes out only when they differ from an earlier value, so the first packet is silent.
    int bits = packet[3] >> 6;
    if (m.bits >= 0 && bits != m.bits) {
      TscEventRecord e{pid, 1, static_cast<std::uint32_t>(bits)};
      FifoPush(m.fifo, &e, sizeof e);
    }
    m.bits = bits;
  }
  for (auto& r : routes) {
    if (r->tsd != index || r->pid != pid) continue;
    r->pes.Packet(h, [&](const ts::PesUnit& u) { Deliver(*r, u); });
    const ts::PesCounters& c = r->pes.counters();
    // The assembler's counters are running totals; the route remembers the last value so that only
    // the increase enters the delta.
    if (c.headerErrors != r->headerErrors) {
      t.delta.pesErrors += static_cast<std::uint32_t>(c.headerErrors - r->headerErrors);
      r->headerErrors = c.headerErrors;
    }
    r->overflows = c.overflows;
  }
}

// What the input itself sees of a packet: transport errors, continuity of
// every PID but the null packets, signalled discontinuities, the PCR.
void Runtime::Count(Tsd& t, const ts::PacketHeader& h) {
  InputCounters& d = t.delta;
  if (h.transportError) {
    ++d.tsErrors;
    return;  // nothing else in the packet can be trusted
  }
  if (h.discontinuity) ++d.discontinuities;
  if (h.pid != ts::kNullPid && h.hasPayload) {
    // The last counter is stored even after an error, so one gap is counted once: 4, 7, 8 gives a
    // single error, at 7.
    std::int8_t& last = t.cc[h.pid];
    if (last >= 0 && !h.discontinuity && h.continuity != last && h.continuity != ((last + 1) & 0x0F))
      ++d.continuity;
    last = static_cast<std::int8_t>(h.continuity);
  }
  if (!h.hasPcr) return;
  // The PCR PID set on the input, or else the first that carries one.
  if (t.pcrPid >= 0) t.statsPcrPid = t.pcrPid;
  // Without a chosen PID the first PID that carries a PCR is kept until NewSource clears it, so
  // the distances below compare PCRs of one clock.
  if (t.statsPcrPid < 0) t.statsPcrPid = h.pid;
  if (h.pid != t.statsPcrPid) return;
  ++d.pcrPackets;
  if (t.havePcr) {
    // Forward distance in the 27 MHz clock, modulo its wrap.
    std::uint64_t ahead = (h.pcr + ts::kPcrWrap - t.lastPcr) % ts::kPcrWrap;
    constexpr std::uint64_t kLate = 27000000 / 10;  // PCRs are at most 100 ms apart
    constexpr std::uint64_t kJump = 27000000;       // further than a second: a new time base
    // A step of 3,000,000 ticks is late and one of 30,000,000 is a reset. A PCR that goes
    // backwards wraps to a very large distance and so also counts as a reset.
    if (h.discontinuity || ahead > kJump) {
      ++d.pcrResets;
    } else if (ahead > kLate) {
      ++d.pcrLate;
    }
  }
  t.havePcr = true;
  t.lastPcr = h.pcr;
  // Dividing by 27 gives microseconds, times 1000 nanoseconds. Publish computes its current time
  // in the same way, so the two can be subtracted.
  t.lastPcrNs = static_cast<std::int64_t>(Clock27() / 27 * 1000);
}

// Runs with mu held, and so do the decoder calls at its end. They must not call back into anything
// that locks mu, which is not recursive.
void Runtime::Deliver(EsRoute& r, const ts::PesUnit& u) {
  ++r.units;
  r.bytes += u.size;
  if (u.damaged) ++r.damaged;
  if (u.hasPts) r.lastPts = u.pts;
  ElementaryUnit e;
  static_cast<ts::PesUnit&>(e) = u;
  const Tsd& t = tsds[r.tsd];
  e.clockLocked = pcrEnabled && t.pcrLock && t.pcrPid >= 0 && t.havePcr && t.statsPcrPid == t.pcrPid;
  // Dividing 27 MHz by 300 gives the 90 kHz units of a PTS, and the modulo gives its 33-bit range:
  // 27,000,000 becomes 90,000.
  e.stc = Stc27() / 300 % (std::uint64_t{1} << 33);
  e.routeStart = r.fresh;
  r.fresh = false;
  if (r.kind == kRouteVideo) {
    video::OnElementaryStream(r.owner, e);
  } else {
    audio::OnElementaryStream(r.owner, e);
  }
}

bool Runtime::SameBoard() {
  SharedState* shared = Shared();
  board_ = shared;
  if (shared == nullptr) return false;
  // An unchanged serial means the same board and nothing is reset. A new one drops the routes and
  // unpublished counts, so the new board does not inherit them.
  if (shared->serial == boardSerial_) return true;
  boardSerial_ = shared->serial;
  // Cleared before the NewSource calls below, whose flush would otherwise deliver leftover units
  // to owners from the previous board.
  routes.clear();
  routesKnown = false;
  streamerSyncLosses = streamer.Status().syncLosses;
  publishedOverflows = 0;
  for (int i = 0; i < kTsdCount; ++i) {
    NewSource(i);
    tsds[i].delta = InputCounters{};
  }
  return true;
}

void Runtime::NewSource(int index) {
  // The flush comes first so that the old stream's last units reach the decoders instead of being
  // lost in Reset. It must also precede setting fresh, since Deliver clears that flag.
  FlushRoutes(index);
  for (auto& r : routes) {
    if (r->tsd != index) continue;
    r->pes.Reset();
    r->fresh = true;  // the decoders find the new stream's sync afresh
  }
  Tsd& t = tsds[index];
  // -1 means no packet seen, so the first packet of the new source on each PID is not taken for a
  // gap.
  std::fill(std::begin(t.cc), std::end(t.cc), std::int8_t{-1});
  t.havePcr = false;
  t.statsPcrPid = -1;
}

// The decoders that take a PID now: kept routes keep their assembly.
void Runtime::RefreshRoutes() {
  // Looked up again at every start and every publication: the
  // packets' path does not look for the board each time.
  if (board_ == nullptr && !SameBoard()) return;
  SharedState* shared = board_;
  // Read before the decoders are listed: a change made while the list is being built leaves a
  // newer generation, and the next call rebuilds the routes.
  std::uint32_t generation = shared->routeGeneration.load(std::memory_order_acquire);
  if (routesKnown && generation == routesSeen) return;
  routesKnown = true;
  routesSeen = generation;
  struct Want {
    RouteKind kind;
    EsSource source;
  };
  std::vector<Want> wants;
  EsSource found[kMaxRoutes];
  int n = video::StreamingContexts(found, kMaxRoutes);
  for (int i = 0; i < n; ++i) wants.push_back({kRouteVideo, found[i]});
  n = audio::StreamingStreams(found, kMaxRoutes);
  for (int i = 0; i < n; ++i) wants.push_back({kRouteAudio, found[i]});
  std::vector<std::unique_ptr<EsRoute>> next;
  for (const Want& w : wants) {
    int tsd = TsdIndex(w.source.tsdHandle);
    // Video sources were listed first, so they take their places before audio when there are more
    // than kMaxRoutes.
    if (tsd < 0 || next.size() >= static_cast<std::size_t>(kMaxRoutes)) continue;
    std::unique_ptr<EsRoute> r;
    for (auto& old : routes) {
      // Entries already taken over are null, hence the test on old. A decoder that changes its PID
      // or input does not match and gets a new, empty route.
      if (old && old->kind == w.kind && old->owner == w.source.owner && old->tsd == tsd &&
          old->pid == w.source.pid) {
        r = std::move(old);
        break;
      }
    }
    if (!r) {
      r = std::make_unique<EsRoute>();
      r->kind = w.kind;
      r->owner = w.source.owner;
      r->tsd = tsd;
      r->pid = w.source.pid;
    }
    next.push_back(std::move(r));
  }
  // Old routes that nobody claimed are destroyed here, along with any PES packet still being
  // assembled.
  routes = std::move(next);
}

void Runtime::FlushRoutes(int index) {
  for (auto& r : routes)
    if (r->tsd == index) r->pes.Flush([&](const ts::PesUnit& u) { Deliver(*r, u); });
}

void Runtime::Publish() {
  std::lock_guard<std::mutex> lock(mu);
  ts::StreamerStatus disk = streamer.Status();
  if (board_ == nullptr && !SameBoard()) return;
  SharedState* shared = board_;
  // The end of a stream file ends its last PES packet too.
  if (!disk.active && disk.runs != flushedRuns_) {
    FlushRoutes(kDiskInput);
    // Remembering the run makes the flush happen once for each finished run, although Publish is
    // called again and again.
    flushedRuns_ = disk.runs;
  }
  std::uint64_t nowNs = Clock27() / 27 * 1000;
  // Taken while mu is held. Keep this order, mu first and then the shared lock, wherever both are
  // needed.
  SharedLock g(&shared->lock);
  shared->feeder = static_cast<std::int32_t>(::getpid());
  for (int i = 0; i < kTsdCount; ++i) {
    Tsd& t = tsds[i];
    InputRecord& in = shared->input[i];
    if (i == kDiskInput) {
      // Sync with the 0x47 byte lost and found again by the disk reader.
      std::uint64_t lost = disk.syncLosses >= streamerSyncLosses ? disk.syncLosses - streamerSyncLosses
                                                                 : disk.syncLosses;
      // The loss is the growth since the last round: 7 then 9 adds 2. If the reader's count has
      // started again, say at 3, the whole 3 is added.
      t.delta.syncLost += static_cast<std::uint32_t>(lost);
      t.delta.syncGain += static_cast<std::uint32_t>(lost);
      streamerSyncLosses = disk.syncLosses;
      if (disk.runs != 0) {
        std::snprintf(in.source, sizeof in.source, "%s", disk.name.c_str());
        in.streaming = disk.active;
        in.paused = disk.paused;
        in.position = disk.position;
        in.totalPackets = disk.totalPackets;
      }
    } else if (!t.source.empty()) {
      std::snprintf(in.source, sizeof in.source, "%s", t.source.c_str());
      in.streaming = t.started;
    }
    in.started = t.started;
    in.pcrPid = t.pcrPid;
    in.pcrLockEnabled = t.pcrLock && pcrEnabled;
    // Locked means a PCR on the chosen PID within the last second; the flag therefore falls by
    // itself when the PCRs stop.
    in.pcrLocked = in.pcrLockEnabled && t.pcrPid >= 0 && t.havePcr && t.statsPcrPid == t.pcrPid &&
                   nowNs - static_cast<std::uint64_t>(t.lastPcrNs) < 1000000000ull;
    InputCounters& c = in.counts;
    const InputCounters& d = t.delta;
    c.packets += d.packets;
    c.dropped += d.dropped;
    c.tsErrors += d.tsErrors;
    c.continuity += d.continuity;
    c.discontinuities += d.discontinuities;
    c.pcrPackets += d.pcrPackets;
    c.pcrResets += d.pcrResets;
    c.pcrLate += d.pcrLate;
    c.sectionPackets += d.sectionPackets;
    c.sectionBytes += d.sectionBytes;
    c.crcErrors += d.crcErrors;
    c.psiSync += d.psiSync;
    c.psiMemory += d.psiMemory;
    c.psiTooBig += d.psiTooBig;
    c.psiOverflow += d.psiOverflow;
    c.pesErrors += d.pesErrors;
    c.syncLost += d.syncLost;
    c.syncGain += d.syncGain;
    // Cleared under the same hold of mu that added it, so no count is lost or published twice.
    t.delta = InputCounters{};
  }
  std::uint64_t overflows = 0;
  int n = 0;
  for (auto& r : routes) {
    overflows += r->overflows;
    // Skips only the record; the overflows of the remaining routes are still summed.
    if (n >= kMaxRoutes) continue;
    RouteRecord& out = shared->route[n++];
    out = RouteRecord{};
    out.kind = r->kind;
    out.tsd = static_cast<std::int8_t>(r->tsd);
    out.pid = r->pid;
    out.owner = r->owner;
    out.units = r->units;
    out.bytes = r->bytes;
    out.damaged = r->damaged;
    out.lastPts = r->lastPts;
  }
  shared->routes = n;
  shared->pesOverflows += static_cast<std::uint32_t>(overflows - publishedOverflows);
  publishedOverflows = overflows;
  shared->stc = static_cast<std::uint32_t>(Stc27() / 300);
}

// Often enough for a person or a test to see the inputs move; each round
// costs the playing process a wake-up.
constexpr auto kPublishEvery = std::chrono::milliseconds(200);

void Runtime::StartPublisher() {
  if (publisherStarted_) return;
  publisherStarted_ = true;
  // Wait until the thread runs: its start-up allocates, and a fork during
  // that could leave the allocator locked in the child. Afterwards it only
  // allocates with mu held, which a fork waits for.
  std::promise<void> running;
  std::future<void> ready = running.get_future();
  std::thread([this, &running] {
    running.set_value();
    for (;;) {
      std::this_thread::sleep_for(kPublishEvery);
      bool active = false;
      {
        // The scope ends before Publish, which locks mu itself and would otherwise block on it for
        // ever.
        std::lock_guard<std::mutex> lock(mu);
        for (const Tsd& t : tsds) active |= t.started;
        SameBoard();
        RefreshRoutes();
      }
      // One more after the last input stopped, so the record shows it.
      if (active || wasActive_) Publish();
      wasActive_ = active;
      // The decoders' news for their callbacks, outside the lock.
      audio::DeliverAudioNotices();
    }
  }).detach();
  ready.wait();
}

// A non-zero data is the offset of a window block that passes to the reader with the event; if the
// push fails, the block is freed here. After a loss fifoFull stays set, and the next event must
// first get a kEvFifoFull record through. If that fails as well, the new event is dropped too.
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

// Builds one block with the array header, then the sections, each starting on a multiple of 8.
// With a header of H bytes, sections of 13 and 20 bytes go to H and H + 16, and the block takes H
// + 40. There must be no more than maxSections sections.
void PsiMonitor::Deliver(int code, const std::vector<const std::vector<std::uint8_t>*>& sections) {
  std::size_t max = static_cast<std::size_t>(engine->config().maxSections);
  std::size_t head = Align8(PSIDataArrayBytes(max));
  std::size_t total = head;
  for (const auto* s : sections) total += Align8(s->size());
  std::uint32_t off = rt->WindowAlloc(static_cast<std::uint32_t>(total));
  // Without a block the sections are lost and the user gets a memory error event instead of the
  // original code.
  if (off == 0) {
    ++memoryErrors;
    Event(ts::kEvMemoryError);
    return;
  }
  auto* base = reinterpret_cast<std::uint8_t*>(std::uintptr_t{QV_RESERVED_WINDOW_ADDRESS} + off);
  // Zeroes the header, so sectPtr slots beyond numSections stay 0.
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
  // Hands the block over. Post may already have freed it on return, so base and array must not be
  // used after this.
  Post(static_cast<std::uint32_t>(code), off);
}

// --- board-side view -------------------------------------------------------

bool WaitStreamerIdle(int timeout_ms) {
  // Waits without holding mu, so packets can still be fed meanwhile.
  return Runtime::Get().streamer.WaitIdle(std::chrono::milliseconds(timeout_ms));
}

std::uint64_t TsdPackets(int index) {
  Runtime& rt = Runtime::Get();
  std::lock_guard<std::mutex> lock(rt.mu);
  // An index out of range gives 0. This total is separate from the delta, so Publish does not
  // clear it.
  return index >= 0 && index < kTsdCount ? rt.tsds[index].packets : 0;
}

int OutstandingSectionBlocks() {
  Runtime& rt = Runtime::Get();
  std::lock_guard<std::mutex> lock(rt.mu);
  // Counts section arrays as well as the single sections made by LastSection, until each is freed.
  return static_cast<int>(rt.outstanding.size());
}

int ActivePsiMonitors() {
  Runtime& rt = Runtime::Get();
  std::lock_guard<std::mutex> lock(rt.mu);
  return static_cast<int>(rt.monitors.size());
}

}  // namespace halyard::board::transport
