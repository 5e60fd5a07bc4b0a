// The video driver's two display units: the display and timing each shows,
// the check-only form of applying one, blanking intervals paced at the
// unit's frame rate, and the colour, filter and port settings it keeps.
#include <time.h>

#include <cmath>
#include <cstring>
#include <iterator>

#include "halyard/board/driver.h"
#include "halyard/board/video.h"
#include "halyard/board/video_stream.h"

namespace halyard::board::video {
// This part's own names, apart from the other video parts' in the same
// namespace (each has its State, Load and Status).
namespace units {
namespace {

// Answers the driver's display requests from one block of shared state, which holds two units and
// a copy of the display and timing last applied to each. InitMain and InitAux check the timing
// first and reach Show, under the lock, only when the check passes and the caller asked for it to
// be applied. Show sets timingIndex and active together; the blanking waits, the status text and
// the exported Output find the shown timing through that pair, so timingIndex has a meaning only
// after a Show. Background, colour, port and clock requests store plain values under the same
// lock.
enum : std::uint32_t { kIllegal = 3704, kRestriction = 3705, kNotFound = 3711 };

// Holds no live pointers, so a process other than the one that set the unit can read it. Turning a
// unit off clears only active; the other fields keep their old values, so readers test active
// before they trust the timing.
struct Unit {
  std::uint32_t active;
  QVVideoDisplay display;  // pointers cleared: the arrays below hold the data
  VideoFormat formats[kMaxUnitTimings];
  DetailedVideoTiming timings[kMaxUnitTimings];
  std::uint32_t timingIndex;
  std::uint32_t aux;
  std::uint32_t force;
  std::uint32_t background;
  std::uint32_t outputState;
  // Indexed directly by the request's parameter, 0 to 3; SetColor and GetColor refuse anything
  // higher.
  float color[4];
};

struct State {
  pthread_mutex_t lock;
  Unit unit[2];
  std::uint32_t blendMode, argb, colorimetry[3], digitalPort[2], auxWord, auxFlag;
  std::uint8_t antiFlicker[6];
  std::uint32_t antiFlickerWord;
  float clock;
};

int Load(void* s) {
  auto* st = static_cast<State*>(s);
  InitSharedMutex(&st->lock);
  for (Unit& u : st->unit) u.color[0] = u.color[2] = 1.0f;  // neutral contrast and colour
  return 0;
}

// What the chip can show on the main unit: up to 1920 x 1088 at a pixel
// clock of 100 MHz (so no 1080p at 50 or 60 Hz).
std::uint32_t CheckMain(const DetailedVideoTiming& t, std::uint32_t force) {
  // The force setting is judged before the timing, so a bad one gives kIllegal even when the
  // timing is out of range too.
  if (force > 3) return kIllegal;
  // The rate test is written as a negation so that a NaN rate is refused along with zero and
  // negative ones. For example 1280 x 720 with a clock of 74.25 passes, while 1920 x 1080 with
  // 148.5 fits the size limits but fails on the clock.
  if (t.horizontalActivePixels == 0 || t.verticalActiveLines == 0 || t.horizontalActivePixels > 1920 ||
      t.verticalActiveLines > 1088 || !(t.frameRate > 0.0f) || t.pixelClock > 100.0f)
    return kRestriction;
  return 0;
}

// The auxiliary unit is given the main unit's display and timing and shows
// that picture as its aux setting says (scaled narrow or wide, extended,
// or a dual surface), so it takes every timing the main unit can show.
std::uint32_t CheckAux(const DetailedVideoTiming& t, std::uint32_t aux) {
  if (aux > 12) return kIllegal;
  // The auxiliary unit has no force setting; 0 passes that test and leaves only the timing rules.
  return CheckMain(t, 0);
}

// The caller holds the lock and has checked that timing is not null. The display's arrays belong
// to the caller, so their entries are copied into the unit and the copied pointers are dropped.
void Show(Unit& u, const QVVideoDisplay& d, const DetailedVideoTiming* timing) {
  u.display = d;
  u.display.formats = nullptr;
  u.display.detailedTimings = nullptr;
  // The counts restart at 0 and grow with the entries really copied, so they stay within
  // kMaxUnitTimings and remain 0 when the caller gave no array.
  u.display.numFormats = 0;
  u.display.numDetailedTimings = 0;
  if (d.formats != nullptr)
    for (std::uint32_t i = 0; i < d.numFormats && i < kMaxUnitTimings; ++i)
      u.formats[u.display.numFormats++] = d.formats[i];
  // One past the last valid index stands for "not found yet" in the steps below.
  std::uint32_t index = kMaxUnitTimings;
  if (d.detailedTimings != nullptr) {
    for (std::uint32_t i = 0; i < d.numDetailedTimings && i < kMaxUnitTimings; ++i) {
      u.timings[u.display.numDetailedTimings++] = d.detailedTimings[i];
      // A match by address comes first: when the list holds two identical timings, this still
      // picks the one the caller pointed at.
      if (&d.detailedTimings[i] == timing) index = i;
    }
  }
  // The caller may have passed a copy of a listed timing, so the bytes are compared next and the
  // first equal entry wins. The loop does not run when the address already matched.
  for (std::uint32_t i = 0; index == kMaxUnitTimings && i < u.display.numDetailedTimings; ++i)
    if (std::memcmp(&u.timings[i], timing, sizeof *timing) == 0) index = i;
  if (index == kMaxUnitTimings) {  // a timing of its own: keep it with the others
    // With room left and 3 timings stored, the new one goes in at index 3 and the count becomes 4.
    // With a full list it replaces the last entry and the count stays, so the index is valid
    // either way.
    index = u.display.numDetailedTimings < kMaxUnitTimings ? u.display.numDetailedTimings++ : kMaxUnitTimings - 1;
    u.timings[index] = *timing;
  }
  u.timingIndex = index;
  u.active = 1;
}

// A timing the unit can't show is not a failed call: the handler returns 0 and puts the reason in
// result. Only a missing display or timing address fails with EFAULT.
int InitMain(Call& call, InitMainBlock* b) {
  auto* st = static_cast<State*>(call.state);
  if (b->display == 0 || b->timing == 0) return Fail(EFAULT);
  const auto& d = *reinterpret_cast<const QVVideoDisplay*>(b->display);
  const auto& t = *reinterpret_cast<const DetailedVideoTiming*>(b->timing);
  b->result = CheckMain(t, b->force);
  // A check-only call ends here with its verdict in result, before the lock is taken or any state
  // is touched.
  if (b->result != 0 || !b->apply) return 0;
  SharedLock lock(&st->lock);
  Show(st->unit[0], d, &t);
  st->unit[0].background = b->background;
  st->unit[0].force = b->force;
  return 0;
}

int InitAux(Call& call, InitAuxBlock* b) {
  auto* st = static_cast<State*>(call.state);
  if (b->display == 0 || b->timing == 0) return Fail(EFAULT);
  const auto& d = *reinterpret_cast<const QVVideoDisplay*>(b->display);
  const auto& t = *reinterpret_cast<const DetailedVideoTiming*>(b->timing);
  // The check also runs for aux 0, so turning the output off this way still needs a timing that
  // passes.
  b->result = CheckAux(t, b->aux);
  if (b->result != 0 || !b->apply) return 0;
  SharedLock lock(&st->lock);
  if (b->aux == 0) {
    st->unit[1].active = 0;  // nothing to show on the auxiliary output
    return 0;
  }
  Show(st->unit[1], d, &t);
  st->unit[1].aux = b->aux;
  return 0;
}

// Only the flag goes; the stored timings stay but are not consulted until Show fills the unit
// again.
int Disable(Call& call, int unit) {
  auto* st = static_cast<State*>(call.state);
  SharedLock lock(&st->lock);
  st->unit[unit].active = 0;
  return 0;
}
int DisableMain(Call& call) { return Disable(call, 0); }
int DisableAux(Call& call) { return Disable(call, 1); }

// The caller's QVVideoDisplay is both input and output: its two array pointers say where to copy
// the lists, and either may be null. An array that is given must have room for the stored entries,
// at most kMaxUnitTimings.
int Current(Call& call, CurrentInfoBlock* b) {
  auto* st = static_cast<State*>(call.state);
  if (b->display == 0) return Fail(EFAULT);
  auto* out = reinterpret_cast<QVVideoDisplay*>(b->display);
  SharedLock lock(&st->lock);
  // Any unit number other than 1 reads the main unit; there is no error for a higher one.
  const Unit& u = st->unit[b->unit == 1 ? 1 : 0];
  if (!u.active) {
    // A zero display address in the returned block tells the caller that the unit shows nothing;
    // the caller's own structure is left as it was.
    b->display = 0;
    b->timingIndex = 0;
    return 0;
  }
  // Saved before the whole structure is overwritten, because the stored copy carries null
  // pointers.
  VideoFormat* formats = out->formats;
  DetailedVideoTiming* timings = out->detailedTimings;
  *out = u.display;
  out->formats = formats;
  out->detailedTimings = timings;
  out->numFormats = formats != nullptr ? u.display.numFormats : 0;
  out->numDetailedTimings = timings != nullptr ? u.display.numDetailedTimings : 0;
  for (std::uint32_t i = 0; i < out->numFormats; ++i) formats[i] = u.formats[i];
  for (std::uint32_t i = 0; i < out->numDetailedTimings; ++i) timings[i] = u.timings[i];
  // The index refers to the list as stored, which may have been cut short or had a timing
  // appended, not to the list the display was set with.
  b->timingIndex = u.timingIndex;
  return 0;
}

int AuxInformation(Call& call, AuxInfoBlock* b) {
  auto* st = static_cast<State*>(call.state);
  SharedLock lock(&st->lock);
  b->word = st->unit[1].active ? st->unit[1].aux : 0;
  b->flag = st->unit[1].active;
  return 0;
}

// The timing of the display nearest the decoded picture (fixed by the board).
int BestTiming(Call&, BestTimingBlock* b) {
  if (b->display == 0) return Fail(EFAULT);
  const auto& d = *reinterpret_cast<const QVVideoDisplay*>(b->display);
  // Having nothing to choose from is an answer in result, not a failed call.
  if (b->context == 0 || d.detailedTimings == nullptr || d.numDetailedTimings == 0) {
    b->result = kNotFound;
    return 0;
  }
  // The timing nearest the stream's picture: size, rate, scan.
  StreamView v{};
  if (!ReadStream(b->context, &v) || !v.haveSequence) {
    b->result = kNotFound;  // nothing decoded yet
    return 0;
  }
  const float width = v.sequence.horizontal_size, height = v.sequence.vertical_size, rate = v.sequence.frame_rate;
  const bool progressive = v.sequence.progressive_sequence;
  std::uint32_t best = 0;
  float bestScore = 1e30f;
  for (std::uint32_t i = 0; i < d.numDetailedTimings; ++i) {
    const DetailedVideoTiming& t = d.detailedTimings[i];
    // The score adds up differences in pixels, lines and hertz, and 1 for the other scan type. For
    // a 1920 x 1080 interlaced stream at 29.97, a 1280 x 720 progressive timing at 59.94 scores
    // 640 + 360 + 29.97 + 1 = 1030.97, and an exact match scores 0.
    float score = std::fabs(float(t.horizontalActivePixels) - width) + std::fabs(float(t.verticalActiveLines) - height) +
                  std::fabs(t.frameRate - rate) + (bool(t.progressive) != progressive ? 1.0f : 0.0f);
    // The strict comparison keeps the earlier timing on a tie, so the display's own order decides.
    if (score < bestScore) {
      bestScore = score;
      best = i;
    }
  }
  b->index = best;
  b->result = 0;
  return 0;
}

// Must read the same clock that WaitBlanking sleeps on, since the wake-up time is computed from
// it.
std::int64_t NowNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

// Sleeps to the next blanking of the unit: frame starts are multiples of the
// frame period; `bottom` waits for the middle of a frame (the bottom field).
int WaitBlanking(State* st, std::uint32_t unit, bool bottom) {
  if (unit > 1) return Fail(EINVAL);
  float rate = 60.0f;  // a unit that shows nothing keeps its last pace
  {
    // The lock covers only the look at the rate and is released before the sleep, so a waiting
    // task does not hold up other requests.
    SharedLock lock(&st->lock);
    const Unit& u = st->unit[unit];
    // An inactive unit, or one whose timing says 1 Hz or less, is paced at 60 Hz, a period of
    // 16666666 ns.
    if (u.active && u.timingIndex < kMaxUnitTimings && u.timings[u.timingIndex].frameRate > 1.0f)
      rate = u.timings[u.timingIndex].frameRate;
  }
  const std::int64_t period = static_cast<std::int64_t>(1e9 / rate);
  const std::int64_t offset = bottom ? period / 2 : 0;
  std::int64_t now = NowNs();
  // Gives the first grid point strictly after now. With a period of 16666666 and now at 40000000,
  // a frame start is due at 3 x 16666666 = 49999998; with the bottom offset of 8333333 it is 2 x
  // 16666666 + 8333333 = 41666665. A call made exactly on a grid point waits a whole period.
  std::int64_t next = ((now - offset) / period + 1) * period + offset;
  timespec at{static_cast<time_t>(next / 1000000000), static_cast<long>(next % 1000000000)};
  // The wake-up time is absolute, so starting again after a signal does not lengthen the wait.
  // This call returns its error code instead of setting errno.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
  }
  return 0;
}

int WaitVBI(Call& call, UnitBlock* b) {
  return WaitBlanking(static_cast<State*>(call.state), b->unit, false);
}
int WaitVBIBottom(Call& call, UnitBlock* b) {
  return WaitBlanking(static_cast<State*>(call.state), b->unit, true);
}
int WaitVBIField(Call& call, UnitBlock* b) {
  if (b->unit > 1) return Fail(EINVAL);
  // Here the block's unit number selects the field, not the display: 0 waits for the start of a
  // frame, 1 for its middle, both at the main unit's pace.
  return WaitBlanking(static_cast<State*>(call.state), 0, b->unit == 1);
}

int GetBackground(Call& call, UnitValueBlock* b) {
  auto* st = static_cast<State*>(call.state);
  if (b->unit > 1) return Fail(EINVAL);
  SharedLock lock(&st->lock);
  b->value = st->unit[b->unit].background;
  return 0;
}

int SetBackground(Call& call, UnitValueBlock* b) {
  auto* st = static_cast<State*>(call.state);
  // The value 2 is accepted only for setting; GetBackground refuses it, as the two units may hold
  // different colours.
  if (b->unit > 2) return Fail(EINVAL);
  SharedLock lock(&st->lock);
  for (std::uint32_t u = 0; u < 2; ++u)  // unit 2: every display
    if (b->unit == u || b->unit == 2) st->unit[u].background = b->value;
  return 0;
}

int Colorimetry(Call& call, ColorimetryBlock* b) {
  auto* st = static_cast<State*>(call.state);
  SharedLock lock(&st->lock);
  st->colorimetry[0] = b->w1;
  st->colorimetry[1] = b->w2;
  st->colorimetry[2] = b->w3;
  return 0;
}

int OutputState(Call& call, OutputStateBlock* b) {
  auto* st = static_cast<State*>(call.state);
  if (b->unit > 1 || b->state > 5) {
    b->result = kIllegal;
    return 0;
  }
  SharedLock lock(&st->lock);
  st->unit[b->unit].outputState = b->state;
  b->result = 0;
  return 0;
}

int SetColor(Call& call, SetColorParamBlock* b) {
  auto* st = static_cast<State*>(call.state);
  // Infinite and NaN values are refused here, so they don't reach the stored colours.
  if (b->unit > 1 || b->parameter > 3 || !std::isfinite(b->value)) {
    b->result = kIllegal;
    return 0;
  }
  SharedLock lock(&st->lock);
  st->unit[b->unit].color[b->parameter] = b->value;
  b->result = 0;
  return 0;
}

int GetColor(Call& call, GetColorParamBlock* b) {
  auto* st = static_cast<State*>(call.state);
  // Unlike SetColor, a bad unit or parameter fails the call itself with EINVAL.
  if (b->unit > 1 || b->parameter > 3) return Fail(EINVAL);
  SharedLock lock(&st->lock);
  b->value = st->unit[b->unit].color[b->parameter];
  return 0;
}

int DpcFilter(Call&, DpcFilterBlock* b) {
  if (b->filter == 0) return Fail(EFAULT);
  b->result = b->unit > 1 ? std::uint32_t{kIllegal} : 0u;
  return 0;
}

// The member to write is a template argument, so each word gets a plain function of its own that
// fits the request table.
template <std::uint32_t State::*Field>
int StoreWord(Call& call, WordBlock* b) {
  auto* st = static_cast<State*>(call.state);
  SharedLock lock(&st->lock);
  st->*Field = b->word;
  return 0;
}

int DigitalPort(Call& call, TwoWordBlock* b) {
  auto* st = static_cast<State*>(call.state);
  SharedLock lock(&st->lock);
  st->digitalPort[0] = b->w1;
  st->digitalPort[1] = b->w2;
  return 0;
}

int SetAntiFlicker(Call& call, SetAntiFlickerBlock* b) {
  auto* st = static_cast<State*>(call.state);
  SharedLock lock(&st->lock);
  std::memcpy(st->antiFlicker, b->b, 5);
  st->antiFlickerWord = b->w;
  b->result = 0;
  return 0;
}

int GetAntiFlicker(Call& call, GetAntiFlickerBlock* b) {
  auto* st = static_cast<State*>(call.state);
  SharedLock lock(&st->lock);
  std::memcpy(b->b, st->antiFlicker, 6);
  b->w = st->antiFlickerWord;
  return 0;
}

int Clock(Call& call, ClockBlock* b) {
  auto* st = static_cast<State*>(call.state);
  // Written as a negation so that NaN is refused together with zero and negative frequencies.
  if (!(b->frequency > 0.0f)) return Fail(EINVAL);
  SharedLock lock(&st->lock);
  st->clock = b->frequency;
  return 0;
}

void Status(const void* s, std::string& out) {
  auto* st = static_cast<const State*>(s);
  static const char* const kNames[] = {"main", "aux"};
  for (int i = 0; i < 2; ++i) {
    const Unit& u = st->unit[i];
    out += std::string("display ") + kNames[i] + ": ";
    if (!u.active) {
      out += "off\n";
      continue;
    }
    // The index can be used without a range check because active is set only by Show, which leaves
    // a valid one.
    const DetailedVideoTiming& t = u.timings[u.timingIndex];
    char line[96];
    // The precision limits the name to 21 characters, so a monitorName without a terminator within
    // them is not read further.
    std::snprintf(line, sizeof line, "\"%.21s\" %u x %u %c %.3gHz\n", u.display.monitorName,
                  t.horizontalActivePixels, t.verticalActiveLines, t.progressive ? 'P' : 'I',
                  static_cast<double>(t.frameRate));
    out += line;
  }
}

// WithBlock adapts handlers that take a parameter block; the two disable requests take none and
// are listed directly.
const RequestHandler kRequests[] = {
    {kGetCurrentQVVideoInformation, WithBlock<Current>},
    {kInitializeMainQVDisplay, WithBlock<InitMain>},
    {kInitializeAuxQVDisplay, WithBlock<InitAux>},
    {kDisableMainQVDisplay, DisableMain},
    {kDisableAuxQVDisplay, DisableAux},
    {kQVWaitForVBI, WithBlock<WaitVBI>},
    {kQVWaitForVBIBottom, WithBlock<WaitVBIBottom>},
    {kQVWaitForVBIField, WithBlock<WaitVBIField>},
    {kGetQVDisplayBackgroundColor, WithBlock<GetBackground>},
    {kSetQVDisplayBackgroundColor, WithBlock<SetBackground>},
    {kSetQVDefaultLegacyVideoColorimetry, WithBlock<Colorimetry>},
    {kEnableQVDisplayAnalogOutputState, WithBlock<OutputState>},
    {kSetDisplayColorParameter, WithBlock<SetColor>},
    {kGetDisplayColorParameter, WithBlock<GetColor>},
    {kSetDPCFilterRegisters, WithBlock<DpcFilter>},
    {kGetCurrentAuxVideoInformation, WithBlock<AuxInformation>},
    {kSetQVDpcBlendMode, WithBlock<StoreWord<&State::blendMode>>},
    {kGetBestVideoTimingForContext, WithBlock<BestTiming>},
    {kConfigureQVDigitalVideoPort, WithBlock<DigitalPort>},
    {kSetQVDpcOverlayAntiFlickerFilter, WithBlock<SetAntiFlicker>},
    {kGetQVDpcOverlayAntiFlickerFilter, WithBlock<GetAntiFlicker>},
    {kARGBEnable, WithBlock<StoreWord<&State::argb>>},
    {kQVSetVideoClock, WithBlock<Clock>},
};

}  // namespace
}  // namespace units
using namespace units;

