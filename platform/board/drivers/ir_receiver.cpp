// The remote-control receiver ("/dev/QVIR"). Key and pointer events come
// from the board side (PressKey, PointerEvent: `qvboard key`, tests) into a
// queue in the shared state; kbdGetEvent takes them in arrival order,
// waiting at most the caller's ticks. The IR receiver, RF receiver and
// blaster requests keep their settings and answer "nothing received".
#include <algorithm>
#include <cctype>
#include <cstring>

#include "halyard/board/driver.h"
#include "halyard/board/ir.h"

namespace halyard::board::ir {
namespace {

constexpr std::uint32_t kQueueLength = 64;

// Carries the pointer position as it was when the event was queued, so later movement does not
// alter events still waiting. Plain keys carry the latest position too.
struct Event {
  std::uint16_t key;
  std::uint32_t x, y, sequence;
};

struct IrState {
  pthread_mutex_t lock;
  // Signalled for a new event and for unloading, so a waiter has to test both conditions when it
  // wakes.
  pthread_cond_t arrived;
  std::uint32_t unloaded;
  // Keyboard and pointer (kbdInit).
  std::uint32_t horizontal, vertical, fourth;
  std::uint8_t third;
  std::uint32_t inits;
  std::uint32_t x, y;
  Event queue[kQueueLength];
  std::uint32_t head, count;
  // Only accepted events take a sequence number, so a refused one leaves no gap; it shows in
  // `dropped` alone.
  std::uint32_t sequence, delivered, dropped;
  // IR receiver, RF receiver, blaster.
  std::uint8_t clock_bytes[3];
  std::uint32_t clock_words[2];
  std::uint32_t feature_size;
  std::uint8_t mode[4];
  std::uint32_t callback_counts[3];
  std::uint32_t receiver_initialised, receiver_started;
  std::uint32_t blaster_words;
};

// The remote's keys. A name word (kbdKeyName) is the key's place in this
// table, counted from 1; 0 for a code the table does not hold.
constexpr KeyName kKeys[] = {
    {48, "0"},         {49, "1"},          {50, "2"},           {51, "3"},
    {52, "4"},         {53, "5"},          {54, "6"},           {55, "7"},
    {56, "8"},         {57, "9"},          {257, "OK"},         {258, "Guide"},
    {259, "TV/VCR"},   {260, "Rewind"},    {261, "Stop"},       {262, "TV"},
    {263, "ChDown"},   {264, "Previous"},  {265, "VolDown"},    {267, "Exit"},
    {268, "Info"},     {269, "Help"},      {270, "Cable"},      {271, "Menu"},
    {272, "PC"},       {273, "Play"},      {274, "Lock"},       {275, "Power"},
    {276, "FastFwd"},  {277, "ChUp"},      {278, "Mute"},       {279, "VolUp"},
    {1024, "PointerMove"}, {1025, "Click"}, {1026, "MenuButton"},
};

// A range of 0 means no limit. With a range of 640, the value 640 becomes 639 and 639 stays.
std::uint32_t Clamp(std::uint32_t v, std::uint32_t range) {
  return range != 0 && v >= range ? range - 1 : v;
}

int Queue(std::uint16_t code, bool pointer, std::uint32_t x, std::uint32_t y) {
  auto* st = DriverStateAs<IrState>(kDriver);
  if (st == nullptr) return Fail(ENOENT);
  // GetEvent gives this code to say that the queue is empty, so it must never be queued as an
  // event.
  if (code == kNoKey) return Fail(EINVAL);
  SharedLock lock(&st->lock);
  // The newest event is the one refused. The test comes before the pointer is moved, so a refused
  // pointer event leaves the position unchanged as well.
  if (st->count == kQueueLength) {
    ++st->dropped;
    return Fail(ENOSPC);
  }
  if (pointer) {
    st->x = Clamp(x, st->horizontal);
    st->y = Clamp(y, st->vertical);
  }
  // The first free place: with the head at 60 and ten events waiting, (60 + 10) % 64 = 6.
  Event& e = st->queue[(st->head + st->count) % kQueueLength];
  e = Event{code, st->x, st->y, ++st->sequence};
  ++st->count;
  // Wakes all the waiters. Each tests the count again under the lock, so one takes the event and
  // the others go back to waiting.
  BroadcastShared(&st->arrived);
  return 0;
}

int LoadIr(void* s) {
  auto* st = static_cast<IrState*>(s);
  InitSharedMutex(&st->lock);
  InitSharedCond(&st->arrived);
  return 0;
}

// Sets the flag under the lock before waking anyone, so a waiter in GetEvent sees it and leaves
// with ENODEV. Without the broadcast, one with no time limit would sleep on.
void UnloadIr(void* s) {
  auto* st = static_cast<IrState*>(s);
  SharedLock lock(&st->lock);
  st->unloaded = 1;
  BroadcastShared(&st->arrived);
}

int GetEvent(Call& c, GetEventBlock* b) {
  auto* st = static_cast<IrState*>(c.state);
  // 0 and 1 only look; anything else waits that many ticks at most.
  bool forever = b->wait == kWaitForever;
  // Fixed once, before the loop, so being woken without getting an event does not lengthen the
  // total wait.
  timespec deadline = DeadlineAfterTicks(b->wait > 1 && !forever ? b->wait : 0);
  SharedLock lock(&st->lock);
  while (st->count == 0 && !st->unloaded && b->wait > 1) {
    if (!WaitShared(&st->arrived, lock, forever ? nullptr : &deadline)) break;
  }
  // Tested before the queue, so events still waiting are not handed out once the driver is
  // unloaded.
  if (st->unloaded) return Fail(ENODEV);
  // An empty queue is a success, not an error: the caller gets the current pointer position,
  // sequence 0 and kNoKey.
  if (st->count == 0) {
    b->event[0] = st->x;
    b->event[1] = st->y;
    b->event[2] = 0;
    b->key = kNoKey;
    return 0;
  }
  const Event& e = st->queue[st->head];
  b->event[0] = e.x;
  b->event[1] = e.y;
  b->event[2] = e.sequence;
  b->key = e.key;
  st->head = (st->head + 1) % kQueueLength;
  --st->count;
  ++st->delivered;
  return 0;
}

int Test(Call&, WordBlock*) { return 0; }

// Leaves the queue alone: events already waiting keep positions from the old range. A width or
// height of 0 starts that coordinate at 0 and turns its clamping off.
int Init(Call& c, InitBlock* b) {
  auto* st = static_cast<IrState*>(c.state);
  SharedLock lock(&st->lock);
  st->horizontal = b->horizontal;
  st->vertical = b->vertical;
  st->third = b->third;
  st->fourth = b->fourth;
  ++st->inits;
  // The pointer starts in the middle of its range.
  st->x = b->horizontal / 2;
  st->y = b->vertical / 2;
  b->result = 0;
  return 0;
}

// Discards the waiting events but keeps the pointer position, its range, the sequence and the
// counters.
int Reset(Call& c, WordBlock* b) {
  auto* st = static_cast<IrState*>(c.state);
  SharedLock lock(&st->lock);
  st->head = st->count = 0;
  b->word = 0;
  return 0;
}

// The word follows the order of the table and not the code: "Exit" (267) is the twentieth entry
// and gives 20. Reordering kKeys or inserting in its middle would change the words callers
// receive.
int KeyNameReq(Call&, KeyNameBlock* b) {
  b->name = 0;
  for (std::size_t i = 0; i < std::size(kKeys); ++i)
    if (kKeys[i].code == b->key) b->name = static_cast<std::uint32_t>(i + 1);
  return 0;
}

// Answers the number of events thrown away (at most 255).
int Flush(Call& c, FlushBlock* b) {
  auto* st = static_cast<IrState*>(c.state);
  SharedLock lock(&st->lock);
  // The cap comes before the narrowing, which would otherwise turn 256 into 0. With 64 places in
  // the queue, it is not reached.
  b->result = static_cast<std::uint8_t>(std::min<std::uint32_t>(st->count, 255));
  st->head = st->count = 0;
  return 0;
}

int ConfigureClock(Call& c, ConfigureClockBlock* b) {
  auto* st = static_cast<IrState*>(c.state);
  SharedLock lock(&st->lock);
  st->clock_bytes[0] = b->b0;
  st->clock_bytes[1] = b->b1;
  st->clock_bytes[2] = b->b4;
  st->clock_words[0] = b->w2;
  st->clock_words[1] = b->w3;
  return 0;
}

int ConfigureFeatureSize(Call& c, WordBlock* b) {
  auto* st = static_cast<IrState*>(c.state);
  SharedLock lock(&st->lock);
  st->feature_size = b->word;
  return 0;
}

int ConfigureMode(Call& c, ConfigureModeBlock* b) {
  auto* st = static_cast<IrState*>(c.state);
  SharedLock lock(&st->lock);
  std::memcpy(st->mode, b->b, sizeof st->mode);
  return 0;
}

// Stores the three words the caller passes; it does not zero the counts.
int ResetCallbackCount(Call& c, ResetCallbackCountBlock* b) {
  auto* st = static_cast<IrState*>(c.state);
  SharedLock lock(&st->lock);
  std::memcpy(st->callback_counts, b->w, sizeof st->callback_counts);
  return 0;
}

int ReceiverInit(Call& c, ByteResultBlock* b) {
  auto* st = static_cast<IrState*>(c.state);
  SharedLock lock(&st->lock);
  st->receiver_initialised = 1;
  b->result = 0;
  return 0;
}

// Starting before initialising leaves the receiver stopped and is reported as -1 in the block,
// while the request itself still returns 0.
int ReceiverStart(Call& c, ByteResultBlock* b) {
  auto* st = static_cast<IrState*>(c.state);
  SharedLock lock(&st->lock);
  st->receiver_started = st->receiver_initialised;
  b->result = st->receiver_initialised ? 0 : static_cast<std::uint32_t>(-1);
  return 0;
}

// Serves both stop and terminate. After a stop the receiver can be started again; after a
// terminate it must first be initialised.
int ReceiverStop(Call& c, ByteBlock*) {
  auto* st = static_cast<IrState*>(c.state);
  SharedLock lock(&st->lock);
  st->receiver_started = 0;
  if (c.request == kIrTerminate) st->receiver_initialised = 0;
  return 0;
}

int ReceiverResetBuffers(Call&, ByteBlock*) { return 0; }

// Nothing arrives at the IR or RF receiver of the simulated board.
int ReceiverRead(Call&, TwoWordResultBlock* b) {
  b->result = 0;
  return 0;
}

// Takes an untyped block because its two requests differ: only the DMA write has a result word to
// fill in. The counter goes up by one per request, whatever its length.
int BlasterWrite(Call& c, void*) {
  auto* st = static_cast<IrState*>(c.state);
  SharedLock lock(&st->lock);
  ++st->blaster_words;
  if (c.request == kIrbDmaWrite) BlockOf<TwoWordResultBlock>(c)->result = 0;
  return 0;
}

void Status(const void* s, std::string& out) {
  auto* st = static_cast<const IrState*>(s);
  out += "ir: pointer range " + std::to_string(st->horizontal) + "x" +
         std::to_string(st->vertical) + " at " + std::to_string(st->x) + "," +
         std::to_string(st->y) + ", " + std::to_string(st->count) + " event(s) queued, " +
         std::to_string(st->delivered) + " delivered, " + std::to_string(st->dropped) +
         " dropped; receiver " +
         (st->receiver_started ? "started" : st->receiver_initialised ? "initialised" : "off") +
         "\n";
}

// Some handlers appear under several requests; ReceiverStop and BlasterWrite then look at
// c.request to tell them apart.
const RequestHandler kRequests[] = {
    {kGetEvent, WithBlock<GetEvent>},
    {kTest, WithBlock<Test>},
    {kInit, WithBlock<Init>},
    {kReset, WithBlock<Reset>},
    {kKeyName, WithBlock<KeyNameReq>},
    {kFlush, WithBlock<Flush>},
    {kConfigureClock, WithBlock<ConfigureClock>},
    {kConfigureFeatureSize, WithBlock<ConfigureFeatureSize>},
    {kConfigureMode, WithBlock<ConfigureMode>},
    {kResetCallbackCount, WithBlock<ResetCallbackCount>},
    {kIrInit, WithBlock<ReceiverInit>},
    {kIrStop, WithBlock<ReceiverStop>},
    {kIrStart, WithBlock<ReceiverStart>},
    {kIrResetBuffers, WithBlock<ReceiverResetBuffers>},
    {kIrTerminate, WithBlock<ReceiverStop>},
    {kIrrRead, WithBlock<ReceiverRead>},
    {kRfrRead, WithBlock<ReceiverRead>},
    {kIrbWrite, WithBlock<BlasterWrite>},
    {kIrbDmaWrite, WithBlock<BlasterWrite>},
};

// Ignores case. Equal lengths are required first, which keeps the index inside `b`, and the casts
// are needed because tolower is undefined for negative char values.
bool SameName(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

// The zeros are placeholders: with `pointer` false, Queue ignores them and uses the latest pointer
// position.
int PressKey(std::uint16_t code) { return Queue(code, false, 0, 0); }

// Refuses codes without the pointer bit, so an ordinary key cannot move the pointer.
int PointerEvent(std::uint16_t code, std::uint32_t x, std::uint32_t y) {
  if ((code & kPointerBit) == 0) return Fail(EINVAL);
  return Queue(code, true, x, y);
}

int PendingEvents() {
  auto* st = DriverStateAs<IrState>(kDriver);
  if (st == nullptr) return 0;
  SharedLock lock(&st->lock);
  return static_cast<int>(st->count);
}

std::vector<KeyName> KeyTable() { return {std::begin(kKeys), std::end(kKeys)}; }

// Case does not matter, so "ok" gives 257. An unknown name gives -1, which no 16-bit key code can
// equal.
int KeyCodeByName(const std::string& name) {
  for (const KeyName& k : kKeys)
    if (SameName(name, k.name)) return k.code;
  return -1;
}

HALYARD_DRIVER(ir_receiver, kRequests,
               .name = kDriver, .node = kNode, .state_size = sizeof(IrState), .load = LoadIr,
               .unload = UnloadIr, .status = Status)

}  // namespace halyard::board::ir
