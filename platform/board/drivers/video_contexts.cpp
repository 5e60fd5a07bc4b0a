// The video driver's contexts: creation of every kind, deletion, the state,
// flag and information queries, the walk over a unit's contexts, start and
// stop, and the events to the contexts' user tasks through their FIFOs. It
// decodes nothing: the picture it reports is a fixed 1920 x 1080 at 29.97 Hz.
#include <time.h>

#include <cstring>
#include <iterator>
#include <map>

#include "halyard/board/driver.h"
#include "halyard/board/elementary_stream.h"
#include "halyard/board/transport.h"
#include "halyard/board/video.h"
#include "halyard/board/video_ops.h"
#include "halyard/board/video_stream.h"

namespace halyard::board::video {
// This part's own names, apart from the other video parts' in the same
// namespace (each has its State, Load and Status).
namespace contexts {
namespace {

// Key under which the functions outside the request table look up this driver's state with
// DriverStateAs. It has to stay equal to the name given to HALYARD_DRIVER at the end.
constexpr const char* kDriver = "video";

// Context kinds and states as the library names them.
enum : std::uint32_t { kDigital = 600, kAnalog = 601, kDirectPES = 602, kDerived = 604, kPlaceHolder = 605 };
// Two sets of values share the one state field: 30 to 80 for the ordinary kinds, 90 to 110 for
// direct PES contexts. Run, Halt and Step choose the set by the context's type.
enum : std::uint32_t {
  kNotInDisplayList = 30, kRunning = 50, kStopped = 70,
  kSingleStep = 80, kPesNotInitialized = 90, kPesRunning = 100, kPesStopped = 110,
};
// Kept beside the state and the same for all kinds, so code that only asks whether a context runs
// need not look at its type.
enum : std::uint32_t { kRunStopped = 0, kRunSingleStep = 1, kRunRunning = 2 };
// Trick modes that are run controls.
enum : std::uint32_t { kTrickStop = 9, kTrickStart = 10, kTrickSingleStep = 11 };
// Event codes double as bit numbers in a context's mask, so a code that is to pass the mask must
// stay below 32.
enum : std::uint32_t { kImportantChange = 7, kFirstSlice = 4, kAsyncCreated = 13 };
// Results of 3700 and above are errors and leave no context behind. Lower nonzero values are
// warnings that come together with a valid handle.
enum : std::uint32_t { kIllegal = 3704, kTooMany = 3708, kNotFound = 3711 };

// Indexed by a context's model number, so the order is part of the interface. The creators set 4,
// 7, 12 and 13 by position, and BufferModel accepts any index within the table.
const char* const kModelNames[] = {
    "UnspecifiedModel", "VPIPDownscaleModel", "DeinterlaceModel", "HVPIPDownscaleModel",
    "HDeinterlaceModel", "HVPIPSeamlessDownscaleModel", "HSeamlessDeinterlaceModel", "Analog420Model",
    "Analog420DeinterlaceModel", "AnimationHVPIPModel", "AnimationHPSPModel", "AnimationAnalogModel",
    "DerivedContextModel", "PlaceHolderModel",
};

// One slot of the table. Context{} is the free state: zeroing a slot clears its handle, FIFO ids,
// parent link and clock together.
struct Context {
  std::uint32_t handle;  // 0: free slot
  std::uint32_t type, state, run, unit;
  std::uint32_t transportUnit;
  std::uint16_t videoPid, pcrPid;
  // Bit n lets event code n through to the user task; 0 when the creator gave no user procedure.
  std::uint32_t mask;
  std::uint32_t analogUnit;
  // Handle of the context this one was derived from, 0 for none. It goes back to 0 when the parent
  // is deleted or released.
  std::uint32_t parent;
  std::uint32_t model;
  std::uint32_t asyncError;
  // FIFO ids, where 0 or less means none. The In ones carry records to the user tasks; the Out
  // ones bring the answers back to FeedPes and Acquire.
  std::int32_t asyncIn, pesIn, pesOut, acqIn, acqOut;
  std::int64_t startedNs;  // 0 while not running
  // Frames counted up to the last halt or step. Frames adds the time since startedNs while the
  // context runs.
  std::uint32_t framesBefore;
  std::uint32_t trickMode, trickSpeed;
  // A digital decoder takes its stream from creation until it is stopped;
  // a start begins it again.
  std::uint8_t decoding;
  Holder holder;  // the process that made it
};

// The driver's whole state. Its lock guards the table and the counters, and it is not recursive as
// used here: functions that take it must not be called while it is held.
struct State {
  pthread_mutex_t lock;
  Context ctx[kMaxContexts];
  // Goes into each new handle, so a slot that is used again gets a different handle and the old
  // one no longer matches.
  std::uint32_t serial;
  std::uint32_t nextResult;  // one-shot creation result for tests
  std::uint32_t created, deleted;
};

// Only the mutex is set up. The rest is relied on to be zero already, since a zero handle is what
// marks a slot as free.
int Load(void* s) {
  InitSharedMutex(&static_cast<State*>(s)->lock);
  return 0;
}

std::int64_t NowNs() {
  // The monotonic clock keeps a change of the wall clock from bending the frame count.
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

Context* Find(State* st, std::uint32_t handle) {
  // Free slots hold handle 0, so without this test a zero handle would match a free slot 0 and
  // pass as a context.
  if (handle == 0) return nullptr;
  // The low bits of a handle are its slot, so the lookup needs no search. The mask works only
  // while kMaxContexts is a power of two, and the slot has four bits in the handle, so it may be
  // 16 at most. The full comparison then turns away stale handles.
  Context& c = st->ctx[handle & (kMaxContexts - 1)];
  return c.handle == handle ? &c : nullptr;
}

std::uint32_t Frames(const Context& c) {
  if (c.startedNs == 0) return c.framesBefore;
  std::int64_t elapsed = NowNs() - c.startedNs;
  // Whole frames at 30000/1001 per second, multiplied before dividing to keep the fraction. Ten
  // seconds give 10000000000 * 30000 / 1001 / 1000000000 = 299 frames.
  return c.framesBefore + static_cast<std::uint32_t>(elapsed * 30000 / 1001 / 1000000000);
}

// Without a FIFO nothing is wanted. The range test comes before the shift, because shifting a
// 32-bit mask by 32 or more is undefined. A mask of 0x2080 wants codes 7 and 13.
bool Wants(const Context& c, std::uint32_t code) { return c.asyncIn > 0 && code < 32 && (c.mask >> code & 1u); }

void Post(std::int32_t fifo, std::uint32_t handle, std::uint32_t code) {
  // Contexts made without a user task come through here too, so a missing FIFO is no error. The
  // result of the push is not reported.
  if (fifo <= 0) return;
  AsyncEventRecord e{handle, code};
  FifoPush(fifo, &e, sizeof e);
}

// Takes a slot for a new context, or returns the creation's error result.
// A pending test result that is an error refuses the creation; a warning is
// reported with the new context.
std::uint32_t TakeSlot(State* st, const Context& proto, std::uint32_t* handle) {
  // The caller holds the lock, so finding a free slot and filling it cannot be split by another
  // creation. The first free slot wins, so slot order is not creation order.
  for (int i = 0; i < kMaxContexts; ++i) {
    if (st->ctx[i].handle != 0) continue;
    // The serial keeps 20 bits, so shifted by four it fills the 24 bits below the handle's top
    // byte and never reaches into 0x56.
    st->serial = (st->serial + 1) & 0xFFFFF;
    if (st->serial == 0) st->serial = 1;
    st->ctx[i] = proto;
    // Set after the copy of proto, which would otherwise overwrite it with 0. Serial 0x12 in slot
    // 3 gives 0x56000123.
    st->ctx[i].handle = 0x56000000u | (st->serial << 4) | static_cast<std::uint32_t>(i);
    st->ctx[i].holder = CallerHolder();
    *handle = st->ctx[i].handle;
    ++st->created;
    return 0;
  }
  return kTooMany;
}

std::uint32_t NewContext(State* st, const Context& proto, std::uint32_t* handle) {
  std::uint32_t forced;
  {
    SharedLock lock(&st->lock);
    forced = st->nextResult;
    // Cleared at once, so a forced result touches one creation only, even when that creation then
    // finds the table full.
    st->nextResult = 0;
    if (forced >= 3700) return forced;
    if (TakeSlot(st, proto, handle) == 0) return forced;
  }
  // Every slot taken: contexts of ended processes go first.
  if (ReapDeadHolders() == 0) return kTooMany;
  SharedLock lock(&st->lock);
  // Slots are tried again under a new lock. Another process may have taken the freed ones in
  // between, which ends in kTooMany rather than a further round.
  return TakeSlot(st, proto, handle) == 0 ? forced : kTooMany;
}

void AnnounceCreation(State* st, std::uint32_t handle) {
  // The FIFO id is copied out under the lock and used after it, so the lock is not held during the
  // push. The handle is looked up anew because the lock was free since the creation.
  std::int32_t fifo = 0;
  {
    SharedLock lock(&st->lock);
    Context* c = Find(st, handle);
    if (c != nullptr && Wants(*c, kAsyncCreated)) fifo = c->asyncIn;
  }
  Post(fifo, handle, kAsyncCreated);
}

template <typename Block>
int Create(Call& call, Block* b, Context proto, bool (*valid)(const Block&)) {
  // Shared end of the creation requests. Their outcome goes into the block's result while the call
  // itself returns 0; valid may be null for kinds with nothing to check.
  auto* st = static_cast<State*>(call.state);
  // Cleared first, so a refused creation leaves the caller with a null handle and not with what
  // the block held before.
  b->context = 0;
  if (valid != nullptr && !valid(*b)) {
    b->result = kIllegal;
    return 0;
  }
  std::uint32_t handle = 0;
  b->result = NewContext(st, proto, &handle);
  if (b->result >= 3700) return 0;
  b->context = handle;
  // Only after the slot is filled, so that StreamingContexts already lists the new context when
  // the routes are looked at again. Kinds created without decoding do not change the routes.
  if (proto.decoding) transport::RoutesChanged();
  AnnounceCreation(st, handle);
  return 0;
}

int CreateDigital(Call& call, CreateDigitalBlock* b) {
  Context p{};
  p.type = kDigital;
  p.state = kNotInDisplayList;
  p.unit = b->unit;
  p.transportUnit = b->transportUnit;
  p.videoPid = b->videoPid;
  p.pcrPid = b->pcrPid;
  // Without a user procedure the mask is emptied, which silences the ordinary events. The FIFO id
  // is still kept, and StopTasks posts to it whatever the mask says.
  p.mask = b->userProc != 0 ? b->mask : 0;
  p.asyncIn = b->fifoIn;
  p.model = 4;  // HDeinterlaceModel
  p.decoding = 1;
  return Create<CreateDigitalBlock>(call, b, p, [](const CreateDigitalBlock& k) {
    // PIDs have 13 bits, and 0x1FFF is the null packet's. It cannot carry video, but as a PCR PID
    // it stands for a programme without a clock reference, so only the video PID excludes it.
    return k.unit <= 1 && k.videoPid < 0x1FFF && k.pcrPid <= 0x1FFF;
  });
}

int CreateAnalog(Call& call, CreateAnalogBlock* b) {
  Context p{};
  p.type = kAnalog;
  p.state = kNotInDisplayList;
  p.unit = b->unit;
  p.analogUnit = b->analogUnit;
  p.mask = b->userProc != 0 ? b->mask : 0;
  p.asyncIn = b->fifoIn;
  p.model = 7;  // Analog420Model
  return Create<CreateAnalogBlock>(call, b, p, [](const CreateAnalogBlock& k) {
    // No PIDs to check here, and decoding stays 0, so a new analog context is no stream source and
    // creating it leaves the routes alone.
    return k.unit <= 1 && k.analogUnit >= 801 && k.analogUnit <= 803;
  });
}

int CreateDerived(Call& call, CreateDerivedBlock* b) {
  auto* st = static_cast<State*>(call.state);
  Context p{};
  {
    // The lock covers only this copy, since Create takes it again through NewContext. The values
    // are a snapshot: a later change of the parent's PIDs does not reach the derived context.
    SharedLock lock(&st->lock);
    Context* parent = Find(st, b->parent);
    if (parent == nullptr) {
      b->context = 0;
      b->result = kNotFound;
      return 0;
    }
    p.unit = parent->unit;
    p.transportUnit = parent->transportUnit;
    p.videoPid = parent->videoPid;
    p.pcrPid = parent->pcrPid;
  }
  p.type = kDerived;
  p.state = kNotInDisplayList;
  p.parent = b->parent;
  p.mask = b->userProc != 0 ? b->mask : 0;
  p.asyncIn = b->fifoIn;
  p.model = 12;  // DerivedContextModel
  return Create<CreateDerivedBlock>(call, b, p, nullptr);
}

int CreatePlaceHolder(Call& call, CreatePlaceHolderBlock* b) {
  Context p{};
  p.type = kPlaceHolder;
  p.state = kNotInDisplayList;
  // An unknown unit falls back to 0 here, where the digital, analog and direct PES creations
  // refuse it.
  p.unit = b->p[0] <= 1 ? b->p[0] : 0;
  p.mask = b->userProc != 0 ? b->mask : 0;
  p.asyncIn = b->fifoIn;
  p.model = 13;  // PlaceHolderModel
  return Create<CreatePlaceHolderBlock>(call, b, p, nullptr);
}

int CreateDirectPES(Call& call, CreateDirectPESBlock* b) {
  Context p{};
  p.type = kDirectPES;
  p.state = kPesNotInitialized;
  p.unit = b->unit;
  p.mask = b->userProc != 0 ? b->mask : 0;
  p.asyncIn = b->asyncIn;
  // The PES FIFOs count only with a PES procedure behind them. Left at 0 they make FeedPes refuse
  // the context and StopTasks skip it.
  p.pesIn = b->pesProc != 0 ? b->pesIn : 0;
  p.pesOut = b->pesProc != 0 ? b->pesOut : 0;
  p.acqIn = b->acqIn;
  p.acqOut = b->acqOut;
  return Create<CreateDirectPESBlock>(call, b, p, [](const CreateDirectPESBlock& k) {
    // The acquisition task is this kind's source of data, so it is the one task that must be
    // present; the user and PES procedures are optional.
    return k.unit <= 1 && k.acqProc != 0 && k.acqIn > 0;
  });
}

// Ends the context's user tasks with their stop events.
void StopTasks(const Context& c) {
  // Sent without asking the mask, since the task has to end whichever events it chose to hear.
  Post(c.asyncIn, c.handle, kKillVideoUserTask);
  if (c.pesIn > 0) {
    // The 1 in the third field marks the stop; FeedPes sends 0 there.
    PesEventRecord e{0, 0, 1};
    FifoPush(c.pesIn, &e, sizeof e);
  }
  if (c.acqIn > 0) {
    // An all-zero record is the stop. Acquire refuses a length of 0, so a request for data cannot
    // be taken for it.
    AcqEventRecord e{};
    FifoPush(c.acqIn, &e, sizeof e);
  }
}

int Delete(Call& call, ContextBlock* b) {
  auto* st = static_cast<State*>(call.state);
  Context gone{};
  {
    SharedLock lock(&st->lock);
    Context* c = Find(st, b->context);
    if (c == nullptr) return Fail(EINVAL);
    // The links are cut while c still holds its handle; once the slot is cleared there is nothing
    // left to compare with.
    for (Context& d : st->ctx)
      if (d.handle != 0 && d.parent == c->handle) d.parent = 0;  // orphaned derived contexts stay
    // The copy keeps the FIFO ids and the handle for StopTasks, which runs after the slot is
    // cleared and the lock released.
    gone = *c;
    *c = Context{};
    ++st->deleted;
  }
  transport::RoutesChanged();
  StopTasks(gone);
  return 0;
}

// Runs `fn` on the context of the block's first word under the lock;
// EINVAL for a handle the driver does not know.
template <typename Block, typename Fn>
int OnContext(Call& call, Block* b, Fn fn) {
  // fn runs with the lock held, so it must not call anything here that takes the lock, such as
  // Announce or Create. Work of that sort waits until OnContext has returned, as in Start.
  auto* st = static_cast<State*>(call.state);
  SharedLock lock(&st->lock);
  Context* c = Find(st, b->context);
  if (c == nullptr) return Fail(EINVAL);
  fn(*c, *b);
  return 0;
}

// Both wide, or both narrow; unknown before the stream's first sequence.
int AspectMatches(Call& call, AspectMatchBlock* blk) {
  // The stream is read before OnContext takes the lock, as in Information. Without a sequence the
  // picture's aspect is 0.
  StreamView v{};
  float picture = ReadStream(blk->context, &v) && v.haveSequence ? PictureAspect(v.sequence, v.display) : 0;
  return OnContext(call, blk, [picture](Context&, AspectMatchBlock& b) {
    // The flag stays as the caller set it when there is no display or no known picture; the call
    // still succeeds.
    if (b.display == 0 || picture <= 0) return;
    float display = reinterpret_cast<const QVVideoDisplay*>(b.display)->aspectRatio;
    // The line between narrow and wide is 1.5. A 1.78 display matches a 2.35 picture, while 1.33
    // against 1.78 does not.
    b.flag = (display > 1.5f) == (picture > 1.5f) ? 1 : 0;
  });
}

// 90 kHz ticks of one frame at `rate`, 0 for no rate.
std::uint32_t TicksPerFrame(float rate) { return rate > 1.0f ? static_cast<std::uint32_t>(90000.0 / rate + 0.5) : 0; }

// The value of information `selector` of context `c` whose stream the board
// knows as `v` (stream: it knows any), 7005 aside.
Addr InformationOf(const Context& c, bool stream, const StreamView& v, std::uint32_t selector) {
  // Sequence fields mean something only once a sequence header has come. Until then the answers
  // drawn from them are 0, not an error.
  bool seq = stream && v.haveSequence;
  switch (selector) {
    case 7000: return kChannelSize;
    case 7001: return kChannelRedZone;
    // A rate of 29.97 gives 3003 ticks, 25 gives 3600.
    case 7002: return seq ? TicksPerFrame(v.sequence.frame_rate) : 0;
    case 7003: return stream ? v.fullness : 0;
    case 7006: return c.videoPid;
    case 7007: return c.pcrPid;
    case 7008: return seq && v.sequence.progressive_sequence;
    case 7009: return seq ? v.sequence.chroma_format : 0;
    case 7011: return c.unit;
    case 7012: return stream ? v.counts.decoded : 0;
    case 7013: return stream ? v.counts.shown : 0;
    case 7014:
    case 7016: return c.transportUnit;
    case 7015: return c.type;
    case 7017: return seq ? v.sequence.vertical_size : 0;
    case 7018: return seq ? v.sequence.horizontal_size : 0;
    // The display size is an optional part of a sequence, so it has its own valid flag besides the
    // sequence's.
    case 7019: return seq && v.display.valid ? v.display.display_vertical_size : 0;
    case 7020: return seq && v.display.valid ? v.display.display_horizontal_size : 0;
    case 7021: return seq ? v.sequence.aspect_ratio_information : 0;
    // The header counts in units of 400 bit/s: a field of 37500 is 15000000 bit/s.
    case 7022: return seq ? v.sequence.bit_rate * 400 : 0;  // bit/s
    case 7023:
    // An MPEG time stamp has 33 bits and the answer takes the low 32, so it wraps at half the
    // stamp's own range.
    case 7029: return stream && v.hasPts ? static_cast<std::uint32_t>(v.pts) : 0;
    case 7024: return stream ? v.counts.pictureTypeErrors : 0;
    case 7025: return stream ? v.counts.pictureStructureErrors : 0;
    case 7026: return stream ? v.counts.headerErrors : 0;
    // Both stamps are needed; with one missing the answer is 0, which also stands for a picture
    // shown as soon as it is decoded.
    case 7027: return stream && v.hasPts && v.hasDts ? static_cast<std::uint32_t>(v.pts - v.dts) : 0;
    case 7028: return stream ? v.counts.frameErrors : 0;
    case 7031:
    case 7032: return stream && v.haveGop ? v.gop.time_code : 0;
    default: return 0;  // phase, AMR, the last frame's stamp: nothing the board keeps
  }
}

int Information(Call& call, ContextInfoBlock* b) {
  if (b->selector < 7000 || b->selector > 7032) return Fail(EINVAL);
  auto* st = static_cast<State*>(call.state);
  // What the stream brought, read before the context's lock is taken.
  StreamView v{};
  bool stream = ReadStream(b->context, &v);
  SharedLock lock(&st->lock);
  Context* c = Find(st, b->context);
  if (c == nullptr) return Fail(EINVAL);
  // The one selector whose value is an input: the address of the caller's buffer for the model's
  // name. It is handled apart because the others overwrite value.
  if (b->selector == 7005) {
    if (b->value != 0) {
      // A context built by MakeContextFromImage takes its model unchecked, so an index beyond the
      // table reads as UnspecifiedModel here.
      const char* name = kModelNames[c->model < std::size(kModelNames) ? c->model : 0];
      // The block carries no buffer size. The longest name, HVPIPSeamlessDownscaleModel, has 27
      // characters, so the caller must provide at least 28 bytes.
      std::memcpy(reinterpret_cast<char*>(b->value), name, std::strlen(name) + 1);
    }
    return 0;
  }
  b->value = InformationOf(*c, stream, v, b->selector);
  return 0;
}

int ChangePids(Call& call, ChangePidsBlock* block) {
  return OnContext(call, block, [](Context& c, ChangePidsBlock& b) {
    // The PID limits are those of CreateDigital. A refusal is reported in the result and changes
    // neither PID.
    if (b.mode > 3 || b.videoPid >= 0x1FFF || b.pcrPid > 0x1FFF || c.type != kDigital) {
      b.result = kIllegal;
      return;
    }
    c.videoPid = b.videoPid;
    c.pcrPid = b.pcrPid;
    b.result = 0;
    transport::RoutesChanged();
  });
}

int BufferModel(Call& call, BufferModelBlock* block) {
  return OnContext(call, block, [](Context& c, BufferModelBlock& b) {
    // The check keeps a stored model usable as an index into kModelNames; a refused one leaves the
    // earlier model in place.
    if (b.model >= std::size(kModelNames)) {
      b.result = kIllegal;
      return;
    }
    c.model = b.model;
    b.result = 0;
  });
}

int IsDirectPES(Call& call, ContextWordBlock* block) {
  return OnContext(call, block, [](Context& c, ContextWordBlock& b) { b.value = c.type == kDirectPES; });
}
int IsAnalog(Call& call, ContextWordBlock* block) {
  return OnContext(call, block, [](Context& c, ContextWordBlock& b) { b.value = c.type == kAnalog; });
}
int StateOf(Call& call, ContextWordBlock* block) {
  return OnContext(call, block, [](Context& c, ContextWordBlock& b) { b.value = c.state; });
}
int RunStateOf(Call& call, ContextWordBlock* block) {
  return OnContext(call, block, [](Context& c, ContextWordBlock& b) { b.value = c.run; });
}
int PesStateOf(Call& call, ContextWordBlock* block) {
  return OnContext(call, block, [](Context& c, ContextWordBlock& b) {
    // Other kinds have no PES device, so they answer as one that was never initialized instead of
    // failing.
    b.value = c.type == kDirectPES ? c.state : kPesNotInitialized;
  });
}
int CreationError(Call& call, ContextWordBlock* block) {
  return OnContext(call, block, [](Context& c, ContextWordBlock& b) { b.value = c.asyncError; });
}

int AnalogInfo(Call& call, AnalogInfoBlock* block) {
  return OnContext(call, block, [](Context& c, AnalogInfoBlock& b) {
    if (c.type != kAnalog) {
      b.result = kIllegal;
      return;
    }
    // A fixed 525-line picture, whatever the input.
    b.info[0] = c.analogUnit;
    b.info[1] = 1;  // signal present
    b.info[2] = 720;
    b.info[3] = 480;
    if (b.timing != 0) {
      auto* t = reinterpret_cast<DetailedVideoTiming*>(b.timing);
      *t = DetailedVideoTiming{};
      t->horizontalActivePixels = 720;
      t->verticalActiveLines = 480;
      t->pixelClock = 13.5f;
      t->frameRate = static_cast<float>(30.0 / 1.001);
      t->horizontalBlankingPixels = 138;
      t->verticalBlankingLines = 45;
      // In kHz. The line is 720 + 138 = 858 pixels, so 13500 / 858 is about 15.734; over 480 + 45
      // = 525 lines that gives the 29.97 frames set above.
      t->horizontalFrequency = 13.5f * 1000 / 858;
    }
    b.result = 0;
  });
}

// Unit 2 stands for both units, which is why the walk and the count accept 0 to 2 while a context
// itself belongs to 0 or 1.
bool InUnit(const Context& c, std::uint32_t unit) { return c.handle != 0 && (unit == 2 || c.unit == unit); }

int First(Call& call, UnitValueBlock* b) {
  auto* st = static_cast<State*>(call.state);
  if (b->unit > 2) return Fail(EINVAL);
  SharedLock lock(&st->lock);
  // Stays 0 when the unit has no context, which tells the caller that there is nothing to walk.
  b->value = 0;
  for (const Context& c : st->ctx)
    if (InUnit(c, b->unit)) {
      b->value = c.handle;
      break;
    }
  return 0;
}

int Next(Call& call, NextContextBlock* b) {
  auto* st = static_cast<State*>(call.state);
  if (b->unit > 2) return Fail(EINVAL);
  SharedLock lock(&st->lock);
  // The current context must still exist, so a walk that deletes as it goes has to fetch the next
  // handle before deleting this one.
  if (Find(st, b->context) == nullptr) return Fail(EINVAL);
  b->next = 0;
  // The handle's low bits give its slot and the search starts one above: after slot 3 comes slot
  // 4. A context created meanwhile in a lower slot is not visited.
  for (int i = static_cast<int>(b->context & (kMaxContexts - 1)) + 1; i < kMaxContexts; ++i)
    if (InUnit(st->ctx[i], b->unit)) {
      b->next = st->ctx[i].handle;
      break;
    }
  return 0;
}

// Walks hold nothing in the driver, so ending one early has nothing to undo.
int BreakWalk(Call&, UnitBlock* b) {
  return b->unit > 2 ? Fail(EINVAL) : 0;
}

int Count(Call& call, UnitValueBlock* b) {
  auto* st = static_cast<State*>(call.state);
  if (b->unit > 2) return Fail(EINVAL);
  SharedLock lock(&st->lock);
  b->value = 0;
  // Counts running contexts only; stopped and single-stepped ones are left out.
  for (const Context& c : st->ctx) b->value += InUnit(c, b->unit) && c.run == kRunRunning;
  return 0;
}

int FromSettings(Call& call, SettingsBlock* b) {
  auto* st = static_cast<State*>(call.state);
  if (b->settings == 0) return Fail(EFAULT);
  const auto* s = reinterpret_cast<const QVVideoSettings*>(b->settings);
  // 100 and 101 are markers passed in place of an address, so they must be sorted out before s is
  // read through. The cast above does not touch memory yet.
  if (b->settings == 100 || b->settings == 101) {  // the reserved records: nothing to apply
    b->result = 0;
    return 0;
  }
  // The two magic words show that the address leads to a settings record before its other fields
  // are used.
  if (s->magic1 != kSettingsMagic1 || s->magic2 != kSettingsMagic2 || s->unit > 1) {
    b->result = kIllegal;
    return 0;
  }
  SharedLock lock(&st->lock);
  Context* c = Find(st, s->context);
  if (c == nullptr) {
    b->result = kNotFound;
    return 0;
  }
  // The unit is the one setting applied; the check above has already limited it to 0 or 1.
  c->unit = s->unit;
  b->result = 0;
  return 0;
}

// Sends those of the codes that the mask lets through, in the order given. At most four are kept,
// so a longer list needs a larger array.
void Announce(State* st, std::uint32_t handle, std::initializer_list<std::uint32_t> codes) {
  std::int32_t fifo = 0;
  std::uint32_t wanted[4];
  std::size_t n = 0;
  {
    SharedLock lock(&st->lock);
    Context* c = Find(st, handle);
    if (c == nullptr) return;
    fifo = c->asyncIn;
    for (std::uint32_t code : codes)
      if (Wants(*c, code) && n < std::size(wanted)) wanted[n++] = code;
  }
  for (std::size_t i = 0; i < n; ++i) Post(fifo, handle, wanted[i]);
}

// Shared by Start, Resume and the trick mode. The lock is held here, and StreamingContexts needs
// it too, so it can list the context only after the fields below are set.
void Run(Context& c) {
  transport::RoutesChanged();
  c.decoding = 1;
  c.state = c.type == kDirectPES ? kPesRunning : kRunning;
  // Only a context that was not running gets a new start time; resetting it on a second start
  // would lose the frames since the first.
  if (c.run != kRunRunning) c.startedNs = NowNs();
  c.run = kRunRunning;
}

void Halt(Context& c) {
  transport::RoutesChanged();
  c.decoding = 0;
  // Must come before startedNs is cleared, or the frames of the run just ended would be lost.
  // Halting a stopped context leaves the count as it is.
  c.framesBefore = Frames(c);
  c.startedNs = 0;
  c.state = c.type == kDirectPES ? kPesStopped : kStopped;
  c.run = kRunStopped;
}

// One picture, then held.
void Step(Context& c) {
  transport::RoutesChanged();
  c.decoding = 1;
  // Banks the frames so far and adds the one picture; with the clock cleared below, the count then
  // stands still. Decoding stays on, so the stream keeps its route.
  c.framesBefore = Frames(c) + 1;
  c.startedNs = 0;
  c.state = c.type == kDirectPES ? kPesStopped : kSingleStep;
  c.run = kRunSingleStep;
}

int Start(Call& call, ContextBlock* block) {
  auto* st = static_cast<State*>(call.state);
  bool wasRunning = false, digital = false;
  int rc = OnContext(call, block, [&](Context& c, ContextBlock&) {
    // Read before Run overwrites it, because a start of a running context must not announce the
    // stream a second time.
    wasRunning = c.run == kRunRunning;
    digital = c.type == kDigital;
    Run(c);
  });
  if (rc != 0 || wasRunning) return rc;
  std::uint32_t handle = block->context;
  // A digital decoder reports the sequence and the first picture when its
  // stream brings them; the others see their input at once.
  if (digital) {
    // Called with the lock already released, as is Announce, which takes it itself.
    StreamStarted(handle);
  } else {
    Announce(st, handle, {kImportantChange, kFirstSlice});
  }
  return rc;
}

int Stop(Call& call, ContextBlock* block) {
  return OnContext(call, block, [](Context& c, ContextBlock&) { Halt(c); });
}
int SingleStep(Call& call, ContextBlock* block) {
  return OnContext(call, block, [](Context& c, ContextBlock&) { Step(c); });
}
// Resuming goes on from where the context was held, without a new sequence.
int Resume(Call& call, ContextBlock* block) {
  return OnContext(call, block, [](Context& c, ContextBlock&) { Run(c); });
}

int TrickMode(Call& call, TrickModeBlock* block) {
  return OnContext(call, block, [](Context& c, TrickModeBlock& b) {
    // Checked before anything is stored, so a refused mode leaves the earlier mode and speed in
    // force.
    if (b.mode > kTrickSingleStep) {
      b.result = kIllegal;
      return;
    }
    c.trickMode = b.mode;
    c.trickSpeed = b.speed;
    // Modes below 9 are only remembered. The three run controls also act, and starting this way
    // announces nothing, unlike Start.
    if (b.mode == kTrickStop) Halt(c);
    if (b.mode == kTrickStart) Run(c);
    if (b.mode == kTrickSingleStep) Step(c);
    b.result = 0;
  });
}

int TrickModeState(Call& call, ContextWordBlock* block) {
  return OnContext(call, block, [](Context& c, ContextWordBlock& b) { b.value = c.trickMode; });
}

int Flush(Call& call, ContextResultBlock* block) {
  return OnContext(call, block, [](Context&, ContextResultBlock& b) { b.result = 0; });
}

// The contexts of an ended process go, as its deletes would; their user
// tasks ended with it, so no stop event is posted.
void Release(void* s, Holder holder) {
  auto* st = static_cast<State*>(s);
  SharedLock lock(&st->lock);
  for (Context& c : st->ctx) {
    if (c.handle == 0 || c.holder != holder) continue;
    for (Context& d : st->ctx)
      if (d.handle != 0 && d.parent == c.handle) d.parent = 0;
    c = Context{};
    ++st->deleted;
  }
}

void Status(const void* s, std::string& out) {
  auto* st = static_cast<const State*>(s);
  int n = 0;
  // The map is sorted by holder, so the lines do not depend on which slots the contexts sit in.
  std::map<Holder, int> by_holder;
  for (const Context& c : st->ctx) {
    if (c.handle == 0) continue;
    ++n;
    ++by_holder[c.holder];
  }
  out += "video contexts: " + std::to_string(n) + " (created " + std::to_string(st->created) + ", deleted " +
         std::to_string(st->deleted) + ")\n";
  for (const auto& [holder, count] : by_holder)
    out += "  video contexts of " + HolderLabel(holder) + ": " + std::to_string(count) + "\n";
}

// Handlers report in two ways. An unknown handle or unusable argument mostly fails the call
// through Fail; a refusal with a library code goes into the block's result and the call returns 0.
const RequestHandler kRequests[] = {
    {kSetQVVideoFromSettings, WithBlock<FromSettings>},
    {kCreateDirectPESQVVideoContext, WithBlock<CreateDirectPES>},
    {kCreateDigitalQVVideoContext, WithBlock<CreateDigital>},
    {kCreateAnalogQVVideoContext, WithBlock<CreateAnalog>},
    {kDeleteQVVideoContext, WithBlock<Delete>},
    {kDisplayAspectRatioMatchesContext, WithBlock<AspectMatches>},
    {kGetVideoContextInformation, WithBlock<Information>},
    {kChangeVideoContextPIDs, WithBlock<ChangePids>},
    {kSetVBVBufferModel, WithBlock<BufferModel>},
    {kVideoContextIsDirectPES, WithBlock<IsDirectPES>},
    {kGetFirstQVVideoContext, WithBlock<First>},
    {kGetNextQVVideoContext, WithBlock<Next>},
    {kxBreakForEachQVVideoContext, WithBlock<BreakWalk>},
    {kGetVideoContextState, WithBlock<StateOf>},
    {kGetVideoContextRunningState, WithBlock<RunStateOf>},
    {kGetVideoContextPESDeviceState, WithBlock<PesStateOf>},
    {kCountActiveQVVideoContexts, WithBlock<Count>},
    {kCreateDerivedQVVideoContext, WithBlock<CreateDerived>},
    {kCreateQVPlaceHolderContext, WithBlock<CreatePlaceHolder>},
    {kVideoContextIsAnalog, WithBlock<IsAnalog>},
    {kGetQVAnalogVideoInfo, WithBlock<AnalogInfo>},
    {kStartVideoContext, WithBlock<Start>},
    {kStopVideoContext, WithBlock<Stop>},
    {kSingleStepVideoContext, WithBlock<SingleStep>},
    {kSetVideoTrickMode, WithBlock<TrickMode>},
    {kFlushVideoChannelBuffer, WithBlock<Flush>},
    {kResumeVideoContext, WithBlock<Resume>},
    {kGetTrickModeState, WithBlock<TrickModeState>},
    {kGetAsyncQVVideoContextCreationError, WithBlock<CreationError>},
};

// The FIFO ids of a context, read under the lock.
bool FifosOf(std::uint32_t handle, std::int32_t* asyncIn, std::int32_t* pesIn, std::int32_t* pesOut,
             std::int32_t* acqIn, std::int32_t* acqOut) {
  // Without a loaded driver or a known handle the outputs stay untouched, so callers set them to 0
  // first and test the result.
  auto* st = DriverStateAs<State>(kDriver);
  if (st == nullptr) return false;
  SharedLock lock(&st->lock);
  Context* c = Find(st, handle);
  if (c == nullptr) return false;
  *asyncIn = c->asyncIn;
  *pesIn = c->pesIn;
  *pesOut = c->pesOut;
  *acqIn = c->acqIn;
  *acqOut = c->acqOut;
  return true;
}

}  // namespace
}  // namespace contexts
using namespace contexts;

// Goes past the mask, unlike NotifyContext, and reports whether the whole record got into the
// FIFO.
int PostContextEvent(std::uint32_t context, std::uint32_t code) {
  std::int32_t in = 0, pi = 0, po = 0, ai = 0, ao = 0;
  if (!FifosOf(context, &in, &pi, &po, &ai, &ao) || in <= 0) return -1;
  AsyncEventRecord e{context, code};
  return FifoPush(in, &e, sizeof e) == static_cast<ssize_t>(sizeof e) ? 0 : -1;
}

// Hands two words to the PES task and waits for its one-word answer. The answer carries no mark of
// its request, so calls for one context must not overlap.
int FeedPes(std::uint32_t context, std::uint32_t a, std::uint32_t b, std::uint32_t* answer, int timeout_ms) {
  std::int32_t in = 0, pi = 0, po = 0, ai = 0, ao = 0;
  if (!FifosOf(context, &in, &pi, &po, &ai, &ao) || pi <= 0) return -1;
  PesEventRecord e{a, b, 0};
  if (FifoPush(pi, &e, sizeof e) != static_cast<ssize_t>(sizeof e)) return -1;
  std::uint32_t word = 0;
  if (FifoPull(po, &word, sizeof word, timeout_ms) != static_cast<ssize_t>(sizeof word)) return -1;
  if (answer != nullptr) *answer = word;
  return 0;
}

int Acquire(std::uint32_t context, Addr device_address, std::uint32_t length, std::int8_t flag,
            AcqEventRecord* answer, int timeout_ms) {
  std::int32_t in = 0, pi = 0, po = 0, ai = 0, ao = 0;
  // A zero length is refused because an all-zero record tells the acquisition task to end.
  if (!FifosOf(context, &in, &pi, &po, &ai, &ao) || ai <= 0 || length == 0) return -1;
  AcqEventRecord e{};
  e.data = device_address;
  e.length = length;
  e.flag = flag;
  if (FifoPush(ai, &e, sizeof e) != static_cast<ssize_t>(sizeof e)) return -1;
  AcqEventRecord back{};
  if (FifoPull(ao, &back, sizeof back, timeout_ms) != static_cast<ssize_t>(sizeof back)) return -1;
  if (answer != nullptr) *answer = back;
  return 0;
}

// Copies what describes the context, not what ties it to its process: FIFO ids, holder, handle and
// parent stay out.
int ReadContextImage(std::uint32_t context, ContextImage* image) {
  auto* st = DriverStateAs<State>(kDriver);
  if (st == nullptr || image == nullptr) return -1;
  SharedLock lock(&st->lock);
  Context* c = Find(st, context);
  if (c == nullptr) return -1;
  *image = ContextImage{c->type, c->unit, c->transportUnit, c->videoPid, c->pcrPid, c->analogUnit,
                        c->model, c->mask, c->trickMode, c->trickSpeed, c->run};
  return 0;
}

// Rebuilds a context from an image under a new handle, owned by the caller. The unit, PIDs and
// model are taken unchecked, so the image should come from ReadContextImage. The image's run value
// is not applied: the context begins unstarted.
std::uint32_t MakeContextFromImage(const ContextImage& image, std::int32_t fifoIn, std::uint32_t* context) {
  auto* st = DriverStateAs<State>(kDriver);
  if (st == nullptr) return kNotFound;
  Context p{};
  p.type = image.type;
  p.state = image.type == kDirectPES ? kPesNotInitialized : kNotInDisplayList;
  p.unit = image.unit;
  p.transportUnit = image.transportUnit;
  p.videoPid = image.videoPid;
  p.pcrPid = image.pcrPid;
  p.analogUnit = image.analogUnit;
  p.model = image.model;
  // Events need a FIFO in the new process, so without one the image's mask is dropped.
  p.mask = fifoIn > 0 ? image.mask : 0;
  p.asyncIn = fifoIn;
  p.trickMode = image.trickMode;
  p.trickSpeed = image.trickSpeed;
  p.decoding = image.type == kDigital;
  std::uint32_t result = NewContext(st, p, context);
  if (result < 3700 && p.decoding) transport::RoutesChanged();
  if (result < 3700) AnnounceCreation(st, *context);
  return result;
}

// Applies to the next creation of any kind. 3700 and above refuses it, a lower value is reported
// with the new handle, and 0 withdraws a pending one.
void SetNextCreationResult(std::uint32_t result) {
  auto* st = DriverStateAs<State>(kDriver);
  if (st == nullptr) return;
  SharedLock lock(&st->lock);
  st->nextResult = result;
}

int StreamingContexts(EsSource* out, int max) {
  auto* st = DriverStateAs<State>(kDriver);
  if (st == nullptr) return 0;
  SharedLock lock(&st->lock);
  int n = 0;
  for (const Context& c : st->ctx) {
    // Run sets decoding on any kind of context, so the type test is what keeps analog, derived and
    // direct PES ones out. Contexts beyond max are left out silently.
    if (c.handle == 0 || c.type != kDigital || !c.decoding || n >= max) continue;
    out[n++] = EsSource{c.handle, c.transportUnit, c.videoPid};
  }
  return n;
}

std::vector<std::uint32_t> Contexts() {
  auto* st = DriverStateAs<State>(kDriver);
  std::vector<std::uint32_t> out;
  if (st == nullptr) return out;
  SharedLock lock(&st->lock);
  for (const Context& c : st->ctx)
    if (c.handle != 0) out.push_back(c.handle);
  return out;
}

bool ContextInformation(std::uint32_t context, std::uint32_t selector, std::uint32_t* value) {
  auto* st = DriverStateAs<State>(kDriver);
  // The model's name needs a buffer and does not fit the 32-bit value. Other unknown selectors
  // succeed with 0, where Information fails them.
  if (st == nullptr || selector == 7005) return false;
  StreamView v{};
  bool stream = ReadStream(context, &v);
  SharedLock lock(&st->lock);
  Context* c = Find(st, context);
  if (c == nullptr) return false;
  *value = static_cast<std::uint32_t>(InformationOf(*c, stream, v, selector));
  return true;
}

bool ContextKnown(std::uint32_t context) {
  auto* st = DriverStateAs<State>(kDriver);
  if (st == nullptr) return false;
  SharedLock lock(&st->lock);
  return Find(st, context) != nullptr;
}

std::uint32_t ContextMask(std::uint32_t context) {
  auto* st = DriverStateAs<State>(kDriver);
  if (st == nullptr) return 0;
  SharedLock lock(&st->lock);
  Context* c = Find(st, context);
  // A mask without a FIFO can deliver nothing, so it reads as 0.
  return c != nullptr && c->asyncIn > 0 ? c->mask : 0;
}

bool NotifyContext(std::uint32_t context, std::uint32_t code) {
  auto* st = DriverStateAs<State>(kDriver);
  if (st == nullptr) return false;
  std::int32_t fifo = 0;
  {
    SharedLock lock(&st->lock);
    Context* c = Find(st, context);
    if (c == nullptr || !Wants(*c, code)) return false;
    fifo = c->asyncIn;
  }
  Post(fifo, context, code);
  // True means that the context wanted the event and it was handed on, not that the push
  // succeeded.
  return true;
}

int ContextCount() {
  auto* st = DriverStateAs<State>(kDriver);
  if (st == nullptr) return 0;
  SharedLock lock(&st->lock);
  int n = 0;
  for (const Context& c : st->ctx) n += c.handle != 0;
  return n;
}

// The state's size is given here, so growing State needs no other change. Release serves processes
// that end without deleting their contexts.
HALYARD_DRIVER(video_contexts, kRequests,
               .name = "video", .node = kNode, .state_size = sizeof(State), .load = Load, .status = Status,
               .release = Release)

}  // namespace halyard::board::video
