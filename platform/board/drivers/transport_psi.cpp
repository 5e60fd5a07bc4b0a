// Transport driver, "/dev/QVTransport": PSI monitors, their filters and
// section data (group 1, 0x10000 to 0x1000e) and the scrambling-control
// monitors and clean-transition flag (0x10011 to 0x10015). Section data
// arrays live in the reserved window; their addresses travel as window
// offsets (the driver's values).
#include <cstring>

#include "halyard/board/board.h"
#include "halyard/board/driver.h"
#include "halyard/board/gfx_blocks.h"
#include "transport_runtime.h"

namespace halyard::board::transport {
namespace {

constexpr std::uint32_t kIllegalOperation = 3704;
constexpr std::uint32_t kNotFound = 3711;
constexpr int kMaxFilterEntries = 16;

std::uint32_t filterIndex = 0;

// Writes a recipe into the caller's filter buffer.
void FillFilter(Addr address, const ts::SectionFilter& recipe) {
  auto* f = reinterpret_cast<PSIFilter*>(address);
  std::memset(f, 0, sizeof *f);
  f->index = static_cast<std::int32_t>(++filterIndex);
  f->kernPSIFilter = address;  // the driver copies the bytes when a monitor starts
  f->numEntries = recipe.numEntries;
  for (int i = 0; i < recipe.numEntries; ++i) {
    f->entries[i].value = recipe.entries[i].value;
    f->entries[i].matchMask = recipe.entries[i].matchMask;
    f->entries[i].noMatchMask = recipe.entries[i].noMatchMask;
  }
}

bool ReadFilter(Addr address, ts::SectionFilter* out) {
  const auto* f = reinterpret_cast<const PSIFilter*>(address);
  if (f->numEntries < 0 || f->numEntries > kMaxFilterEntries) return false;
  *out = ts::SectionFilter{};
  out->numEntries = f->numEntries;
  for (int i = 0; i < f->numEntries; ++i) {
    out->entries[i].value = f->entries[i].value;
    out->entries[i].matchMask = f->entries[i].matchMask;
    out->entries[i].noMatchMask = f->entries[i].noMatchMask;
  }
  return true;
}

// A filter constructor: the recipe goes into the caller's buffer.
template <typename Block, typename Recipe>
int Construct(Call& c, Recipe recipe) {
  TRANSPORT_BLOCK(Block, b);
  if (b->filter == 0) return Fail(EFAULT);
  FillFilter(b->filter, recipe(*b));
  b->result = 0;
  return 0;
}

int SimpleTid(Call& c) {
  return Construct<FilterSimpleTidBlock>(c, [](auto& b) { return ts::SimpleTidFilter(b.tid); });
}
int Empty(Call& c) {
  return Construct<FilterEmptyBlock>(c, [](auto&) { return ts::AnythingFilter(); });
}
int Anything(Call& c) {
  return Construct<FilterAnythingBlock>(c, [](auto&) { return ts::AnythingFilter(); });
}
int Tid(Call& c) {
  return Construct<FilterTidBlock>(c, [](auto& b) { return ts::TidFilter(b.tid, b.flag != 0); });
}
int ExTid(Call& c) {
  return Construct<FilterExTidBlock>(
      c, [](auto& b) { return ts::ExTidFilter(b.tid, b.tidExtension, b.flag != 0); });
}
int ExTidField(Call& c) {
  return Construct<FilterExTidFieldBlock>(
      c, [](auto& b) { return ts::ExTidFieldFilter(b.tid, b.tidExtension, b.field, b.flag != 0); });
}
int Ett(Call& c) {
  return Construct<FilterEttBlock>(c, [](auto& b) { return ts::EttFilter(b.tid, b.etmId, b.flag != 0); });
}

PsiMonitor* FindMonitor(Runtime& rt, Addr handle) {
  if (handle <= kMonitorHandleBase) return nullptr;
  auto it = rt.monitors.find(static_cast<std::uint32_t>(handle - kMonitorHandleBase));
  return it == rt.monitors.end() ? nullptr : it->second.get();
}

PsiMonitor* FindByFilter(Runtime& rt, Addr filter) {
  for (auto& [id, m] : rt.monitors)
    if (m->filterAddr == filter) return m.get();
  return nullptr;
}

int Monitor(Call& c) {
  TRANSPORT_BLOCK(MonitorPsiBlock, b);
  int tsd = TsdIndex(b->tsd);
  bool modeOk = b->mode == ts::kPrivateMode || b->mode == ts::kSectionMode ||
                b->mode == ts::kTableMode || b->mode == ts::kEagerTableMode;
  if (tsd < 0 || !modeOk || b->updateMode < ts::kOneShot || b->updateMode > ts::kContinuous ||
      b->pid > 0x1FFF || b->maxData < 3 || b->maxData > ts::kMaxSectionBytes ||
      b->maxSections < 1 || b->maxSections > 256 || b->fifoId <= 0 || b->fifoId >= kFifoCount)
    return Fail(EINVAL);
  if (b->filter == 0) return Fail(EFAULT);
  // Section data goes to the caller through the reserved window.
  if (!WindowMapped()) return Fail(EFAULT);
  ts::MonitorConfig config;
  if (!ReadFilter(b->filter, &config.filter)) return Fail(EINVAL);
  config.pid = static_cast<std::uint16_t>(b->pid);
  config.mode = b->mode;
  config.updateMode = b->updateMode;
  config.maxData = b->maxData;
  config.maxSections = b->maxSections;

  Runtime& rt = Runtime::Get();
  std::lock_guard<std::mutex> lock(rt.mu);
  auto m = std::make_unique<PsiMonitor>();
  m->rt = &rt;
  m->id = rt.nextId++;
  m->tsd = tsd;
  m->pid = config.pid;
  m->fifo = b->fifoId;
  m->filterAddr = b->filter;
  m->engine = std::make_unique<ts::SectionEngine>(config, m.get());
  b->kernPsiCtrl = kMonitorHandleBase + m->id;
  rt.monitors[m->id] = std::move(m);
  return 0;
}

int Cancel(Call& c) {
  TRANSPORT_BLOCK(MonitorHandleBlock, b);
  Runtime& rt = Runtime::Get();
  std::lock_guard<std::mutex> lock(rt.mu);
  PsiMonitor* m = FindMonitor(rt, b->kernPsiCtrl);
  if (m == nullptr) return Fail(EINVAL);
  // The user task ends on killUserTask; the fifo may be full of events it
  // will never read, so make room for the last one.
  PSIEventRecord kill{m->id, 1000, m->pid, 0};
  if (FifoPush(m->fifo, &kill, sizeof kill) < 0) {
    FifoReset(m->fifo);
    FifoPush(m->fifo, &kill, sizeof kill);
  }
  rt.monitors.erase(m->id);
  return 0;
}

int ResetOneShot(Call& c) {
  if (c.block == nullptr) return Fail(EFAULT);
  Runtime& rt = Runtime::Get();
  std::lock_guard<std::mutex> lock(rt.mu);
  PsiMonitor* m = FindByFilter(rt, reinterpret_cast<Addr>(c.block));
  if (m == nullptr) return Fail(EINVAL);
  m->engine->ResetOneShot();
  return 0;
}

int Modify(Call& c) {
  TRANSPORT_BLOCK(ModifyFilterBlock, b);
  Runtime& rt = Runtime::Get();
  std::lock_guard<std::mutex> lock(rt.mu);
  PsiMonitor* m = FindByFilter(rt, b->kernPSIFilter);
  if (m == nullptr || b->filter == 0) return Fail(EINVAL);
  ts::SectionFilter f;
  if (!ReadFilter(b->filter, &f)) return Fail(EINVAL);
  m->engine->SetFilter(f);
  // A non-zero flag also re-arms a one-shot monitor for the new filter.
  if (b->flag != 0) m->engine->ResetOneShot();
  return 0;
}

int Active(Call& c) {
  TRANSPORT_BLOCK(ActiveFilterBlock, b);
  if (b->filter == 0) return Fail(EFAULT);
  Runtime& rt = Runtime::Get();
  std::lock_guard<std::mutex> lock(rt.mu);
  PsiMonitor* m = FindMonitor(rt, b->kernPsiCtrl);
  if (m == nullptr) return Fail(EINVAL);
  FillFilter(b->filter, m->engine->config().filter);
  auto* f = reinterpret_cast<PSIFilter*>(b->filter);
  f->kernPSIFilter = m->filterAddr;
  return 0;
}

int FreeBlock(Call& c) {
  TRANSPORT_BLOCK(DataRefBlock, b);
  Runtime& rt = Runtime::Get();
  std::lock_guard<std::mutex> lock(rt.mu);
  // Only what was handed out comes back: a stray or repeated free is refused.
  if (rt.outstanding.count(b->ref) == 0) return Fail(EINVAL);
  rt.WindowFree(b->ref);
  return 0;
}

int LastSection(Call& c) {
  TRANSPORT_BLOCK(LastSectionBlock, b);
  Runtime& rt = Runtime::Get();
  std::lock_guard<std::mutex> lock(rt.mu);
  if (rt.outstanding.count(b->ref) == 0) return Fail(EINVAL);
  auto* array = reinterpret_cast<PSIDataArray*>(std::uintptr_t{QV_RESERVED_WINDOW_ADDRESS} + b->ref);
  if (array->numSections < 1) {
    b->result = 3721;  // noDataError
    return 0;
  }
  // sectPtr holds driver values until the library converts them; this array
  // came straight from the ring, so they are still offsets.
  Addr lastOff = array->sectPtr[array->numSections - 1];
  auto* last = reinterpret_cast<const std::uint8_t*>(std::uintptr_t{QV_RESERVED_WINDOW_ADDRESS} + lastOff);
  std::size_t length = ts::SectionLength(last);
  std::uint32_t off = rt.WindowAlloc(static_cast<std::uint32_t>(length));
  if (off == 0) {
    b->result = 3701;  // outOfCPUMemoryError
    return 0;
  }
  std::memcpy(reinterpret_cast<void*>(std::uintptr_t{QV_RESERVED_WINDOW_ADDRESS} + off), last, length);
  b->info1 = static_cast<std::uint32_t>(array->numSections);
  b->info2 = array->pid;
  b->section = off;
  rt.WindowFree(b->ref);  // the reference is used up
  b->result = 0;
  return 0;
}

int MonitorTsc(Call& c) {
  TRANSPORT_BLOCK(MonitorTscBlock, b);
  int tsd = TsdIndex(b->tsd);
  if (tsd < 0 || b->pid > 0x1FFF || b->fifoId <= 0 || b->fifoId >= kFifoCount) return Fail(EINVAL);
  Runtime& rt = Runtime::Get();
  std::lock_guard<std::mutex> lock(rt.mu);
  std::uint32_t id = rt.nextId++;
  rt.tsc[id] = TscMonitor{tsd, static_cast<std::uint16_t>(b->pid), b->fifoId, -1};
  b->handle = kDeviceHandleBase + id;
  return 0;
}

int TscRequest(Call& c) {
  TRANSPORT_BLOCK(TscHandleBlock, b);
  Runtime& rt = Runtime::Get();
  std::lock_guard<std::mutex> lock(rt.mu);
  auto it = rt.tsc.find(static_cast<std::uint32_t>(b->handle - kDeviceHandleBase));
  if (b->handle <= kDeviceHandleBase || it == rt.tsc.end()) return Fail(EINVAL);
  if (c.request == kGetCurrentTSCBits) {
    BlockOf<TscBitsBlock>(c)->bits = static_cast<std::uint8_t>(it->second.bits < 0 ? 0 : it->second.bits);
    return 0;
  }
  TscEventRecord kill{0, 2, 0};
  FifoPush(it->second.fifo, &kill, sizeof kill);
  rt.tsc.erase(it);
  return 0;
}

int CleanTransition(Call& c) {
  TRANSPORT_BLOCK(CleanTransitionBlock, b);
  Runtime& rt = Runtime::Get();
  std::lock_guard<std::mutex> lock(rt.mu);
  PsiMonitor* m = FindMonitor(rt, b->kernPsiCtrl);
  if (m == nullptr) return Fail(EINVAL);
  if (c.request == kSetVideoCleanTransition) {
    m->cleanTransition = b->on != 0;
  } else {
    b->on = m->cleanTransition ? 1 : 0;
  }
  return 0;
}

const RequestHandler kRequests[] = {
    {kMonitorPSIPid, Monitor},
    {kCancelPSIPidMonitor, Cancel},
    {kResetOneShotPSIFilter, ResetOneShot},
    {kModifyPSIFilter, Modify},
    {kGetSimpleTIDPSIFilter, SimpleTid},
    {kGetEmptyPSIFilter, Empty},
    {kGetAnythingPSIFilter, Anything},
    {kGetTIDPSIFilter, Tid},
    {kGetExTIDPSIFilter, ExTid},
    {kGetExTIDFieldPSIFilter, ExTidField},
    {kGetETTPSIFilter, Ett},
    {kGetActivePSIFilter, Active},
    {kFreePSIData, FreeBlock},
    {kGetLastReceivedSection, LastSection},
    {kFreePSISection, FreeBlock},
    {kMonitorTSC, MonitorTsc},
    {kCancelTSCMonitor, TscRequest},
    {kGetCurrentTSCBits, TscRequest},
    {kSetVideoCleanTransition, CleanTransition},
    {kGetVideoCleanTransition, CleanTransition},
};

}  // namespace
}  // namespace halyard::board::transport

HALYARD_TRANSPORT_COMPONENT(transport_psi, "transport.psi", nullptr, nullptr,
                            ::halyard::board::transport::kRequests)
