// The video driver's context operations: a context's placement on the
// screen (single display and several contexts), the decode parameters it
// keeps for all contexts, MPEG headers of the fixed picture, flattening a
// context into a self-contained buffer and back, snapshots into device
// memory, and zoom animations that step a context's position.
#include <fcntl.h>
#include <sys/mman.h>
#include <time.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <thread>

#include "halyard/board/board.h"
#include "halyard/board/driver.h"
#include "halyard/board/gfx.h"
#include "halyard/board/gfx_blocks.h"
#include "halyard/board/video.h"
#include "halyard/board/video_headers.h"
#include "halyard/board/video_ops.h"
#include "halyard/board/video_stream.h"

namespace halyard::board::video {
// This part's own names, apart from the other video parts' in the same
// namespace (each has its State, Load and Status).
namespace ops {
namespace {

// Handles the video requests that place contexts on the screen, keep decode parameters, flatten
// and restore contexts, take snapshots and run zoom animations. kRequests leads each request to a
// handler, which typically locks the shared State, finds the context's Entry through EntryOf and
// checks its arguments before it changes anything. Entries are made on first use, so a context
// needs no registration here. A started animation has its own detached thread, which takes the
// same lock for each step and rewrites the entry's position and region. Placement and
// VideoPlaneShown give the outcome to code outside these requests.
constexpr const char* kDriver = "video.ops";
// These codes go into the block's result while the handler itself returns 0; an errno given to
// Fail fails the request as a whole.
enum : std::uint32_t { kIllegal = 3704, kRestriction = 3705, kTooMany = 3708, kNotFound = 3711 };
enum : std::uint32_t { kAnimationStart = 18, kAnimationEnd = 19, kAnimationLoop = 20 };
// Must stay 8 unless the handle layout changes too: the low three bits of an animation handle are
// its slot, and AnimationOf masks with this number less one.
constexpr int kMaxAnimations = 8;
constexpr int kMaxSteps = 32;
// One frame at 30000/1001 frames a second, which is 33366666 ns after the integer division.
constexpr std::int64_t kFrameNs = 1001000000 / 30;
constexpr Rect kScreen{0, 0, kScreenWidth, kScreenHeight};
constexpr Rect kPicture{0, 0, static_cast<std::int32_t>(kPictureWidth), static_cast<std::int32_t>(kPictureHeight)};

// The coded picture of a context's stream; before its first sequence
// header, the largest picture a context decodes.
Rect PictureOf(std::uint32_t context) {
  // A width of 0 is treated like a missing header, because Clip would refuse every region against
  // an empty picture.
  StreamView v{};
  if (!ReadStream(context, &v) || !v.haveSequence || v.sequence.horizontal_size == 0) return kPicture;
  return Rect{0, 0, v.sequence.horizontal_size, v.sequence.vertical_size};
}

// Position and window are in screen coordinates, the region in those of the coded picture. animGen
// goes up with each start and stop, and the animation thread leaves once it differs from the
// number it was given.
struct Entry {
  std::uint32_t handle;  // the context this entry belongs to; another: stale
  std::uint32_t placed, single, unit, level;
  std::uint32_t shuffled;  // when it was last reshuffled: the later lies above at one level
  Rect position, region, window;
  std::uint32_t adjustment, aux, memoryFlags;
  std::uint32_t phase;
  // Running animation.
  std::uint32_t animation, animStep, animLoops, animGen, animating;
};

// Both rectangles are clipped before they are stored, so the animation thread copies them without
// another check.
struct Step {
  Rect position, region;
  std::uint32_t type;  // 1: zoom
};

// `count` is the number of steps filled so far and stays within maxSteps, the capacity asked for
// at creation. `uses` counts the contexts running the animation and holds off its deletion.
struct Animation {
  std::uint32_t handle;  // 0: free
  std::uint32_t maxSteps, count, framesPerStep, uses;
  Step steps[kMaxSteps];
};

// Decode parameters kept for all contexts, each set by one request and read
// by another.
struct WordParam {
  std::uint32_t set, get;
  bool hasResult;       // the set block is {value, result}
  std::uint32_t limit;  // largest value accepted
  bool refuseByResult;  // out of range: result 3704 (else EINVAL)
};
// A row's index is also the index of its value in State::words. Moving the first row would
// therefore move the default that Load writes to words[0], and a new row needs both of its codes
// in kRequests as well.
constexpr WordParam kWordParams[] = {
    {0x70001, 0x70002, false, 3, false},           // error concealment strategy
    {0x70006, 0x70005, false, 4, false},           // buffer clearing
    {0x7000A, 0x7000B, false, 1, false},           // clean transition
    {0x7000C, 0x7000D, false, 0xFFFF, false},      // max frozen frames
    {0x7001C, 0x70023, true, 1, true},             // seamless switching
    {0x70020, 0x7001F, false, 0xFFFF, false},      // red zone frames
    {0x70022, 0x70021, false, 0xFFFFFF, false},    // max frozen time
    {0x70026, 0x70027, true, 100, true},           // no-PCR channel buffer fullness
    {0x70028, 0x70029, false, 1, false},           // blank on important change
    {0x7002F, 0x70030, false, 1, false},           // early show
    {0x70032, 0x70031, true, 100, true},           // clean transition percent
    {0x70035, 0x70036, false, 1, false},           // super double field
    {0x70015, 0x70016, true, 5, true},             // deinterlace algorithm
};

struct State {
  // Shared between processes; it guards all the fields below, including those the animation
  // threads change.
  pthread_mutex_t lock;
  Entry ctx[kMaxContexts];
  Animation anim[kMaxAnimations];
  std::uint32_t animSerial;
  std::uint32_t single;  // the single-display context
  Rect singleScreen;
  std::uint32_t colorContext[2], syncContext[2];
  // planeOff is kept beside plane because a zero in plane does not tell a plane that was disabled
  // from one that was never set; VideoPlaneShown counts the latter as shown.
  std::uint32_t plane[2], planeHidden[2], planeOff[2];
  std::uint32_t words[std::size(kWordParams)];
  std::uint32_t sharpness[2][4];
  std::uint32_t minDelay[2];
  std::uint32_t deinterlace[7];
  std::uint32_t snapshots;
  std::uint32_t shuffles;
};

int Load(void* s) {
  auto* st = static_cast<State*>(s);
  InitSharedMutex(&st->lock);
  // SetWord refuses 0 for this parameter, so it has to start at a value from 1 to 3.
  st->words[0] = 3;  // slice-level concealment
  st->singleScreen = kScreen;
  return 0;
}

State* S(Call& c) { return static_cast<State*>(c.state); }
using Locked = LockedState<State>;

// A context counts as existing when its image can be read; the image itself is dropped.
bool Known(std::uint32_t handle) {
  ContextImage image{};
  return ReadContextImage(handle, &image) == 0;
}

// The entry of a context the driver knows (fresh for a new one), or null.
Entry* EntryOf(State* st, std::uint32_t handle) {
  // Checked on each call, since an entry stays in the table after its context is gone. The caller
  // holds the lock.
  if (handle == 0 || !Known(handle)) return nullptr;
  // The low bits of the handle pick the slot, which needs kMaxContexts to be a power of two.
  Entry& e = st->ctx[handle & (kMaxContexts - 1)];
  // The slot still belongs to an earlier context: it is wiped whole, so that the new one inherits
  // neither placement nor animation.
  if (e.handle != handle) {
    e = Entry{};
    e.handle = handle;
    // Until a caller gives a region, the whole picture is shown; the position stays empty until
    // the context is placed.
    e.region = PictureOf(handle);
  }
  return &e;
}

// `r` clipped to `bounds`; false when it is empty or misses them.
bool Clip(const Rect& r, const Rect& bounds, Rect* out) {
  if (r.w <= 0 || r.h <= 0) return false;
  // The edges are computed in 64 bits because x + w can pass the 32-bit range. For x -10, w 100
  // against bounds from 0 to 1920, x0 is 0 and x1 is 90, so the result starts at 0 and is 90 wide.
  std::int64_t x0 = std::max<std::int64_t>(r.x, bounds.x), y0 = std::max<std::int64_t>(r.y, bounds.y);
  std::int64_t x1 = std::min<std::int64_t>(std::int64_t{r.x} + r.w, std::int64_t{bounds.x} + bounds.w);
  std::int64_t y1 = std::min<std::int64_t>(std::int64_t{r.y} + r.h, std::int64_t{bounds.y} + bounds.h);
  // Touching edges count as a miss: x 1920 against a width of 1920 makes x0 and x1 equal. `out` is
  // not written then.
  if (x1 <= x0 || y1 <= y0) return false;
  *out = Rect{static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0), static_cast<std::int32_t>(x1 - x0),
              static_cast<std::int32_t>(y1 - y0)};
  return true;
}

// Reads straight from the caller's address, so each caller tests for 0 first, where 0 means "not
// given" or is refused.
const Rect& RectAt(Addr a) { return *reinterpret_cast<const Rect*>(a); }

// Position and region of interest from the caller's rectangles (0: keep).
std::uint32_t Place(Entry& e, Addr position, Addr region) {
  // Works on copies, so that a refused region also leaves the position as it was.
  Rect p = e.position, r = e.region;
  if (position != 0 && !Clip(RectAt(position), kScreen, &p)) return kIllegal;
  if (region != 0 && !Clip(RectAt(region), PictureOf(e.handle), &r)) return kIllegal;
  e.position = p;
  e.region = r;
  return 0;
}

// --- group 0 -------------------------------------------------------------------

int PlaceSingle(Call& c, SingleDisplayBlock* b) {
  Locked st(c);
  Entry* e = EntryOf(st, b->context);
  // The comma form used throughout stores the code in the block and returns 0 from the handler.
  if (e == nullptr) return b->result = kNotFound, 0;
  if (b->display == 0 || b->aux > 12 || b->adjustment > 10) return b->result = kIllegal, 0;
  Rect screen = kScreen;
  if (b->timing != 0) {
    const auto* t = reinterpret_cast<const DetailedVideoTiming*>(b->timing);
    // With a timing, the screen is its active area and no longer kScreen. It is remembered in
    // singleScreen, against which ChangeWinRect clips later windows.
    screen = Rect{0, 0, t->horizontalActivePixels, t->verticalActiveLines};
    // An empty timing or one beyond the limits gives 3705: 1920 by 1088 still passes, 1921 by 1080
    // does not.
    if (screen.w == 0 || screen.h == 0 || screen.w > 1920 || screen.h > 1088) return b->result = kRestriction, 0;
  }
  Rect window = screen;
  // A window partly off the screen is cut to fit; only an empty one or one wholly outside is
  // refused. No window means the full screen.
  if (b->window != 0 && !Clip(RectAt(b->window), screen, &window)) return b->result = kIllegal, 0;
  if (st->single != 0 && st->single != b->context) {
    // The earlier context loses the display only now, after all the checks, so a refused request
    // leaves it in place. The handle is compared because its slot may meanwhile hold another
    // context.
    Entry& old = st->ctx[st->single & (kMaxContexts - 1)];
    if (old.handle == st->single) old.placed = old.single = 0;
  }
  st->single = b->context;
  st->singleScreen = screen;
  e->placed = e->single = 1;
  e->unit = 0;
  e->position = window;
  e->window = window;
  e->adjustment = b->adjustment;
  e->aux = b->aux;
  e->memoryFlags = b->memoryFlags;
  b->result = 0;
  return 0;
}

// The single display given a timing switches the main unit's output to it,
// as InitializeMainQVDisplay does (after this driver's lock is given back):
// the player changes the output format this way when it follows the
// picture. A timing the unit refuses leaves the output as it was.
int SetSingle(Call& c, SingleDisplayBlock* b) {
  const int rc = PlaceSingle(c, b);
  // A refusal shows in b->result while rc is still 0, so both are tested before the output is
  // touched.
  if (rc != 0 || b->result != 0 || b->timing == 0 || b->display == 0) return rc;
  const int fd = Open(kNode, O_RDWR);
  // The context is already placed at this point, so the request keeps the outcome of PlaceSingle
  // whatever becomes of the output switch.
  if (fd < 0) return rc;
  InitMainBlock init{b->display, b->timing, b->background, b->force, 1, 0};
  Request(fd, kInitializeMainQVDisplay, &init);
  Close(fd);
  return rc;
}

// The single-display context a settings record (0: the current one) names.
Entry* SingleOf(State* st, Addr settings) {
  std::uint32_t handle = st->single;
  if (settings != 0) handle = reinterpret_cast<const QVVideoSettings*>(settings)->context;
  Entry* e = EntryOf(st, handle);
  // A settings record can name a context that has since lost the single display; such a context
  // gives null here.
  return e != nullptr && e->single ? e : nullptr;
}

int UnsetSingle(Call& c, AddrBlock* b) {
  Locked st(c);
  if (Entry* e = SingleOf(st, b->address)) {
    e->placed = e->single = 0;
    // The current single context is cleared only if it is the one being unset.
    if (st->single == e->handle) st->single = 0;
  }
  return 0;
}

// Shared frame of the three change requests: it finds the entry under the lock, and what `fn`
// returns becomes the result. When there is no single-display context, `fn` is not called.
template <typename Fn>
int ChangeSingle(Call& c, ChangeSingleBlock* b, Fn fn) {
  Locked st(c);
  Entry* e = SingleOf(st, b->settings);
  b->result = e == nullptr ? kNotFound : fn(*st, *e, b->value);
  return 0;
}

int ChangeWinRect(Call& c, ChangeSingleBlock* b) {
  return ChangeSingle(c, b, [](State& st, Entry& e, Addr rect) -> std::uint32_t {
    Rect w{};
    // The rectangle is required here, unlike in PlaceSingle, where 0 stands for the full screen.
    if (rect == 0 || !Clip(RectAt(rect), st.singleScreen, &w)) return kIllegal;
    e.window = e.position = w;
    return 0;
  });
}
int ChangeAdjustment(Call& c, ChangeSingleBlock* b) {
  return ChangeSingle(c, b, [](State&, Entry& e, Addr v) -> std::uint32_t {
    // Compared at the full width of Addr before the cast, so a large value cannot pass by being
    // cut down to a small one.
    if (v > 10) return kIllegal;
    e.adjustment = static_cast<std::uint32_t>(v);
    return 0;
  });
}
int ChangeAux(Call& c, ChangeSingleBlock* b) {
  return ChangeSingle(c, b, [](State&, Entry& e, Addr v) -> std::uint32_t {
    if (v > 12) return kIllegal;
    e.aux = static_cast<std::uint32_t>(v);
    return 0;
  });
}

// --- group 3 and 4 ---------------------------------------------------------------

int SetPlane(Call& c, PlaneBlock* b) {
  Locked st(c);
  Rect r{};
  // The unit is tested first because it indexes the two-element arrays below.
  if (b->unit > 1 || (b->rect != 0 && !Clip(RectAt(b->rect), kScreen, &r))) return b->result = kIllegal, 0;
  st->plane[b->unit] = 1;
  st->planeOff[b->unit] = 0;
  b->result = 0;
  return 0;
}
int DisablePlane(Call& c, WordsBlock<1>* b) {
  Locked st(c);
  if (b->w[0] > 1) return b->result = kIllegal, 0;
  st->plane[b->w[0]] = 0;
  st->planeOff[b->w[0]] = 1;
  b->result = 0;
  return 0;
}
int HidePlane(Call& c, WordsBlock<2>* b) {
  Locked st(c);
  if (b->w[0] > 1) return b->result = kIllegal, 0;
  // Hiding is independent of setting and disabling: neither SetPlane nor DisablePlane touches this
  // flag, so a hidden plane stays hidden until it is cleared here.
  st->planeHidden[b->w[0]] = b->w[1] != 0;
  b->result = 0;
  return 0;
}

int AddToDisplay(Call& c, AddToDisplayBlock* b) {
  Locked st(c);
  Entry* e = EntryOf(st, b->context);
  if (e == nullptr) return b->result = kNotFound, 0;
  // A position is required for adding, whereas a region of 0 keeps the one in the entry.
  if (b->position == 0) return b->result = kIllegal, 0;
  b->result = Place(*e, b->position, b->region);
  // The context is marked as placed only once both rectangles were accepted.
  if (b->result == 0) {
    e->placed = 1;
    e->memoryFlags = b->memoryFlags;
  }
  return 0;
}

int RemoveFromDisplay(Call& c, ContextBlock* b) {
  Locked st(c);
  Entry* e = EntryOf(st, b->context);
  if (e == nullptr) return Fail(EINVAL);
  // Only the flag is cleared. The region stays in the entry, so a later AddToDisplay without a
  // region uses it again.
  e->placed = 0;
  return 0;
}

int MoveOrResize(Call& c, MoveResizeBlock* b) {
  Locked st(c);
  Entry* e = EntryOf(st, b->context);
  if (e == nullptr) return b->result = kNotFound, 0;
  // Only a placed context can be moved; otherwise the result is 3704 and the rectangles stay.
  b->result = e->placed ? Place(*e, b->position, b->region) : kIllegal;
  return 0;
}

int Rectangles(Call& c, RectanglesBlock* b) {
  Locked st(c);
  Entry* e = EntryOf(st, b->context);
  if (e == nullptr) return Fail(EINVAL);
  // The order is fixed by the block: position, window, region, screen, coded picture. A caller
  // passes 0 for those it does not want.
  const Rect rects[5] = {e->position, e->window, e->region, e->single ? st->singleScreen : kScreen,
                         PictureOf(b->context)};
  for (int i = 0; i < 5; ++i)
    if (b->rect[i] != 0) *reinterpret_cast<Rect*>(b->rect[i]) = rects[i];
  return 0;
}

int FrameRate(Call&, FrameRateBlock* b) {
  if (!Known(b->context)) return Fail(EINVAL);
  StreamView v{};
  // The rate is 0 until the stream's first sequence header has been read.
  b->rate = ReadStream(b->context, &v) && v.haveSequence ? v.sequence.frame_rate : 0.0f;
  return 0;
}

int SetColorContext(Call& c, ContextBlock* b) {
  Locked st(c);
  ContextImage image{};
  if (b->context != 0 && ReadContextImage(b->context, &image) != 0) return Fail(EINVAL);
  // A context is filed under the unit its image names. Context 0, which clears the word, and units
  // above 1 go to unit 0.
  st->colorContext[b->context != 0 && image.unit <= 1 ? image.unit : 0] = b->context;
  return 0;
}

// {unit, context} reads of the per-unit context words.
template <std::uint32_t (State::*field)[2]>
int GetUnitContext(Call& c, UnitContextBlock* b) {
  if (b->unit > 1) return Fail(EINVAL);
  Locked st(c);
  std::uint32_t handle = (st->*field)[b->unit];
  // A context that has gone since it was set is reported as 0, though the stored word stays.
  b->context = Known(handle) ? handle : 0;
  return 0;
}

int SetSyncContext(Call& c, UnitContextBlock* b) {
  if (b->unit > 1 || (b->context != 0 && !Known(b->context))) return Fail(EINVAL);
  Locked st(c);
  st->syncContext[b->unit] = b->context;
  return 0;
}

int Reshuffle(Call& c, ReshuffleBlock* b) {
  Locked st(c);
  Entry* e = EntryOf(st, b->context);
  if (e == nullptr) return b->result = kNotFound, 0;
  if (!e->placed) return b->result = kIllegal, 0;
  e->level = b->a;
  // Raised before use, so the first reshuffled context gets 1 and lies above those at its level
  // that were never reshuffled, which have 0.
  e->shuffled = ++st->shuffles;
  b->result = 0;
  return 0;
}

int ClearCanvas(Call&, void*) { return 0; }

// --- group 7 ----------------------------------------------------------------------

int SetWord(Call& c, WordsBlock<1>* b) {
  State* st = S(c);
  for (std::size_t i = 0; i < std::size(kWordParams); ++i) {
    const WordParam& p = kWordParams[i];
    // One handler serves all the set codes; the request's own code finds the row.
    if (p.set != c.request) continue;
    // The limit is only an upper bound, so the one parameter that also refuses 0 is tested by its
    // code.
    bool ok = b->w[0] <= p.limit && !(p.set == 0x70001 && b->w[0] == 0);
    // Two ways to refuse: 5 for 0x70006 fails with EINVAL, while 101 for 0x70026 goes on to put
    // 3704 in the result. The stored value is kept in both cases.
    if (!ok && !p.refuseByResult) return Fail(EINVAL);
    SharedLock lock(&st->lock);
    if (ok) st->words[i] = b->w[0];
    if (p.hasResult) b->result = ok ? 0u : std::uint32_t{kIllegal};
    return 0;
  }
  return Fail(ENOTTY);
}

int GetWord(Call& c, WordBlock* b) {
  State* st = S(c);
  for (std::size_t i = 0; i < std::size(kWordParams); ++i)
    if (kWordParams[i].get == c.request) {
      SharedLock lock(&st->lock);
      b->word = st->words[i];
      return 0;
    }
  return Fail(ENOTTY);
}

int Information(Call&, InformationBlock* b) {
  if (b->unit > 1) return Fail(EINVAL);
  std::uint32_t s = b->selector;
  // Selectors 8100 to 8105 get the same answers as 8000 to 8005: 8104 is read as 8004.
  if (s >= 8100 && s <= 8105) s -= 100;
  // Tested after the shift, so 8106 is refused. A selector inside the two ranges that has no case
  // below is accepted and answers 0.
  if (!(s <= 8006 && s >= 8000) && !(s >= 8200 && s <= 8219)) return Fail(EINVAL);
  UnitSummary u;
  SummarizeUnit(b->unit, &u);
  const StreamCounters& k = u.counts;
  switch (s) {
    // Without a sequence header the answer is 1, which is 4:2:0 in MPEG-2.
    case 8000: b->value = u.haveSequence ? u.sequence.chroma_format : 1; break;
    case 8002: b->value = u.haveSequence ? u.sequence.MPEG2 : 1; break;
    case 8003: b->value = u.running > 1; break;
    case 8004: b->value = u.running > 0; break;
    case 8005: b->value = u.haveSequence && u.sequence.progressive_sequence; break;
    case 8200: b->value = k.frameErrors; break;  // a damaged picture does not decode cleanly
    case 8207: b->value = k.skippedPictureHeaders; break;
    case 8208: b->value = k.late; break;
    case 8209: b->value = k.underflows; break;
    case 8210: b->value = k.redZone; break;
    case 8211: b->value = k.overflows; break;
    case 8212:
    case 8213:
    case 8215: b->value = k.dropped; break;
    case 8214: b->value = k.repeated; break;
    case 8216: b->value = k.shown; break;
    case 8219: {  // the unit's display: 16:9, 4:3, or unknown while it is off
      UnitOutput o{};
      // The threshold of 1.5 lies between 4:3 (about 1.33) and 16:9 (about 1.78), so a rounded
      // ratio still falls on the right side.
      b->value = !Output(b->unit, &o) || !o.active ? 0 : o.aspectRatio > 1.5f ? 3 : 2;
      break;
    }
    default: b->value = 0; break;  // AMR, dual surface, and what only the chip's units see
  }
  return 0;
}

int ResetStatistics(Call&) {
  ResetStreamCounters(true);
  return 0;
}

// Sharpness per unit for the four filter bits of the choice.
int SetSharpness(Call& c, WordsBlock<3>* b) {
  if (b->w[0] > 1 || b->w[1] == 0 || b->w[1] > 15) return Fail(EINVAL);
  Locked st(c);
  // The choice is a bit mask, so one call can set several filters: 5 (binary 0101) sets filters 0
  // and 2.
  for (int bit = 0; bit < 4; ++bit)
    if (b->w[1] >> bit & 1u) st->sharpness[b->w[0]][bit] = b->w[2];
  return 0;
}
int GetSharpness(Call& c, WordsBlock<3>* b) {  // unit, choice, value
  if (b->w[0] > 1 || b->w[1] == 0 || b->w[1] > 15) return Fail(EINVAL);
  Locked st(c);
  // With several bits set the lowest decides: choice 6 (binary 0110) reads filter 1. The check
  // above keeps out 0, for which __builtin_ctz is undefined.
  int bit = __builtin_ctz(b->w[1]);
  b->w[2] = st->sharpness[b->w[0]][bit];
  return 0;
}

int SetMinDelay(Call& c, WordsBlock<2>* b) {
  Locked st(c);
  if (b->w[0] > 1) return b->result = kIllegal, 0;
  st->minDelay[b->w[0]] = b->w[1];
  b->result = 0;
  return 0;
}
int GetMinDelay(Call& c, TwoWordBlock* b) {  // unit, delay
  Locked st(c);
  // This block has no result to refuse with, so a unit above 1 reads the value of unit 0.
  b->w2 = st->minDelay[b->w1 <= 1 ? b->w1 : 0];
  return 0;
}

int SetDeinterlaceParams(Call& c, std::uint32_t* b) {
  Locked st(c);
  std::memcpy(st->deinterlace, b, sizeof st->deinterlace);
  return 0;
}
int GetDeinterlaceParams(Call& c, std::uint32_t* b) {  // a0, six words
  Locked st(c);
  // The first word acts as a key: it must equal the first word of the last set, and only then are
  // the other six copied out behind it.
  if (b[0] != st->deinterlace[0]) return Fail(EINVAL);
  std::memcpy(b + 1, st->deinterlace + 1, 6 * sizeof(std::uint32_t));
  return 0;
}

int ContextDisplayUnit(Call&, ContextUnitBlock* b) {
  ContextImage image{};
  if (ReadContextImage(b->context, &image) != 0) return Fail(EINVAL);
  b->unit = image.unit;
  return 0;
}

// A picture of the context's size in a new device memory block, filled with
// the plain snapshot colour; the caller frees the block.
int Snapshot(Call& c, SnapshotBlock* b) {
  if (b->pixmap == 0) return Fail(EFAULT);
  std::uint32_t context = b->context;
  // The lock covers just this read, so it is not held during the graphics request and the fill
  // below.
  if (context == 0) {  // the single display's context
    Locked st(c);
    context = st->single;
  }
  if (!Known(context)) return b->result = kNotFound, 0;
  const Rect picture = PictureOf(context);
  // Four bytes a pixel: a 720 by 480 picture takes 1382400 bytes.
  const std::uint32_t w = static_cast<std::uint32_t>(picture.w), h = static_cast<std::uint32_t>(picture.h),
                      bytes = w * h * 4;
  // Device memory comes from the graphics driver, as the chip's drivers share it.
  int fd = Open("/dev/QVGFX", O_RDWR);
  if (fd < 0) return Fail(ENODEV);
  GetQVPhysMemory_t m{};
  m.requestedSize = bytes;
  m.dispUnit = displayUnit_main;
  std::snprintf(m.tagString, sizeof m.tagString, "video snapshot");
  int rc = Request(fd, QVGFX_GET_PHYS_MEMORY, &m);
  Close(fd);
  if (rc < 0 || m.err != 0) return b->result = 3702, 0;  // out of device memory
  // The whole device memory is mapped because m.offset counts from its start.
  void* mem = MapBoardFile(gfx::kDeviceMemoryFile, nullptr, gfx::kDeviceMemorySize, PROT_READ | PROT_WRITE,
                           MAP_SHARED, 0);
  if (mem == MAP_FAILED) return Fail(EIO);
  std::fill_n(reinterpret_cast<std::uint32_t*>(static_cast<char*>(mem) + m.offset), w * h, kSnapshotColour);
  ::munmap(mem, gfx::kDeviceMemorySize);
  // QVPixMap: rectangle, pitch in words, format, bits, then the addresses.
  struct PixMapHead {
    // The caller reads this layout at its own address, so order and widths must not change. The
    // pitch equals the width, as one pixel is one 32-bit word.
    std::int32_t x, y, w, h;
    std::uint32_t pitch;
    std::uint8_t fmt, psize;
    Addr baseAddr, baseAddr2, clut, ext;
  };
  auto* p = reinterpret_cast<PixMapHead*>(b->pixmap);
  *p = PixMapHead{0, 0, static_cast<std::int32_t>(w), static_cast<std::int32_t>(h), w, 0 /* RGB32 */, 32,
                  m.offset, 0, 0, 0};
  Locked st(c);
  ++st->snapshots;
  b->result = 0;
  return 0;
}

// --- group 1: flattening ------------------------------------------------------------

constexpr std::uint32_t kFlatMagic = 0x51564643;  // "QVFC"
// The caller keeps this as raw bytes. `check` has to stay the last field, since CheckOf covers
// what lies before it; a changed layout needs a new version number, which ValidFlat compares. The
// context's handle and its running animation are not part of it.
struct Flat {
  std::uint32_t magic, size, version;
  ContextImage image;
  std::uint32_t placed, single, unit, level;
  Rect position, region, window;
  std::uint32_t adjustment, aux, memoryFlags, phase;
  std::uint32_t check;
};

std::uint32_t CheckOf(const Flat& f) {
  const auto* w = reinterpret_cast<const std::uint32_t*>(&f);
  std::uint32_t sum = 0x9E3779B9u;
  // Xor followed by a multiplication with the FNV prime makes the sum depend on the order of the
  // words. The bound stops before `check`, so the sum does not include itself.
  for (std::size_t i = 0; i < offsetof(Flat, check) / 4; ++i) sum = (sum ^ w[i]) * 16777619u;
  return sum;
}

bool ValidFlat(Addr a, Flat* out) {
  if (a == 0) return false;
  // The checks run on the copy, so later changes to the caller's buffer cannot affect what is
  // restored. Copying also allows an unaligned address.
  std::memcpy(out, reinterpret_cast<const void*>(a), sizeof *out);
  return out->magic == kFlatMagic && out->size == sizeof(Flat) && out->version == 1 && out->check == CheckOf(*out);
}

int Flatten(Call& c, FlattenBlock* b) {
  Locked st(c);
  Entry* e = EntryOf(st, b->context);
  Flat f{};
  if (e == nullptr || ReadContextImage(b->context, &f.image) != 0) return b->result = kNotFound, 0;
  b->type = f.image.type;
  b->size = sizeof(Flat);
  b->result = 0;
  // A call without a buffer asks for the type and size only; the caller can then allocate and call
  // again.
  if (b->buffer == 0) return 0;
  f.magic = kFlatMagic;
  f.size = sizeof(Flat);
  f.version = 1;
  f.placed = e->placed;
  f.single = e->single;
  f.unit = e->unit;
  f.level = e->level;
  f.position = e->position;
  f.region = e->region;
  f.window = e->window;
  f.adjustment = e->adjustment;
  f.aux = e->aux;
  f.memoryFlags = e->memoryFlags;
  f.phase = e->phase;
  // Computed last, because a field set after it would make ValidFlat refuse the buffer.
  f.check = CheckOf(f);
  std::memcpy(reinterpret_cast<void*>(b->buffer), &f, sizeof f);
  return 0;
}

int Restore(Call& c, RestoreBlock* b) {
  // Cleared first, so each refusal below leaves the caller with no context.
  b->context = 0;
  Flat f{};
  if (!ValidFlat(b->flattened, &f)) return b->result = kIllegal, 0;
  ContextImage image = f.image;
  // The transport unit and the callback settings come from this request and not from the saved
  // image. Without a callback, the event mask and the FIFO are passed as 0.
  image.transportUnit = b->a1;
  image.mask = b->userProc != 0 ? b->a3 : 0;
  // The new context starts out stopped, even if the saved one was running.
  image.run = 0;
  std::uint32_t handle = 0;
  b->result = MakeContextFromImage(image, b->userProc != 0 ? b->fifoIn : 0, &handle);
  // Codes from 3700 up are errors; a smaller non-zero result still comes with a context and stays
  // in the block.
  if (b->result >= 3700) return 0;
  Locked st(c);
  Entry* e = EntryOf(st, handle);
  if (e == nullptr) return b->result = kNotFound, 0;
  e->placed = f.placed;
  e->unit = f.unit;
  e->level = f.level;
  e->position = f.position;
  e->region = f.region;
  e->window = f.window;
  e->adjustment = f.adjustment;
  e->aux = f.aux;
  e->memoryFlags = f.memoryFlags;
  e->phase = f.phase;
  // It takes the single display back when that is free.
  if (f.single && !Known(st->single)) {
    st->single = handle;
    e->single = 1;
  } else if (f.single) {
    // Another context holds the single display, so this one comes back unplaced, and its saved
    // rectangles stay in the entry.
    e->placed = 0;
  }
  b->context = handle;
  return 0;
}

int FlattenedType(Call&, FlattenedTypeBlock* b) {
  Flat f{};
  if (!ValidFlat(b->flattened, &f)) return Fail(EINVAL);
  b->type = f.image.type;
  return 0;
}

// The driver is done with the buffer: it can no longer be restored.
int DeleteFlattened(Call&, AddrBlock* b) {
  Flat f{};
  if (!ValidFlat(b->address, &f)) return Fail(EINVAL);
  // Zeroing the first word removes the magic number, which is enough for ValidFlat to refuse the
  // buffer; a second delete then gives EINVAL. The memory remains the caller's.
  std::memset(reinterpret_cast<void*>(b->address), 0, sizeof(std::uint32_t));
  return 0;
}

// --- group 9: animations ----------------------------------------------------------

Animation* AnimationOf(State* st, std::uint32_t handle) {
  if (handle == 0) return nullptr;
  Animation& a = st->anim[handle & (kMaxAnimations - 1)];
  // Comparing the whole handle turns away that of a deleted animation whose slot was taken again.
  return a.handle == handle ? &a : nullptr;
}

int CreateAnimation(Call& c, CreateAnimationBlock* b) {
  b->animation = 0;
  // The count is the room reserved for steps; the animation itself starts empty and AddZoom fills
  // it.
  if (b->count == 0 || b->count > kMaxSteps) return b->result = kIllegal, 0;
  Locked st(c);
  for (int i = 0; i < kMaxAnimations; ++i) {
    if (st->anim[i].handle != 0) continue;
    st->animSerial = (st->animSerial + 1) & 0xFFFFF;
    st->anim[i] = Animation{};
    // The serial has 20 bits and so stays below the 0x41 prefix once shifted past the slot. The
    // first animation, serial 1 in slot 0, is 0x41000008; a second one in slot 1 is 0x41000011.
    st->anim[i].handle = 0x41000000u | (st->animSerial << 3) | static_cast<std::uint32_t>(i);
    st->anim[i].maxSteps = b->count;
    st->anim[i].framesPerStep = 1;
    b->animation = st->anim[i].handle;
    return b->result = 0, 0;
  }
  return b->result = kTooMany, 0;
}

int AddZoom(Call& c, AddZoomBlock* b) {
  if (b->position == 0 || b->region == 0) return Fail(EFAULT);
  Locked st(c);
  Animation* a = AnimationOf(st, b->animation);
  if (a == nullptr) return b->result = kNotFound, 0;
  Step s{};
  s.type = 1;
  if (a->count >= a->maxSteps) return b->result = kTooMany, 0;
  // An animation is not tied to a context, so its regions are clipped to the largest picture and
  // not to that of a particular stream.
  if (!Clip(RectAt(b->position), kScreen, &s.position) || !Clip(RectAt(b->region), kPicture, &s.region))
    return b->result = kIllegal, 0;
  a->steps[a->count++] = s;
  b->result = 0;
  return 0;
}

int UpdateZoom(Call& c, UpdateZoomBlock* b) {
  Locked st(c);
  Animation* a = AnimationOf(st, b->animation);
  if (a == nullptr) return b->result = kNotFound, 0;
  if (b->step >= a->count) return b->result = kIllegal, 0;
  // Changed as a copy, so a refused rectangle leaves the step as it was; an address of 0 keeps
  // that part.
  Step s = a->steps[b->step];
  if ((b->position != 0 && !Clip(RectAt(b->position), kScreen, &s.position)) ||
      (b->region != 0 && !Clip(RectAt(b->region), kPicture, &s.region)))
    return b->result = kIllegal, 0;
  a->steps[b->step] = s;
  // The pace belongs to the whole animation and not to this step. A running thread reads it at its
  // next step.
  if (b->framesPerStep != 0) a->framesPerStep = b->framesPerStep;
  b->result = 0;
  return 0;
}

// One step of a running animation per frame interval, in the process that
// started it; ends when the animation is stopped or restarted.
void RunAnimation(std::uint32_t context, std::uint32_t generation) {
  // The thread outlives the request that started it, so it looks the state up by name and does not
  // keep the request's pointer.
  auto* st = DriverStateAs<State>(kDriver);
  if (st == nullptr) return;
  PostContextEvent(context, kAnimationStart);
  for (;;) {
    std::uint32_t frames = 1;
    std::uint32_t event = 0;
    {
      // Held for one step only; the events and the sleep come after it is released, so other
      // requests get in between steps.
      SharedLock lock(&st->lock);
      Entry& e = st->ctx[context & (kMaxContexts - 1)];
      // After a stop or restart the request that raised animGen has already taken back the use, so
      // the thread leaves without counting down and without an end event.
      if (e.handle != context || e.animGen != generation || !e.animating) return;
      Animation* a = AnimationOf(st, e.animation);
      if (a == nullptr || a->count == 0) {
        e.animating = 0;
        event = kAnimationEnd;
      } else {
        // animStep keeps rising over the rounds and the remainder picks the step: with three
        // steps, animStep 4 is step 1.
        const Step& s = a->steps[e.animStep % a->count];
        e.position = s.position;
        e.region = s.region;
        ++e.animStep;
        frames = a->framesPerStep;
        if (e.animStep % a->count == 0) {
          // animLoops counts the repeats after the first round. With three steps and 2 loops, a
          // loop event follows steps 3 and 6, and the end event follows step 9.
          if (e.animLoops == 0) {
            e.animating = 0;
            --a->uses;
            event = kAnimationEnd;
          } else {
            --e.animLoops;
            event = kAnimationLoop;
          }
        }
      }
    }
    if (event != 0) PostContextEvent(context, event);
    if (event == kAnimationEnd) return;
    // Split because nanosleep wants less than a second in its nanosecond part: 30 frames are
    // 1000999980 ns, which is 1 s and 999980 ns.
    timespec t{static_cast<time_t>(frames * kFrameNs / 1000000000), static_cast<long>(frames * kFrameNs % 1000000000)};
    nanosleep(&t, nullptr);
  }
}

int StartAnimation(Call& c, StartAnimationBlock* b) {
  State* st = S(c);
  std::uint32_t generation = 0;
  {
    SharedLock lock(&st->lock);
    Entry* e = EntryOf(st, b->context);
    Animation* a = AnimationOf(st, b->animation);
    if (e == nullptr || a == nullptr) return b->result = kNotFound, 0;
    // An animation without steps has nothing to show, and a context that is not placed has no
    // position to animate.
    if (a->count == 0 || !e->placed) return b->result = kIllegal, 0;
    if (e->animating) {
      // The use of the animation being replaced is given back before the new one is counted.
      // Restarting the same animation thus goes from 1 to 0 and back to 1.
      Animation* old = AnimationOf(st, e->animation);
      if (old != nullptr) --old->uses;
    }
    ++a->uses;
    e->animation = b->animation;
    e->animStep = 0;
    e->animLoops = b->loops;
    e->animating = 1;
    // The new number makes a thread still sleeping for the earlier run quit when it wakes, so two
    // threads never step the same run.
    generation = ++e->animGen;
  }
  std::thread(RunAnimation, b->context, generation).detach();
  b->result = 0;
  return 0;
}

int StopAnimation(Call& c, ContextBlock* b) {
  Locked st(c);
  Entry* e = EntryOf(st, b->context);
  if (e == nullptr) return Fail(EINVAL);
  if (e->animating) {
    Animation* a = AnimationOf(st, e->animation);
    if (a != nullptr) --a->uses;
  }
  e->animating = 0;
  // Raised as well as clearing `animating`, because a new start could set that flag again before
  // the old thread wakes. The position stays where the last step left it.
  ++e->animGen;
  return 0;
}

// An animation still running on a context is not deleted.
int DeleteAnimation(Call& c, ContextBlock* b) {
  Locked st(c);
  // The block's context field carries the animation's handle in this request.
  Animation* a = AnimationOf(st, b->context);
  if (a == nullptr) return Fail(EINVAL);
  if (a->uses != 0) return Fail(EBUSY);
  *a = Animation{};
  return 0;
}

void Status(const void* s, std::string& out) {
  auto* st = static_cast<const State*>(s);
  int n = 0;
  for (const Animation& a : st->anim) n += a.handle != 0;
  char single[16];
  std::snprintf(single, sizeof single, "0x%08X", st->single);
  out += std::string("video operations: single context ") + single + ", animations " + std::to_string(n) +
         ", snapshots " + std::to_string(st->snapshots) + "\n";
}

// SetWord and GetWord look up their own code, so each code in kWordParams has to be listed here
// too. ResetStatistics takes no block and is therefore entered without WithBlock.
const RequestHandler kRequests[] = {
    {kSetSingleVideoDisplay, WithBlock<SetSingle>},
    {kUnsetSingleVideoDisplay, WithBlock<UnsetSingle>},
    {kChangeSingleVideoDisplayWinRect, WithBlock<ChangeWinRect>},
    {kChangeSingleVideoDisplayAspectRatioAdjustment, WithBlock<ChangeAdjustment>},
    {kChangeSingleVideoDisplayAuxSetting, WithBlock<ChangeAux>},
    {kFlattenQVVideoContext, WithBlock<Flatten>},
    {kRestoreFlattenedQVVideoContext, WithBlock<Restore>},
    {kGetFlattenedQVVideoContextType, WithBlock<FlattenedType>},
    {kDeleteFlattenedQVVideoContext, WithBlock<DeleteFlattened>},
    {kSetQVVideoPlaneParameters, WithBlock<SetPlane>},
    {kDisableQVVideoPlane, WithBlock<DisablePlane>},
    {kTempHideQVVideoPlane, WithBlock<HidePlane>},
    {kAddQVVideoContextToDisplay, WithBlock<AddToDisplay>},
    {kRemoveQVVideoContextFromDisplay, WithBlock<RemoveFromDisplay>},
    {kMoveOrResizeQVVideoContext, WithBlock<MoveOrResize>},
    {kGetVideoContextRectangles, WithBlock<Rectangles>},
    {kGetVideoContextFrameRate, WithBlock<FrameRate>},
    {kSetQVVideoColorContext, WithBlock<SetColorContext>},
    {kGetQVVideoColorContext, WithBlock<GetUnitContext<&State::colorContext>>},
    {kSetQVVideoSynchronizationContext, WithBlock<SetSyncContext>},
    {kGetQVVideoSynchronizationContext, WithBlock<GetUnitContext<&State::syncContext>>},
    {kReshuffleQVVideoContext, WithBlock<Reshuffle>},
    {kClearQVVideoCanvas, WithBlock<ClearCanvas>},
    {kGetVideoInformation, WithBlock<Information>},
    {0x70001, WithBlock<SetWord>},              {0x70002, WithBlock<GetWord>},
    {0x70005, WithBlock<GetWord>},              {0x70006, WithBlock<SetWord>},
    {0x70007, ResetStatistics},                 {0x70008, WithBlock<SetSharpness>},
    {0x70009, WithBlock<GetSharpness>},         {0x7000A, WithBlock<SetWord>},
    {0x7000B, WithBlock<GetWord>},              {0x7000C, WithBlock<SetWord>},
    {0x7000D, WithBlock<GetWord>},              {0x70012, WithBlock<SetMinDelay>},
    {0x70013, WithBlock<GetMinDelay>},          {0x70015, WithBlock<SetWord>},
    {0x70016, WithBlock<GetWord>},              {0x70017, WithBlock<SetDeinterlaceParams>},
    {0x70018, WithBlock<GetDeinterlaceParams>},
    {kQVVideoSnapshot, WithBlock<Snapshot>},
    {0x7001C, WithBlock<SetWord>},            {0x7001F, WithBlock<GetWord>},
    {0x70020, WithBlock<SetWord>},            {0x70021, WithBlock<GetWord>},
    {0x70022, WithBlock<SetWord>},            {0x70023, WithBlock<GetWord>},
    {0x70026, WithBlock<SetWord>},            {0x70027, WithBlock<GetWord>},
    {0x70028, WithBlock<SetWord>},            {0x70029, WithBlock<GetWord>},
    {0x7002C, ResetStatistics},               {0x7002F, WithBlock<SetWord>},
    {0x70030, WithBlock<GetWord>},            {0x70031, WithBlock<GetWord>},
    {0x70032, WithBlock<SetWord>},            {0x70033, WithBlock<ContextDisplayUnit>},
    {0x70035, WithBlock<SetWord>},            {0x70036, WithBlock<GetWord>},
    {kCreateQVVideoAnimation, WithBlock<CreateAnimation>},
    {kAddZoomToQVVideoAnimation, WithBlock<AddZoom>},
    {kStartQVVideoAnimation, WithBlock<StartAnimation>},
    {kUpdateZoomQVVideoAnimation, WithBlock<UpdateZoom>},
    {kStopQVVideoAnimation, WithBlock<StopAnimation>},
    {kDeleteQVVideoAnimation, WithBlock<DeleteAnimation>},
};

}  // namespace
}  // namespace ops
using namespace ops;

