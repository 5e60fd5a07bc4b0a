// The texture and blend engine of the simulated graphics driver: queue
// entries that can be created, linked, walked, run and deleted; the
// parameters set on them, which are read back as set; and the asynchronous
// run, which posts a 1 to the run's FIFO for every entry of the queue and a
// 2 when the queue is done. The engine's pixel work itself is not
// simulated: blits, blends and fills are checked and counted.
//
// Word meanings chosen here: an entry handle is 0x7E000000 + slot; the
// entry word given to entry creation is the entry to link the new one
// after (0: a new queue); the first word of a run is the queue's first
// entry; parameters are kept per (first word, second word) pair.
#include <sys/mman.h>

#include <cstdio>
#include <cstring>

#include "halyard/board/driver.h"
#include "halyard/board/gfx_blocks.h"
#include "halyard/board/gfx_blitter.h"
#include "halyard/board/tex.h"

namespace halyard::board::tex {
namespace {

constexpr const char* kDriverName = "gfx.tex";
constexpr std::uint32_t kHandleBase = 0x7E000000;
// Sets both the number of slots and the step limit of each walk along a queue, so valid handles
// run from 0x7E000000 to 0x7E0000FF.
constexpr int kMaxEntries = 256;
constexpr int kMaxParams = 64;
// These go into a block's result word while the handler itself returns 0, so a caller has to look
// at both. A zero address or a bad handle given to Link, Next or DeleteQueue goes through Fail
// instead.
constexpr std::uint32_t kOutOfOSResources = 3703, kNotFound = 3711;

// A queue has no object of its own: it is the chain of `next` handles from whichever entry the
// caller names. The slot's position in the table gives the handle, so an entry must never be
// moved.
struct Entry {
  std::uint8_t used;
  std::uint32_t next;  // handle, 0 at the end of the queue
  Holder holder;       // the process that made it
};

// Three independent groups share one slot. Setting the fill of a new pair also makes its buffer
// and warp groups readable, still at their initial values.
struct Params {
  std::uint8_t used;
  std::uint32_t key0, key1;
  TexGetBufParamsRec buf;
  TexSetFillParamsRec fill;
  TexSetWarpParamsRec warp;
};

struct State {
  pthread_mutex_t lock;
  std::uint8_t initialised;
  Entry entries[kMaxEntries];
  Params params[kMaxParams];
  TexMasterCtrlRec master;
  std::uint32_t maxTime[16];
  std::uint8_t clutStrategy;
  EngineView counters;
};

State* S(Call& c) { return static_cast<State*>(c.state); }

// Turns a handle into its slot: 0x7E000005 is slot 5, while 0x7E000100 is out of range. The end
// mark 0 is out of range too, and a handle whose slot was cleared gives null until CreateEntry
// fills that slot again.
Entry* Find(State* st, std::uint32_t handle) {
  if (handle < kHandleBase || handle >= kHandleBase + kMaxEntries) return nullptr;
  Entry& e = st->entries[handle - kHandleBase];
  return e.used ? &e : nullptr;
}

// The parameter slot of a (word, word) pair, made when `make`.
Params* ParamsOf(State* st, std::uint32_t k0, std::uint32_t k1, bool make) {
  Params* free = nullptr;
  for (Params& p : st->params) {
    if (p.used && p.key0 == k0 && p.key1 == k1) return &p;
    if (!p.used && free == nullptr) free = &p;
  }
  // Null means an unknown pair when `make` is false and a full table when it is true; the callers
  // report kNotFound and kOutOfOSResources for these. Slots are given back only by Terminate, so
  // 64 different pairs fill the table.
  if (!make || free == nullptr) return nullptr;
  *free = Params{};
  free->used = 1;
  free->key0 = k0;
  free->key1 = k1;
  return free;
}

// Entries of the queue that starts at `first`, bounded so that a loop made
// by linking ends the walk; -1 when `first` is no entry.
int QueueLength(State* st, std::uint32_t first) {
  if (Find(st, first) == nullptr) return -1;
  int n = 0;
  // Two entries linked to each other give 256, not 2, because the walk counts steps and not
  // distinct entries.
  for (std::uint32_t h = first; h != 0 && n < kMaxEntries; ++n) {
    Entry* e = Find(st, h);
    // A link can name an entry that Release or DeleteQueue has cleared; the queue then counts as
    // ending here.
    if (e == nullptr) break;
    h = e->next;
  }
  return n;
}

// The engine's state for one request: locked while the handler runs,
// the request noted as the last one.
class Locked {
 public:
  // The body runs after lock_ is built, so lastRequest is written under the lock.
  explicit Locked(Call& c) : st_(S(c)), lock_(&st_->lock) { st_->counters.lastRequest = c.request; }
  State* operator->() const { return st_; }
  operator State*() const { return st_; }

