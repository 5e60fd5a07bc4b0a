// Transport driver, "/dev/QVTransport": PES devices (group 2). A device
// counts the PES packets of its PIDs on a running TSD and, with an arrival
// FIFO set up, posts one word per PES packet start.
#include <chrono>
#include <cstdio>

#include "halyard/board/board.h"
#include "halyard/board/driver.h"
#include "transport_runtime.h"

namespace halyard::board::transport {
namespace {

// Wait reports this in the block's result; the call itself still succeeds.
constexpr std::uint32_t kTimeout = 3722;

// A handle is kDeviceHandleBase plus the id, so id 5 is found from base + 5, and the base itself
// is refused. The pointer leads into rt.pes: use it only under rt.mu and not after the device is
// erased.
PesDevice* FindDevice(Runtime& rt, std::uint32_t handle) {
  if (handle <= kDeviceHandleBase) return nullptr;
  auto it = rt.pes.find(handle - kDeviceHandleBase);
  return it == rt.pes.end() ? nullptr : &it->second;
}

int Activate(Call&, ActivatePesBlock* b) {
  int tsd = TsdIndex(b->tsd);
  if (tsd < 0 || b->pid > 0x1FFF) return Fail(EINVAL);
  Runtime& rt = Runtime::Get();
  std::lock_guard<std::mutex> lock(rt.mu);
  // Devices and arrivals draw ids from the same counter, so the two kinds never share a number
  // until it wraps.
  std::uint32_t id = rt.nextId++;
  PesDevice d;
  d.tsd = tsd;
  d.pid = b->pid;
  // A second PID above 0x1FFF means there is none; the first is stored twice, so both fields hold
  // a valid PID.
  d.pid2 = b->pid2 <= 0x1FFF ? b->pid2 : b->pid;
  rt.pes[id] = d;
  b->device = kDeviceHandleBase + id;
  b->info = id;
  b->result = 0;
  return 0;
}

int DeviceRequest(Call& c, PesDeviceBlock* b) {
  Runtime& rt = Runtime::Get();
  std::lock_guard<std::mutex> lock(rt.mu);
  PesDevice* d = FindDevice(rt, b->device);
  if (d == nullptr) return Fail(EINVAL);
  switch (c.request) {
    case kStartPESDevice: d->started = true; break;
    case kStopPESDevice: d->started = false; break;
    // After the erase d points to nothing, so no code may use it past this case.
    case kDeactivatePESDevice: rt.pes.erase(b->device - kDeviceHandleBase); break;
    default: break;
  }
  return 0;
}

// Only a start counted after the call ends the wait, not one already counted. A timeout of 5 waits
// up to 50 ms; 0 tests once and reports a timeout.
int Wait(Call&, WaitPesBlock* b) {
  Runtime& rt = Runtime::Get();
  std::unique_lock<std::mutex> lock(rt.mu);
  PesDevice* d = FindDevice(rt, b->device);
  if (d == nullptr) return Fail(EINVAL);
  // The timeout counts OS ticks; the next PES packet start ends the wait.
  std::uint64_t seen = d->pesStarts;
  std::uint32_t id = b->device - kDeviceHandleBase;
  bool arrived = rt.pesArrived.wait_for(lock, std::chrono::milliseconds(std::uint64_t{b->timeout} * 10), [&] {
    // The wait releases rt.mu, so the device may be deactivated meanwhile. Looking it up by id
    // avoids the old pointer; a device that is gone ends the wait and is reported as kTimeout.
    auto it = rt.pes.find(id);
    return it == rt.pes.end() || it->second.pesStarts != seen;
  });
  b->result = arrived && rt.pes.count(id) ? 0 : kTimeout;
  return 0;
}

// Counts are cut to their low 32 bits, so a reader must expect them to wrap.
int Pointers(Call&, PesPointersBlock* b) {
  Runtime& rt = Runtime::Get();
  std::lock_guard<std::mutex> lock(rt.mu);
  PesDevice* d = FindDevice(rt, b->device);
  if (d == nullptr) return Fail(EINVAL);
  // What the simulation knows of the device's buffer: bytes, packets, starts.
  b->d = static_cast<std::uint32_t>(d->bytes);
  b->e = static_cast<std::uint32_t>(d->packets);
  b->f = static_cast<std::uint32_t>(d->pesStarts);
  b->g = d->started;
  b->h = 0;
  b->i = b->j = b->k = b->l = b->m = 0;
  b->result = 0;
  return 0;
}

// One count for the whole runtime, so no device handle is looked up.
int ErrorCount(Call&, PesErrorCountBlock* b) {
  Runtime& rt = Runtime::Get();
  std::lock_guard<std::mutex> lock(rt.mu);
  b->count = static_cast<std::uint32_t>(rt.pesErrors);
  return 0;
}

// Reads only the first byte of the block and no runtime state, so it takes no lock.
int PrintHeader(Call&, const std::uint8_t* b) {
  // The driver's console print of the header's first fields.
  const auto* h = b;
  std::printf("PES header: stream_id=0x%02X\n", h[0]);
  return 0;
}

// Serves both pointer requests of the table with the same answer; the start count is given in two
// fields.
int Independent(Call&, IndependentPesBlock* b) {
  Runtime& rt = Runtime::Get();
  std::lock_guard<std::mutex> lock(rt.mu);
  PesDevice* d = FindDevice(rt, b->device);
  if (d == nullptr) return Fail(EINVAL);
  b->a = d->started;
  b->b = static_cast<std::uint32_t>(d->bytes);
  b->c = static_cast<std::uint32_t>(d->packets);
  b->d = static_cast<std::uint32_t>(d->pesStarts);
  b->e = b->f = 0;
  b->g = b->h = b->i = 0;
  b->j = static_cast<std::uint32_t>(d->pesStarts);
  b->result = 0;
  return 0;
}

int IndependentData(Call&, IndependentPesDataBlock* b) {
  Runtime& rt = Runtime::Get();
  std::lock_guard<std::mutex> lock(rt.mu);
  if (FindDevice(rt, b->device) == nullptr) return Fail(EINVAL);
  b->result = 0;
  return 0;
}

int ChangePids(Call&, ChangePesPidsBlock* b) {
  Runtime& rt = Runtime::Get();
  std::lock_guard<std::mutex> lock(rt.mu);
  PesDevice* d = FindDevice(rt, b->device);
  if (d == nullptr) return Fail(EINVAL);
  // A bad first PID is reported in result and leaves the device unchanged, whereas Activate fails
  // the call with EINVAL.
  if (b->pid > 0x1FFF) {
    b->result = 3704;  // illegalOperationError
    return 0;
  }
  d->pid = b->pid;
  d->pid2 = b->pid2 <= 0x1FFF ? b->pid2 : b->pid;
  // The new PID has its own continuity sequence, so the last value seen on the old one is
  // forgotten. The device's counts and started state stay as they are.
  d->lastCc = -1;
  b->result = 0;
  return 0;
}

int Arrival(Call&, PesArrivalBlock* b) {
  Runtime& rt = Runtime::Get();
  std::lock_guard<std::mutex> lock(rt.mu);
  // Handled before the device lookup, because stopping works by arrival handle alone. An unknown
  // handle is no error.
  if (b->command == kArrivalNone) {
    // Stop: end the arrival task through its FIFO.
    auto a = rt.arrivals.find(b->arrivalHandle);
    if (a != rt.arrivals.end()) {
      std::uint32_t word = kArrivalEndTask;
      // The end word must be pushed before the erase, which destroys the entry holding the FIFO
      // id.
      FifoPush(a->second, &word, sizeof word);
      rt.arrivals.erase(a);
    }
    // Several devices can share one arrival through kArrivalChange, so each is searched for the
    // ended handle. 0 means no arrival.
    for (auto& [id, d] : rt.pes)
      if (d.arrival == b->arrivalHandle) d.arrival = 0;
    b->result = 0;
    return 0;
  }
  PesDevice* d = FindDevice(rt, b->device);
  if (d == nullptr) return Fail(EINVAL);
  switch (b->command) {
    case kArrivalStart: {
      // FIFO ids run from 1 to kFifoCount - 1; 0 means none.
      if (b->fifoId <= 0 || b->fifoId >= kFifoCount) return Fail(EINVAL);
      std::uint32_t id = rt.nextId++;
      rt.arrivals[id] = b->fifoId;
      d->arrival = id;
      b->arrivalHandle = id;
      break;
    }
    case kArrivalChange:
      // Moves the device to an arrival that already exists; that arrival keeps its FIFO.
      if (rt.arrivals.count(b->arrivalHandle) == 0) return Fail(EINVAL);
      d->arrival = b->arrivalHandle;
      break;
    case kArrivalRemove:
      // The task stays; no more words reach it.
      d->arrival = 0;
      break;
    default:
      return Fail(EINVAL);
  }
  b->result = 0;
  return 0;
}

// DeviceRequest and Independent serve several requests each; DeviceRequest tells its three apart
// by c.request.
const RequestHandler kRequests[] = {
    {kActivatePESDevice, WithBlock<Activate>},
    {kStartPESDevice, WithBlock<DeviceRequest>},
    {kStopPESDevice, WithBlock<DeviceRequest>},
    {kDeactivatePESDevice, WithBlock<DeviceRequest>},
    {kWaitForPES, WithBlock<Wait>},
    {kGetPESPointers, WithBlock<Pointers>},
    {kGetPESErrorCount, WithBlock<ErrorCount>},
    {kPrintPESHeader, WithBlock<PrintHeader>},
    {kGetIndependentPESPointers, WithBlock<Independent>},
    {kGetIndependentPESPacketPointers, WithBlock<Independent>},
    {kGetIndependentPESData, WithBlock<IndependentData>},
    {kChangePESPIDs, WithBlock<ChangePids>},
    {kSetPESArrivalProc, WithBlock<Arrival>},
};

}  // namespace
HALYARD_DRIVER(transport_pes, kRequests, .name = "transport.pes", .node = kNode)

}  // namespace halyard::board::transport