bool Placement(std::uint32_t context, PlacementView* out) {
  auto* st = DriverStateAs<State>(kDriver);
  if (st == nullptr || out == nullptr) return false;
  SharedLock lock(&st->lock);
  // This makes an entry for a context no request has touched yet, so the view then says unplaced,
  // with the whole picture as region.
  Entry* e = EntryOf(st, context);
  if (e == nullptr) return false;
  *out = PlacementView{e->placed != 0, e->single != 0, e->unit, e->position, e->region, e->window,
                       e->adjustment, e->aux, e->memoryFlags, e->animStep, e->animating != 0, e->level,
                       e->shuffled};
  return true;
}

bool VideoPlaneShown(std::uint32_t unit) {
  auto* st = DriverStateAs<State>(kDriver);
  if (st == nullptr || unit > 1) return false;
  SharedLock lock(&st->lock);
  // A plane counts as shown unless it was disabled or hidden, even if SetPlane was never called
  // for it.
  return st->planeOff[unit] == 0 && st->planeHidden[unit] == 0;
}

// The name must equal kDriver, by which RunAnimation, Placement and VideoPlaneShown find this
// state.
HALYARD_DRIVER(video_context_ops, kRequests,
               .name = "video.ops", .node = kNode, .state_size = sizeof(State), .load = Load,
               .status = Status)

}  // namespace halyard::board::video