 private:
  // Has to stay above lock_: members are initialised in declaration order, and lock_ is built from
  // this pointer.
  State* st_;
  SharedLock lock_;
};

// Only raises the flag that Status and Engine show. No handler here tests it, and existing entries
// and parameters stay as they are.
int Init(Call& c, TexResultRec* b) {
  Locked st(c);
  st->initialised = 1;
  b->result = 0;
  return 0;
}

// Answers whether w1 more entries would fit now, and sets nothing aside. With 250 slots used, 6
// gives 0 and 7 gives 3703.
int Reserve(Call& c, TexTwoWordsRec* b) {
  Locked st(c);
  int used = 0;
  for (const Entry& e : st->entries) used += e.used;
  b->result = b->w1 <= static_cast<std::uint32_t>(kMaxEntries - used) ? 0 : kOutOfOSResources;
  return 0;
}

// Takes the lowest free slot. The entry word is both input and output: it names the predecessor on
// the way in and the new handle on the way out, and it is left alone on failure.
int CreateEntry(Call& c, TexCreateEntryRec* b) {
  Locked st(c);
  Entry* after = b->entry != 0 ? Find(st, b->entry) : nullptr;
  if (b->entry != 0 && after == nullptr) return b->result = kNotFound, 0;
  for (int i = 0; i < kMaxEntries; ++i) {
    if (st->entries[i].used) continue;
    // The holder is kept so that Release can find the entry when its process ends.
    st->entries[i] = Entry{1, 0, c.holder};
    const std::uint32_t handle = kHandleBase + static_cast<std::uint32_t>(i);
    if (after != nullptr) {
      // The new entry must take over the old link before `after` is redirected, or the rest of the
      // queue is lost: A, B with a new N after A becomes A, N, B.
      st->entries[i].next = after->next;
      after->next = handle;
    }
    ++st->counters.entries;
    b->entry = handle;
    b->result = 0;
    return 0;
  }
  b->result = kOutOfOSResources;
  return 0;
}

int SetMaster(Call& c, TexMasterCtrlRec* b) {
  Locked st(c);
  st->master = *b;
  b->result = 0;
  return 0;
}

int GetMaster(Call& c, TexMasterCtrlRec* b) {
  Locked st(c);
  // Only the flags and w12 are copied back; other words of the caller's block keep what they held.
  std::memcpy(b->flags, st->master.flags, sizeof b->flags);
  b->w12 = st->master.w12;
  b->result = 0;
  return 0;
}

int SetBuf(Call& c, TexSetBufParamsRec* b) {
  Locked st(c);
  // Checked before ParamsOf, so a refused call doesn't use up a parameter slot.
  if (b->pixmap == 0) return Fail(EFAULT);
  Params* p = ParamsOf(st, b->w0, b->w4, true);
  if (p == nullptr) return b->result = kOutOfOSResources, 0;
  const auto* map = reinterpret_cast<const QVGfxPixMap*>(b->pixmap);
  const Addr base = map->baseAddr, start = QV_DEVICE_MEMORY_ADDRESS;
  // The address is kept as an offset into device memory: a base 0x1000 above the start is stored
  // as 0x1000, and a base below the start as 0.
  p->buf.buffer = base >= start ? static_cast<std::uint32_t>(base - start) : 0;
  p->buf.w12 = b->w12;
  p->buf.b16 = b->b20;
  p->buf.w20 = b->w16;
  p->buf.w24 = b->w24;
  p->buf.w28 = static_cast<std::uint32_t>(map->w);
  p->buf.w32 = static_cast<std::uint32_t>(map->h);
  std::memcpy(p->buf.b36, b->b28, sizeof b->b28);
  // Set after the copy, so that b21 stands in byte 7 whatever b28 holds.
  p->buf.b36[7] = b->b21;
  p->buf.w48 = map->pitch;
  p->buf.b56 = map->fmt;
  b->result = 0;
  return 0;
}

int GetBuf(Call& c, TexGetBufParamsRec* b) {
  Locked st(c);
  Params* p = ParamsOf(st, b->w0, b->w4, false);
  if (p == nullptr) return b->result = kNotFound, 0;
  // The copy of the stored block overwrites the key words, which SetBuf never fills in there, so
  // the caller's own are saved and put back.
  const std::uint32_t w0 = b->w0, w4 = b->w4;
  *b = p->buf;
  b->w0 = w0;
  b->w4 = w4;
  b->result = 0;
  return 0;
}

int SetFill(Call& c, TexSetFillParamsRec* b) {
  Locked st(c);
  Params* p = ParamsOf(st, b->w0, b->w4, true);
  if (p == nullptr) return b->result = kOutOfOSResources, 0;
  p->fill = *b;
  b->result = 0;
  return 0;
}

int GetFill(Call& c, TexGetFillParamsRec* b) {
  Locked st(c);
  Params* p = ParamsOf(st, b->w0, b->w4, false);
  if (p == nullptr) return b->result = kNotFound, 0;
  b->w8 = p->fill.w8;
  b->w12 = b->w16 = b->w20 = 0;
  // Clearing first leaves zeros in whatever part of b24 the stored b12 doesn't reach. The copy
  // length comes from b12, so b24 must be at least that long.
  std::memset(b->b24, 0, sizeof b->b24);
  std::memcpy(b->b24, p->fill.b12, sizeof p->fill.b12);
  b->w32 = p->fill.w20;
  b->result = 0;
  return 0;
}

int DisableChannel(Call& c, TexTwoWordsRec* b) {
  Locked st(c);
  b->result = 0;
  return 0;
}

int SetWarp(Call& c, TexSetWarpParamsRec* b) {
  Locked st(c);
  Params* p = ParamsOf(st, b->w0, b->w4, true);
  if (p == nullptr) return b->result = kOutOfOSResources, 0;
  p->warp = *b;
  b->result = 0;
  return 0;
}

int GetWarp(Call& c, TexGetWarpParamsRec* b) {
  Locked st(c);
  Params* p = ParamsOf(st, b->w0, b->w4, false);
  if (p == nullptr) return b->result = kNotFound, 0;
  const TexSetWarpParamsRec& w = p->warp;
  // The answer is made of 16-bit values; an integer word that is larger keeps its low 16 bits, so
  // 0x12345 comes back as 0x2345.
  b->h[0] = static_cast<std::uint16_t>(w.w12);
  b->h[1] = static_cast<std::uint16_t>(w.f16);
  b->h[2] = static_cast<std::uint16_t>(w.f20);
  b->h[3] = w.b24;
  b->h[4] = static_cast<std::uint16_t>(w.w28);
  b->result = 0;
  return 0;
}

// Replaces the link of w0; a w4 of 0 ends the queue there. Both handles are checked before the
// write, so a refused call changes nothing. Entries that followed before stay in use, but are no
// longer reached through w0.
int Link(Call& c, TexLinkRec* b) {
  Locked st(c);
  Entry* e = Find(st, b->w0);
  if (e == nullptr || (b->w4 != 0 && Find(st, b->w4) == nullptr)) return Fail(EINVAL);
  e->next = b->w4;
  return 0;
}

int Next(Call& c, TexNextRec* b) {
  Locked st(c);
  Entry* e = Find(st, b->entry);
  if (e == nullptr) return Fail(EINVAL);
  b->next = e->next;
  return 0;
}

// Clears from the given entry to the end of its queue; entries in front of it stay.
int DeleteQueue(Call& c, TexWordRec* b) {
  Locked st(c);
  if (Find(st, b->w0) == nullptr) return Fail(EINVAL);
  int n = 0;
  for (std::uint32_t h = b->w0; h != 0 && n < kMaxEntries; ++n) {
    Entry* e = Find(st, h);
    if (e == nullptr) break;
    // Read before the slot is cleared, which wipes the link. In a loop the walk comes back to a
    // cleared slot, and Find ends it.
    h = e->next;
    *e = Entry{};
    --st->counters.entries;
  }
  return 0;
}

// Counts one run, however long the queue is, and posts nothing.
int StartSynch(Call& c, TexStartSynchRec* b) {
  Locked st(c);
  if (QueueLength(st, b->entry) < 0) return b->result = kNotFound, 0;
  ++st->counters.runs;
  b->result = 0;
  return 0;
}

int StartAsynch(Call& c, TexStartAsynchRec* b) {
  Locked st(c);
  const int n = QueueLength(st, b->queue);
  if (n < 0) return Fail(EINVAL);  // nothing would ever end the run's task
  ++st->counters.runs;
  const std::uint32_t one = 1, done = 2;
  // A queue of three entries posts 1, 1, 1 and then 2. The 2 must come last, since it marks the
  // end of the run.
  for (int i = 0; i < n; ++i) FifoPush(b->fifo, &one, sizeof one);
  FifoPush(b->fifo, &done, sizeof done);
  b->result = 0;
  return 0;
}

// Clears the entries and parameters of all processes, not only the caller's. The master block, the
// maximum times, the CLUT strategy and the run and drawing counts stay.
int Terminate(Call& c) {
  State* st = S(c);
  SharedLock lock(&st->lock);
  st->counters.lastRequest = c.request;
  st->initialised = 0;
  for (Entry& e : st->entries) e = Entry{};
  for (Params& p : st->params) p = Params{};
  st->counters.entries = 0;
  return 0;
}

int Blt(Call& c, TexBltRec* b) {
  Locked st(c);
  if (b->source == 0 || b->destination == 0) return Fail(EFAULT);
  ++st->counters.blits;
  b->result = 0;
  return 0;
}

// Only the destination is checked, as in FillRq; Blt needs a source as well.
int Blend(Call& c, TexBlendRec* b) {
  Locked st(c);
  if (b->destination == 0) return Fail(EFAULT);
  ++st->counters.blends;
  b->result = 0;
  return 0;
}

int FillRq(Call& c, TexFillRec* b) {
  Locked st(c);
  if (b->destination == 0) return Fail(EFAULT);
  ++st->counters.fills;
  b->result = 0;
  return 0;
}

int AllocTemp(Call& c, TexAllocTempRec* b) {
  Locked st(c);
  b->result = 0;
  return 0;
}

int FreeTemp(Call& c, TexWordRec* b) {
  Locked st(c);
  (void)b;
  return 0;
}

int SetMaxTime(Call& c, TexTwoWordsRec* b) {
  Locked st(c);
  // The remainder keeps the index inside the 16 slots, so 17 shares slot 1. GetMaxTime must reduce
  // its word the same way.
  st->maxTime[b->w0 % 16] = b->w1;
  b->result = 0;
  return 0;
}

int GetMaxTime(Call& c, TexGetMaxTimeRec* b) {
  Locked st(c);
  b->time = st->maxTime[b->w0 % 16];
  return 0;
}

int ClutStrategy(Call& c, TexClutStrategyRec* b) {
  Locked st(c);
  st->clutStrategy = b->strategy;
  return 0;
}

int PrintQ(Call& c, TexWordRec* b) {
  Locked st(c);
  if (Find(st, b->w0) == nullptr) return Fail(EINVAL);
  std::printf("TEX queue 0x%08X:", b->w0);
  int n = 0;
  for (std::uint32_t h = b->w0; h != 0 && n < kMaxEntries; ++n) {
    Entry* e = Find(st, h);
    if (e == nullptr) break;
    std::printf(" 0x%08X", h);
    h = e->next;
  }
  std::printf("\n");
  return 0;
}


// Sets up only the lock. The other fields count on starting as zeros, which mean free slots and an
// idle engine.
int Load(void* state) {
  InitSharedMutex(&static_cast<State*>(state)->lock);
  return 0;
}

// The queue entries of an ended process go; a queue of another process that
// led through one ends there.
void Release(void* state, Holder holder) {
  // Parameter slots record no holder, so they outlive the process that set them.
  auto* st = static_cast<State*>(state);
  SharedLock lock(&st->lock);
  for (Entry& e : st->entries)
    if (e.used && e.holder == holder) e = Entry{};
}

void Status(const void* state, std::string& out) {
  const auto* st = static_cast<const State*>(state);
  out += "tex engine: " + std::string(st->initialised ? "initialised" : "idle") + ", " +
         std::to_string(st->counters.entries) + " entries, " + std::to_string(st->counters.runs) + " runs\n";
}

// WithBlock adapts handlers that take a typed block; Terminate takes none and is listed directly.
const RequestHandler kRequests[] = {
    {QVGFX_TEX_INIT, WithBlock<Init>},
    {QVGFX_TEX_RESERVE, WithBlock<Reserve>},
    {QVGFX_TEX_CREATE_ENTRY, WithBlock<CreateEntry>},
    {QVGFX_TEX_SET_MASTER_CTRL, WithBlock<SetMaster>},
    {QVGFX_TEX_GET_MASTER_CTRL, WithBlock<GetMaster>},
    {QVGFX_TEX_SET_BUF_PARAMS, WithBlock<SetBuf>},
    {QVGFX_TEX_GET_BUF_PARAMS, WithBlock<GetBuf>},
    {QVGFX_TEX_SET_FILL_PARAMS, WithBlock<SetFill>},
    {QVGFX_TEX_GET_FILL_PARAMS, WithBlock<GetFill>},
    {QVGFX_TEX_DISABLE_CHANNEL, WithBlock<DisableChannel>},
    {QVGFX_TEX_SET_WARP_PARAMS, WithBlock<SetWarp>},
    {QVGFX_TEX_GET_WARP_PARAMS, WithBlock<GetWarp>},
    {QVGFX_TEX_LINK, WithBlock<Link>},
    {QVGFX_TEX_GET_NEXT, WithBlock<Next>},
    {QVGFX_TEX_DELETE, WithBlock<DeleteQueue>},
    {QVGFX_TEX_START_SYNCH, WithBlock<StartSynch>},
    {QVGFX_TEX_START_ASYNCH, WithBlock<StartAsynch>},
    {QVGFX_TEX_TERMINATE, Terminate},
    {QVGFX_TEX_BLT, WithBlock<Blt>},
    {QVGFX_TEX_BLEND, WithBlock<Blend>},
    {QVGFX_TEX_FILL, WithBlock<FillRq>},
    {QVGFX_TEX_ALLOC_TEMP, WithBlock<AllocTemp>},
    {QVGFX_TEX_FREE_TEMP, WithBlock<FreeTemp>},
    {QVGFX_TEX_SET_MAX_TIME, WithBlock<SetMaxTime>},
    {QVGFX_TEX_GET_MAX_TIME, WithBlock<GetMaxTime>},
    {QVGFX_TEX_CLUT_STRATEGY, WithBlock<ClutStrategy>},
    {QVGFX_TEX_PRINT_Q, WithBlock<PrintQ>},
};

}  // namespace

// Returns a copy made under the lock, so the counts belong together. Without driver state it
// returns false and leaves `out` untouched.
bool Engine(EngineView* out) {
  auto* st = DriverStateAs<State>(kDriverName);
  if (st == nullptr) return false;
  SharedLock lock(&st->lock);
  *out = st->counters;
  // The copied counters don't carry this flag; State keeps it separately.
  out->initialised = st->initialised != 0;
  return true;
}

HALYARD_DRIVER(gfx_tex, kRequests,
               .name = "gfx.tex", .node = "/dev/QVGFX", .state_size = sizeof(State), .load = Load,
               .status = Status, .release = Release)

}  // namespace halyard::board::tex
