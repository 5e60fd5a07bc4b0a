// Transport driver, "/dev/QVTransport": the demultiplexer and clock requests
// (group 0) and the ports, unit connections and playback (group 4). Also
// publishes the kernel symbol table at load.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "halyard/board/board.h"
#include "halyard/board/driver.h"
#include "halyard/board/transport.h"
#include "halyard/hostroot.h"
#include "halyard/ts/ts_packet.h"
#include "transport_runtime.h"

namespace halyard::board::transport {
namespace {

// Sent in a block's result field with a return of 0, unlike a bad handle, which makes the request
// itself fail.
constexpr std::uint32_t kIllegalOperation = 3704;
constexpr std::uint32_t kNotFound = 3711;

struct PortConfig {
  // Separates a port that was set up from one whose block is still all zeros; PortConfiguration
  // reports the latter as not found.
  bool configured = false;
  ConfigurePortBlock block{};
};
// Ports and connections are configuration of this process's transport, like
// the rest of the activity.
struct Ports {
  // Indexed by the unit number itself, hence the extra element for TU_PBCK. Check ValidUnit before
  // indexing.
  PortConfig port[TU_PBCK + 1];
  // A unit has at most one source, and a new connection replaces the old. 0 means that none was
  // made.
  std::uint32_t connection[TU_PBCK + 1] = {};  // to -> from
  std::uint32_t input = 0;
  std::uint8_t playback = 0;
  std::uint32_t playbackRate = 0;
  std::uint8_t badPacketFilter = 0;
};
// The handlers hold Runtime::mu while they use this, so ports and TSD state share one lock.
Ports& ports() {
  static Ports p;
  return p;
}

bool ValidUnit(std::uint32_t unit) { return unit >= TU_T0 && unit <= TU_PBCK; }

// A TSD argument: its index, or -1 after setting errno.
int TsdOf(std::uint32_t handle) {
  // Callers return -1 straight away on a negative index, leaving errno as set here.
  int i = TsdIndex(handle);
  if (i < 0) errno = EINVAL;
  return i;
}

// --- group 0 -----------------------------------------------------------------

int SelectInput(Call&, SelectInputBlock* b) {
  std::lock_guard<std::mutex> lock(Runtime::Get().mu);
  ports().input = b->input;
  return 0;
}

int GetTsd(Call&, GetTsdBlock* b) {
  // The demultiplexers themselves, and the four input ports that feed them.
  if (b->unit >= TU_TSD0 && b->unit <= TU_TSD3) {
    // Handles count from 1 above the base, so the base itself is no handle. The unit two past
    // TU_TSD0 gets base + 3, and so does the input port two past TU_T0.
    b->tsd = kTsdHandleBase + (b->unit - TU_TSD0) + 1;
  } else if (b->unit >= TU_T0 && b->unit <= TU_T3) {
    b->tsd = kTsdHandleBase + (b->unit - TU_T0) + 1;
  } else {
    return Fail(EINVAL);
  }
  return 0;
}

int TsdStart(Call&, TsdStartBlock* b) {
  int i = TsdOf(b->tsd);
  if (i < 0) return -1;
  Runtime& rt = Runtime::Get();
  {
    std::lock_guard<std::mutex> lock(rt.mu);
    rt.SameBoard();
    // A new source begins only when a stopped TSD starts; starting a running one just updates its
    // parameter.
    if (!rt.tsds[i].started) rt.NewSource(i);
    rt.tsds[i].started = true;
    rt.tsds[i].param = b->param;
    rt.StartPublisher();
  }
  // Done after the scope above has released Runtime::mu, and just for the second TSD.
  if (i == 1) StartTunerInput();
  return 0;
}

int TsdStop(Call&, TsdBlock* b) {
  int i = TsdOf(b->tsd);
  if (i < 0) return -1;
  Runtime& rt = Runtime::Get();
  std::lock_guard<std::mutex> lock(rt.mu);
  // Cleared before the routes are flushed, both under one lock. The PCR, chaining and display
  // settings stay for the next start.
  rt.tsds[i].started = false;
  rt.FlushRoutes(i);
  return 0;
}

int DeliberateError(Call&, DeliberateErrorBlock* b) {
  int i = TsdOf(b->tsd);
  if (i < 0) return -1;
  Runtime& rt = Runtime::Get();
  std::lock_guard<std::mutex> lock(rt.mu);
  rt.tsds[i].errorEvery = b->packets;
  // Restarts the count, so a new interval is measured from this request and not from packets
  // counted before it.
  rt.tsds[i].errorCounter = 0;
  return 0;
}

int DevReadDma(Call&, DevReadDmaBlock* b) {
  Runtime& rt = Runtime::Get();
  std::lock_guard<std::mutex> lock(rt.mu);
  // The handle must belong to an activated DMA device; an unknown one fails the request instead of
  // giving a result code.
  if (rt.dma.count(b->dev - kDeviceHandleBase) == 0) return Fail(EINVAL);
  b->result = 3721;  // noDataError: the simulation carries no DMA data
  return 0;
}

int DevDiscardDma(Call&, DevDiscardDmaBlock* b) {
  Runtime& rt = Runtime::Get();
  std::lock_guard<std::mutex> lock(rt.mu);
  // There are no data to drop, so checking the handle is all that remains.
  return rt.dma.count(b->dev - kDeviceHandleBase) ? 0 : Fail(EINVAL);
}

int SetPcrPid(Call&, SetPcrPidBlock* b) {
  int i = TsdOf(b->tsd);
  if (i < 0) return -1;
  Runtime& rt = Runtime::Get();
  std::lock_guard<std::mutex> lock(rt.mu);
  // Rejected before anything changes, so a bad PID leaves the old PCR PID and both switches as
  // they were.
  if (b->pid > 0x1FFF) {
    b->result = kIllegalOperation;
    return 0;
  }
  rt.tsds[i].pcrPid = static_cast<int>(b->pid);
  // Choosing a PID also turns on PCR use as a whole and the lock of this TSD. DisablePcr undoes
  // the first, DisablePcrLock the second.
  rt.pcrEnabled = true;
  rt.tsds[i].pcrLock = true;
  b->result = 0;
  return 0;
}

// Serves both chaining and unchaining. Unchaining needs a valid second handle too, although it
// just resets the first TSD to -1, meaning not chained.
int ChainTsd(Call& c, ChainTsdBlock* b) {
  int first = TsdOf(b->first), second = TsdOf(b->second);
  if (first < 0 || second < 0) return -1;
  Runtime& rt = Runtime::Get();
  std::lock_guard<std::mutex> lock(rt.mu);
  rt.tsds[first].chainedTo = c.request == kChainTSD ? second : -1;
  return 0;
}

int GetStc(Call&, StcBlock* b) {
  Runtime& rt = Runtime::Get();
  std::lock_guard<std::mutex> lock(rt.mu);
  // 27 MHz divided by 300 gives 90 kHz. The 32-bit answer wraps after about 13.3 hours.
  b->stc = static_cast<std::uint32_t>(rt.Stc27() / 300);
  return 0;
}

// The STC minus the last PCR of a reference, in 90 kHz units.
bool PcrDelta(std::uint32_t dev, std::int64_t* delta27) {
  // Call with Runtime::mu held. The difference is left in 27 MHz ticks, which the callers divide
  // by 300. It is 0 until a PCR has arrived, and false means an unknown handle.
  Runtime& rt = Runtime::Get();
  auto it = rt.pcrRefs.find(dev - kDeviceHandleBase);
  if (dev <= kDeviceHandleBase || it == rt.pcrRefs.end()) return false;
  *delta27 = it->second.havePcr
                 ? static_cast<std::int64_t>(rt.Stc27()) - static_cast<std::int64_t>(it->second.lastPcr)
                 : 0;
  return true;
}

int GetStcDelta(Call&, StcDeltaBlock* b) {
  std::lock_guard<std::mutex> lock(Runtime::Get().mu);
  std::int64_t d = 0;
  if (!PcrDelta(b->dev, &d)) return Fail(EINVAL);
  // A clock behind the PCR gives a negative delta in two's complement: -300 ticks become -1, sent
  // as 0xFFFFFFFF.
  b->delta = static_cast<std::uint32_t>(d / 300);
  return 0;
}

int GetStcDelta33(Call&, Value64Block* b) {
  std::lock_guard<std::mutex> lock(Runtime::Get().mu);
  std::int64_t d = 0;
  if (!PcrDelta(b->handle, &d)) return Fail(EINVAL);
  // The mask keeps 33 bits, so a delta of -1 is answered as high 1 and low 0xFFFFFFFF.
  std::uint64_t v = static_cast<std::uint64_t>(d / 300) & ((std::uint64_t{1} << 33) - 1);
  b->high = static_cast<std::uint32_t>(v >> 32);
  b->low = static_cast<std::uint32_t>(v);
  return 0;
}

// The lock is held just to read the clock; sleeping with it would stall the other requests.
int StcWait(Call&, StcWaitBlock* b) {
  Runtime& rt = Runtime::Get();
  std::uint32_t now;
  {
    std::lock_guard<std::mutex> lock(rt.mu);
    now = static_cast<std::uint32_t>(rt.Stc27() / 300);
  }
  // A target behind the clock (in 32-bit wrapping arithmetic) returns at once.
  auto ahead = static_cast<std::int32_t>(b->value - now);
  // 90 ticks last 1,000 microseconds. With the clock at 0xFFFFFFFB and a target of 5, the wrapped
  // difference is 10 ticks, or 111 microseconds. A target 2^31 ticks or more ahead, about 6.6
  // hours, counts as past.
  if (ahead > 0) std::this_thread::sleep_for(std::chrono::microseconds(std::int64_t{ahead} * 1000 / 90));
  return 0;
}

int StcDelay(Call&, StcWaitBlock* b) {
  // Here the value is a duration in 90 kHz ticks, not a clock reading, so neither the clock nor
  // the lock is needed. Widening to 64 bits keeps the product from overflowing.
  std::this_thread::sleep_for(std::chrono::microseconds(std::uint64_t{b->value} * 1000 / 90));
  return 0;
}

int FindPid(Call&, FindPidBlock* b) {
  int i = TsdOf(b->tsd);
  if (i < 0) return -1;
  Runtime& rt = Runtime::Get();
  std::lock_guard<std::mutex> lock(rt.mu);
  // The mask keeps the index within the 8,192 possible PIDs; asking for 0x2005 therefore answers
  // for 0x0005.
  b->answer = rt.tsds[i].seen.test(b->pid & 0x1FFF) ? 1 : 0;
  return 0;
}

int ReferencePcr(Call&, ReferencePcrBlock* b) {
  int i = TsdOf(b->tsd);
  if (i < 0) return -1;
  Runtime& rt = Runtime::Get();
  std::lock_guard<std::mutex> lock(rt.mu);
  if (b->pid > 0x1FFF) {
    b->result = kIllegalOperation;
    return 0;
  }
  // DMA devices and PCR references use the same handle base but draw ids from one counter, so a
  // handle of one kind is not found among the other.
  std::uint32_t id = rt.nextId++;
  // Starts without a PCR, which makes the delta requests answer 0 for now.
  rt.pcrRefs[id] = PcrRef{i, static_cast<std::uint16_t>(b->pid), false, 0};
  b->pcr = kDeviceHandleBase + id;
  b->result = 0;
  return 0;
}

int PcrRefRequest(Call& c, DevBlock* b) {
  Runtime& rt = Runtime::Get();
  std::lock_guard<std::mutex> lock(rt.mu);
  auto it = rt.pcrRefs.find(b->dev - kDeviceHandleBase);
  // A handle below the base wraps in the subtraction, so it is compared directly too.
  if (b->dev <= kDeviceHandleBase || it == rt.pcrRefs.end()) return Fail(EINVAL);
  if (c.request == kDeReferencePCR) {
    rt.pcrRefs.erase(it);
  } else {
    // A reset keeps the reference and its handle but forgets the PCR; the delta is 0 again until
    // the next one arrives.
    it->second.havePcr = false;
  }
  return 0;
}

// Takes no block and acts on the transport as a whole. The PCR PIDs stay set, and the next
// SetPcrPid turns PCR use on again.
int DisablePcr(Call&) {
  Runtime& rt = Runtime::Get();
  std::lock_guard<std::mutex> lock(rt.mu);
  rt.pcrEnabled = false;
  return 0;
}

int DisablePcrLock(Call&, TsdBlock* b) {
  int i = TsdOf(b->tsd);
  if (i < 0) return -1;
  Runtime& rt = Runtime::Get();
  std::lock_guard<std::mutex> lock(rt.mu);
  rt.tsds[i].pcrLock = false;
  return 0;
}

int DevActivate(Call&, DevActivateBlock* b) {
  int i = TsdOf(b->tsd);
  if (i < 0) return -1;
  if (b->mainQueueAddr == 0) return Fail(EFAULT);
  Runtime& rt = Runtime::Get();
  std::lock_guard<std::mutex> lock(rt.mu);
  std::uint32_t id = rt.nextId++;
  // The device is created stopped and waits for kDevStart. The PID is cut to 13 bits here, whereas
  // ReferencePcr refuses one that is too large.
  rt.dma[id] = DmaDevice{i, static_cast<std::uint16_t>(b->pid & 0x1FFF), false};
  b->dev = kDeviceHandleBase + id;
  b->result = 0;
  return 0;
}

// Four requests share the lookup and differ in the switch. A request added to the table for this
// handler needs its own case, or it would return success without doing anything.
int DmaRequest(Call& c, DevBlock* b) {
  Runtime& rt = Runtime::Get();
  std::lock_guard<std::mutex> lock(rt.mu);
  auto it = rt.dma.find(b->dev - kDeviceHandleBase);
  if (b->dev <= kDeviceHandleBase || it == rt.dma.end()) return Fail(EINVAL);
  switch (c.request) {
    case kDevDeactivate: rt.dma.erase(it); break;
    case kDevStart: it->second.started = true; break;
    case kDevStop: it->second.started = false; break;
    // The answer is written through this request's own block type, fetched again from the call.
    case kDevStarted: BlockOf<DevStartedBlock>(c)->started = it->second.started; break;
    default: break;
  }
  return 0;
}

int PacketCount(Call&, PacketCountBlock* b) {
  int i = TsdOf(b->tsd);
  if (i < 0) return -1;
  Runtime& rt = Runtime::Get();
  std::lock_guard<std::mutex> lock(rt.mu);
  // The count is cut to 16 bits, so 65,537 packets read as 1. Compare two readings by their
  // difference modulo 65,536.
  b->count = static_cast<std::uint16_t>(rt.tsds[i].packets);
  return 0;
}

int Stc32(Call& c, Value32Block* b) {
  // The handle is checked but does not select a clock: one STC serves all TSDs.
  if (TsdOf(b->handle) < 0) return -1;
  Runtime& rt = Runtime::Get();
  std::lock_guard<std::mutex> lock(rt.mu);
  std::uint64_t stc = rt.Stc27();
  // Two requests share this: one answers in 90 kHz units, the other with the low 32 bits of the 27
  // MHz count, which wrap after about 159 seconds.
  b->value = static_cast<std::uint32_t>(c.request == kGetSTC32 ? stc / 300 : stc);
  return 0;
}

int Stc64(Call& c, Value64Block* b) {
  if (TsdOf(b->handle) < 0) return -1;
  Runtime& rt = Runtime::Get();
  std::lock_guard<std::mutex> lock(rt.mu);
  std::uint64_t stc = rt.Stc27();
  // Either the 33-bit count at 90 kHz or the 27 MHz count modulo ts::kPcrWrap. Both can exceed 32
  // bits, hence the two halves below.
  std::uint64_t v = c.request == kGetSTC33 ? (stc / 300) & ((std::uint64_t{1} << 33) - 1)
                                           : stc % ts::kPcrWrap;
  b->high = static_cast<std::uint32_t>(v >> 32);
  b->low = static_cast<std::uint32_t>(v);
  return 0;
}

int SetTsdDisplay(Call&, SetTsdDisplayBlock* b) {
  int i = TsdOf(b->tsd);
  if (i < 0) return -1;
  Runtime& rt = Runtime::Get();
  std::lock_guard<std::mutex> lock(rt.mu);
  rt.tsds[i].display = b->display;
  b->result = 0;
  return 0;
}

int GetTsdDisplay(Call&, GetTsdDisplayBlock* b) {
  int i = TsdOf(b->tsd);
  if (i < 0) return -1;
  Runtime& rt = Runtime::Get();
  std::lock_guard<std::mutex> lock(rt.mu);
  b->display = rt.tsds[i].display;
  return 0;
}

int GetTransportUnit(Call&, TransportUnitBlock* b) {
  if (!ValidUnit(b->unit)) return Fail(EINVAL);
  std::lock_guard<std::mutex> lock(Runtime::Get().mu);
  // The unit that feeds it, or the unit itself when nothing is connected.
  std::uint32_t from = ports().connection[b->unit];
  b->out = from != 0 ? from : b->unit;
  return 0;
}

// --- group 4 -----------------------------------------------------------------

int ConfigurePort(Call&, ConfigurePortBlock* b) {
  std::lock_guard<std::mutex> lock(Runtime::Get().mu);
  // An unknown port is answered with a result code, while PacketSize and GetTransportUnit fail the
  // request with EINVAL.
  if (!ValidUnit(b->port)) {
    b->result = kNotFound;
    return 0;
  }
  ports().port[b->port].configured = true;
  // The whole block is kept so that PortConfiguration can hand the settings back; configuring
  // again replaces them.
  ports().port[b->port].block = *b;
  b->result = 0;
  return 0;
}

int ConnectUnits(Call&, ConnectUnitsBlock* b) {
  std::lock_guard<std::mutex> lock(Runtime::Get().mu);
  // The receiving unit must be real, but the source may be TU_noUnit.
  if (!ValidUnit(b->to) || (b->from != TU_noUnit && !ValidUnit(b->from))) {
    b->result = kNotFound;
    return 0;
  }
  ports().connection[b->to] = b->from;
  b->result = 0;
  return 0;
}

int PacketSize(Call&, PacketSizeBlock* b) {
  if (!ValidUnit(b->unit)) return Fail(EINVAL);
  std::lock_guard<std::mutex> lock(Runtime::Get().mu);
  std::uint32_t type = ports().port[b->unit].block.streamType;
  // The three DSS stream types have 130-byte packets, the rest 188. A unit never configured is
  // judged by its zeroed block, without an error.
  b->size = (type == TS_DSS || type == TS_PARTIAL_DSS || type == TS_PARTIAL_ANNOTATED_DSS) ? 130 : 188;
  return 0;
}

int PortConfiguration(Call&, PortConfigBlock* b) {
  std::lock_guard<std::mutex> lock(Runtime::Get().mu);
  if (!ValidUnit(b->port) || !ports().port[b->port].configured) {
    b->result = kNotFound;
    return 0;
  }
  const ConfigurePortBlock& p = ports().port[b->port].block;
  // The answer block orders its fields differently from the configuring block, so they are matched
  // one by one; a plain copy would mix them up.
  b->a = p.b;
  b->b = p.streamType;
  b->c = p.c;
  b->d = p.clock;
  b->e = p.sync;
  b->f = p.a;
  b->g = p.clock2;
  b->result = 0;
  return 0;
}

int EnablePlayback(Call&, OnBlock* b) {
  std::lock_guard<std::mutex> lock(Runtime::Get().mu);
  ports().playback = b->on;
  return 0;
}

int PlaybackBitrate(Call&, RateBlock* b) {
  std::lock_guard<std::mutex> lock(Runtime::Get().mu);
  ports().playbackRate = b->rate;
  b->result = 0;
  return 0;
}

int PlaybackIrqs(Call&, PlaybackIrqsBlock* b) {
  b->result = 0;
  return 0;
}

int ConfigurePlayback(Call&, ConfigurePlaybackBlock* b) {
  b->result = 0;
  return 0;
}

int StreamChanged(Call&, UnitBlock* b) {
  return ValidUnit(b->unit) ? 0 : Fail(EINVAL);
}

int UnitConnection(Call&, UnitConnectionBlock* b) {
  std::lock_guard<std::mutex> lock(Runtime::Get().mu);
  if (!ValidUnit(b->to)) {
    b->result = kNotFound;
    return 0;
  }
  // Returns the stored source as it is, whereas GetTransportUnit puts the unit itself in place of
  // 0.
  b->from = ports().connection[b->to];
  b->result = 0;
  return 0;
}

int BadPacketFilter(Call&, OnResultBlock* b) {
  std::lock_guard<std::mutex> lock(Runtime::Get().mu);
  ports().badPacketFilter = b->on;
  b->result = 0;
  return 0;
}

int PidFilterBypass(Call&, PidFilterBypassBlock* b) {
  b->result = 0;
  return 0;
}

// --- kernel symbols ------------------------------------------------------------

struct KernelSymbol {
  std::uint32_t address;
  const char* name;
  const char* module;  // nullptr: the kernel itself
};
// LoadDemux writes these in table order, one line each.
const KernelSymbol kSymbols[] = {
    {0xC0117A40, "printk", nullptr},
    {0xC0119B20, "jiffies", nullptr},
    {0xC011C310, "request_irq", nullptr},
    {0xC8A21040, "qvTransportPlaybackIRQ", kTransportModule},
    {0xC8A211C0, "qvTransportPlaybackDoneIRQ", kTransportModule},
    {0xC8A21300, "qvTransportPCRIRQ", kTransportModule},
    {0xC8C40200, "qvVideoKLMHandler", kVideoModule},
    {0xC8C40380, "qvVideoUserDataHook", kVideoModule},
};

int LoadDemux(void*) {
  // The directory must exist before the file can be created in it. A nonzero return here is an
  // error number, as with errno below.
  if (int err = MakeDirectories("/proc")) return err;
  std::string path = HostPath(kKsymsPath);
  FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) return errno;
  // Noted once the file has been created, so a failed open records nothing.
  NoteMadeByLoad(kKsymsPath);
  // Kernel symbols come out as "c0117a40 printk"; those of a module add a tab and the module name
  // in square brackets.
  for (const KernelSymbol& s : kSymbols) {
    if (s.module != nullptr) {
      std::fprintf(f, "%08x %s\t[%s]\n", s.address, s.name, s.module);
    } else {
      std::fprintf(f, "%08x %s\n", s.address, s.name);
    }
  }
  std::fclose(f);
  return 0;
}

void UnloadDemux(void*) { Runtime::Get().Forget(); }

// Where several requests name one handler, it tells them apart by c.request. DisablePcr stands
// without WithBlock because it takes no block.
const RequestHandler kRequests[] = {
    {kSelectTransportInput, WithBlock<SelectInput>},
    {kGetTSD, WithBlock<GetTsd>},
    {kTsdStart, WithBlock<TsdStart>},
    {kTsdStop, WithBlock<TsdStop>},
    {kDeliberateError, WithBlock<DeliberateError>},
    {kDevReadDMA, WithBlock<DevReadDma>},
    {kDevDiscardDma, WithBlock<DevDiscardDma>},
    {kSetPcrPid, WithBlock<SetPcrPid>},
    {kChainTSD, WithBlock<ChainTsd>},
    {kUnChainTSD, WithBlock<ChainTsd>},
    {kGetSTC, WithBlock<GetStc>},
    {kGetSTCDelta, WithBlock<GetStcDelta>},
    {kSTCWait, WithBlock<StcWait>},
    {kSTCDelay, WithBlock<StcDelay>},
    {kFindPID, WithBlock<FindPid>},
    {kReferencePCR, WithBlock<ReferencePcr>},
    {kDeReferencePCR, WithBlock<PcrRefRequest>},
    {kResetPCR, WithBlock<PcrRefRequest>},
    {kDisablePcr, DisablePcr},
    {kDevActivate, WithBlock<DevActivate>},
    {kDevDeactivate, WithBlock<DmaRequest>},
    {kDevStart, WithBlock<DmaRequest>},
    {kDevStop, WithBlock<DmaRequest>},
    {kDevStarted, WithBlock<DmaRequest>},
    {kGetTSDPacketCountHash, WithBlock<PacketCount>},
    {kGetSTC32, WithBlock<Stc32>},
    {kGetSTC33, WithBlock<Stc64>},
    {kGetSTCDelta33, WithBlock<GetStcDelta33>},
    {kSetTSDDisplay, WithBlock<SetTsdDisplay>},
    {kGetTSDDisplay, WithBlock<GetTsdDisplay>},
    {kDisablePcrLock, WithBlock<DisablePcrLock>},
    {kGetSTC32_27, WithBlock<Stc32>},
    {kGetSTC42_27, WithBlock<Stc64>},
    {kGetTransportUnit, WithBlock<GetTransportUnit>},
    {kConfigureTransportPort, WithBlock<ConfigurePort>},
    {kConnectTransportUnits, WithBlock<ConnectUnits>},
    {kTSPacketSize, WithBlock<PacketSize>},
    {kGetTransportPortConfiguration, WithBlock<PortConfiguration>},
    {kEnableTransportPlayback, WithBlock<EnablePlayback>},
    {kSetTransportPlaybackBitrate, WithBlock<PlaybackBitrate>},
    {kConfigureTransportPlaybackIRQs, WithBlock<PlaybackIrqs>},
    {kConfigureTransportPlayback, WithBlock<ConfigurePlayback>},
    {kTransportStreamChanged, WithBlock<StreamChanged>},
    {kGetTransportUnitConnection, WithBlock<UnitConnection>},
    {kEnableTransportBadPacketFilter, WithBlock<BadPacketFilter>},
    {kSetPIDFilterBypass, WithBlock<PidFilterBypass>},
};

}  // namespace
HALYARD_DRIVER(transport_demux, kRequests,
               .name = "transport", .node = kNode, .load = LoadDemux, .unload = UnloadDemux)

}  // namespace halyard::board::transport
