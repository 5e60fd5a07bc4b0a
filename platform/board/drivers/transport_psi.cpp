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

// Incremented before use, so the first filter filled in gets index 1.
std::uint32_t filterIndex = 0;

// Writes a recipe into the caller's filter buffer.
void FillFilter(Addr address, const ts::SectionFilter& recipe) {
  auto* f = reinterpret_cast<PSIFilter*>(address);
  // Clears the whole record first, so entries beyond numEntries read as zero whatever the caller's
  // buffer held.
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

// The entry count comes from the caller's memory, so it is checked before it bounds the copy loop.
// On failure out is left untouched. A count of 0 is accepted and gives a filter without entries.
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
int Construct(Block* b, Recipe recipe) {
  // Without a buffer the recipe is not run and result keeps its old value; result becomes 0 only
  // once the filter is written.
  if (b->filter == 0) return Fail(EFAULT);
  // The recipe receives the whole block and picks the fields it needs, which lets one template
  // serve blocks of different layouts.
  FillFilter(b->filter, recipe(*b));
  b->result = 0;
  return 0;
}

int SimpleTid(Call&, FilterSimpleTidBlock* b) {
  return Construct(b, [](auto& k) { return ts::SimpleTidFilter(k.tid); });
}
// Builds the same filter as Anything; the two requests differ only in their block type.
int Empty(Call&, FilterEmptyBlock* b) {
  return Construct(b, [](auto&) { return ts::AnythingFilter(); });
}
int Anything(Call&, FilterAnythingBlock* b) {
  return Construct(b, [](auto&) { return ts::AnythingFilter(); });
}
int Tid(Call&, FilterTidBlock* b) {
  return Construct(b, [](auto& k) { return ts::TidFilter(k.tid, k.flag != 0); });
}
int ExTid(Call&, FilterExTidBlock* b) {
  return Construct(b, [](auto& k) { return ts::ExTidFilter(k.tid, k.tidExtension, k.flag != 0); });
}
int ExTidField(Call&, FilterExTidFieldBlock* b) {
  return Construct(b, [](auto& k) { return ts::ExTidFieldFilter(k.tid, k.tidExtension, k.field, k.flag != 0); });
}
int Ett(Call&, FilterEttBlock* b) {
  return Construct(b, [](auto& k) { return ts::EttFilter(k.tid, k.etmId, k.flag != 0); });
}

// A handle is kMonitorHandleBase plus the monitor's id, and the first test keeps the subtraction
// from wrapping below zero. Call with rt.mu held and drop the pointer before unlocking, because
// Cancel destroys the monitor.
PsiMonitor* FindMonitor(Runtime& rt, Addr handle) {
  if (handle <= kMonitorHandleBase) return nullptr;
  auto it = rt.monitors.find(static_cast<std::uint32_t>(handle - kMonitorHandleBase));
  return it == rt.monitors.end() ? nullptr : it->second.get();
}

// The key is the address of the caller's filter when monitoring started, not its contents. If
// several monitors were started from one buffer, the first one met in the map is returned. Needs
// rt.mu like FindMonitor.
PsiMonitor* FindByFilter(Runtime& rt, Addr filter) {
  for (auto& [id, m] : rt.monitors)
    if (m->filterAddr == filter) return m.get();
  return nullptr;
}

int Monitor(Call&, MonitorPsiBlock* b) {
  int tsd = TsdIndex(b->tsd);
  bool modeOk = b->mode == ts::kPrivateMode || b->mode == ts::kSectionMode ||
                b->mode == ts::kTableMode || b->mode == ts::kEagerTableMode;
  // A PID has 13 bits, hence 0x1FFF. At least 3 bytes of data are needed because a section's
  // length field ends in its third byte. FIFO 0 is refused, so valid ids run from 1 to kFifoCount
  // - 1.
  if (tsd < 0 || !modeOk || b->updateMode < ts::kOneShot || b->updateMode > ts::kContinuous ||
      b->pid > 0x1FFF || b->maxData < 3 || b->maxData > ts::kMaxSectionBytes ||
      b->maxSections < 1 || b->maxSections > 256 || b->fifoId <= 0 || b->fifoId >= kFifoCount)
    return Fail(EINVAL);
  if (b->filter == 0) return Fail(EFAULT);
  // Section data goes to the caller through the reserved window.
  if (!WindowMapped()) return Fail(EFAULT);
  ts::MonitorConfig config;
  // The entries are copied here, so later writes to the caller's buffer do not change this
  // configuration; Modify is the call that replaces the filter.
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
  // Only the address is kept. ResetOneShot and Modify use it to find the monitor, and Active hands
  // it back.
  m->filterAddr = b->filter;
  // The engine holds a plain pointer to its monitor for reporting events and sections. Moving the
  // unique_ptr into the map leaves the object where it is, so that pointer stays valid.
  m->engine = std::make_unique<ts::SectionEngine>(config, m.get());
  // Read the id while m still owns the monitor; after the move on the next line m is null.
  b->kernPsiCtrl = kMonitorHandleBase + m->id;
  rt.monitors[m->id] = std::move(m);
  return 0;
}

int Cancel(Call&, MonitorHandleBlock* b) {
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
  // Destroys the monitor together with its engine, so the kill record has to be built and pushed
  // before this.
  rt.monitors.erase(m->id);
  return 0;
}

// The block is the caller's filter itself.
int ResetOneShot(Call&, PSIFilter* filter) {
  Runtime& rt = Runtime::Get();
  std::lock_guard<std::mutex> lock(rt.mu);
  // The address of the block itself is the key, so the caller must pass the very buffer it started
  // the monitor with; a copy with equal contents is not found.
  PsiMonitor* m = FindByFilter(rt, A(filter));
  if (m == nullptr) return Fail(EINVAL);
  m->engine->ResetOneShot();
  return 0;
}

// kernPSIFilter says which monitor to change and filter points to the new entries. The new filter
// is read and checked in full before SetFilter, so a bad one leaves the old filter working. The
// monitor keeps its original filterAddr, so later calls must still name the first buffer.
int Modify(Call&, ModifyFilterBlock* b) {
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

int Active(Call&, ActiveFilterBlock* b) {
  if (b->filter == 0) return Fail(EFAULT);
  Runtime& rt = Runtime::Get();
  std::lock_guard<std::mutex> lock(rt.mu);
  PsiMonitor* m = FindMonitor(rt, b->kernPsiCtrl);
  if (m == nullptr) return Fail(EINVAL);
  FillFilter(b->filter, m->engine->config().filter);
  auto* f = reinterpret_cast<PSIFilter*>(b->filter);
  // FillFilter has just stored the output buffer's own address here. Replacing it with the
  // monitor's key lets the caller pass this value to Modify.
  f->kernPSIFilter = m->filterAddr;
  return 0;
}

// Serves both kFreePSIData and kFreePSISection: section arrays and single sections both come from
// WindowAlloc and are listed in outstanding. WindowFree removes the entry, which is why a second
// free of the same offset gets EINVAL.
int FreeBlock(Call&, DataRefBlock* b) {
  Runtime& rt = Runtime::Get();
  std::lock_guard<std::mutex> lock(rt.mu);
  // Only what was handed out comes back: a stray or repeated free is refused.
  if (rt.outstanding.count(b->ref) == 0) return Fail(EINVAL);
  rt.WindowFree(b->ref);
  return 0;
}

// Trades a section array for a block holding just its last section. An empty array or a failed
// allocation is reported in result while the call itself returns 0, and the caller then still owns
// the array.
int LastSection(Call&, LastSectionBlock* b) {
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
  // The new block is taken before the array is given back, since the bytes to copy still lie in
  // the array and a failure here must leave it intact.
  std::uint32_t off = rt.WindowAlloc(static_cast<std::uint32_t>(length));
  if (off == 0) {
    b->result = 3701;  // outOfCPUMemoryError
    return 0;
  }
  std::memcpy(reinterpret_cast<void*>(std::uintptr_t{QV_RESERVED_WINDOW_ADDRESS} + off), last, length);
  // The count and the PID are read from the array, so this must come before WindowFree.
  b->info1 = static_cast<std::uint32_t>(array->numSections);
  b->info2 = array->pid;
  b->section = off;
  rt.WindowFree(b->ref);  // the reference is used up
  b->result = 0;
  return 0;
}

int MonitorTsc(Call&, MonitorTscBlock* b) {
  int tsd = TsdIndex(b->tsd);
  if (tsd < 0 || b->pid > 0x1FFF || b->fifoId <= 0 || b->fifoId >= kFifoCount) return Fail(EINVAL);
  Runtime& rt = Runtime::Get();
  std::lock_guard<std::mutex> lock(rt.mu);
  std::uint32_t id = rt.nextId++;
  // Bits of -1 mean that no packet has been seen yet; the first packet then sets them without
  // raising a change event.
  rt.tsc[id] = TscMonitor{tsd, static_cast<std::uint16_t>(b->pid), b->fifoId, -1};
  b->handle = kDeviceHandleBase + id;
  return 0;
}

// Handles two requests whose blocks are addressed by the same handle. Any request other than
// kGetCurrentTSCBits cancels the monitor, so a new request routed here needs its own branch.
int TscRequest(Call& c, TscHandleBlock* b) {
  Runtime& rt = Runtime::Get();
  std::lock_guard<std::mutex> lock(rt.mu);
  auto it = rt.tsc.find(static_cast<std::uint32_t>(b->handle - kDeviceHandleBase));
  // The lookup above may have used a wrapped key when the handle is at or below the base, so the
  // base test must stay beside the end test.
  if (b->handle <= kDeviceHandleBase || it == rt.tsc.end()) return Fail(EINVAL);
  if (c.request == kGetCurrentTSCBits) {
    // The unseen state -1 is reported as 0, which a caller cannot tell from a PID whose bits
    // really are 0.
    BlockOf<TscBitsBlock>(c)->bits = static_cast<std::uint8_t>(it->second.bits < 0 ? 0 : it->second.bits);
    return 0;
  }
  // The 2 marks the end of the monitor; changes of the bits are sent from FeedOne with a 1 in that
  // place.
  TscEventRecord kill{0, 2, 0};
  FifoPush(it->second.fifo, &kill, sizeof kill);
  rt.tsc.erase(it);
  return 0;
}

// Sets or reads the flag of one monitor, chosen by the request code. Any non-zero value sets it,
// and reading gives back exactly 1 or 0, so a stored 5 reads as 1.
int CleanTransition(Call& c, CleanTransitionBlock* b) {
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
    {kMonitorPSIPid, WithBlock<Monitor>},
    {kCancelPSIPidMonitor, WithBlock<Cancel>},
    {kResetOneShotPSIFilter, WithBlock<ResetOneShot>},
    {kModifyPSIFilter, WithBlock<Modify>},
    {kGetSimpleTIDPSIFilter, WithBlock<SimpleTid>},
    {kGetEmptyPSIFilter, WithBlock<Empty>},
    {kGetAnythingPSIFilter, WithBlock<Anything>},
    {kGetTIDPSIFilter, WithBlock<Tid>},
    {kGetExTIDPSIFilter, WithBlock<ExTid>},
    {kGetExTIDFieldPSIFilter, WithBlock<ExTidField>},
    {kGetETTPSIFilter, WithBlock<Ett>},
    {kGetActivePSIFilter, WithBlock<Active>},
    {kFreePSIData, WithBlock<FreeBlock>},
    {kGetLastReceivedSection, WithBlock<LastSection>},
    {kFreePSISection, WithBlock<FreeBlock>},
    {kMonitorTSC, WithBlock<MonitorTsc>},
    {kCancelTSCMonitor, WithBlock<TscRequest>},
    {kGetCurrentTSCBits, WithBlock<TscRequest>},
    {kSetVideoCleanTransition, WithBlock<CleanTransition>},
    {kGetVideoCleanTransition, WithBlock<CleanTransition>},
};

}  // namespace
HALYARD_DRIVER(transport_psi, kRequests, .name = "transport.psi", .node = kNode)

}  // namespace halyard::board::transport