// Returns false only when there is no state, the unit is above 1 or out is null. A unit that is
// off still gives true, with active false, the size left at its default, and background and aux
// filled in.
bool Output(std::uint32_t unit, UnitOutput* out) {
  auto* st = DriverStateAs<State>("video.display");
  if (st == nullptr || unit > 1 || out == nullptr) return false;
  SharedLock lock(&st->lock);
  const Unit& u = st->unit[unit];
  *out = UnitOutput{};
  out->active = u.active != 0 && u.timingIndex < kMaxUnitTimings;
  out->background = u.background;
  out->aux = u.aux;
  if (out->active) {
    const DetailedVideoTiming& t = u.timings[u.timingIndex];
    out->width = t.horizontalActivePixels;
    out->height = t.verticalActiveLines;
    out->progressive = t.progressive;
    out->aspectRatio = u.display.aspectRatio;
  }
  return true;
}

float VideoClock() {
  auto* st = DriverStateAs<State>("video.display");
  // A negative result means there is no state to ask; Clock accepts only frequencies above 0, so
  // it can't be mistaken for a stored one.
  if (st == nullptr) return -1.0f;
  SharedLock lock(&st->lock);
  return st->clock;
}

// Output and VideoClock find the state by this name, so the string has to change in all three
// places together.
HALYARD_DRIVER(video_display_units, kRequests,
               .name = "video.display", .node = kNode, .state_size = sizeof(State), .load = Load,
               .status = Status)

}  // namespace halyard::board::video
