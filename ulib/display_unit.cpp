// Display-unit requests (group 8 of the video driver): each fills its block,
// sends it through do_video_ioctl and maps a failed request to its value.
#include "display_unit.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "halyard/board/video.h"
#include "video_gateway.h"

namespace vd = halyard::board::video;

namespace {

// The library's record per unit into which the driver copies the unit's
// current display; made on first use, dropped when the unit shows nothing.
QVVideoDisplay* gCurrent[2] = {nullptr, nullptr};
// MakeCache allocates this many entries for both arrays, and GetCurrentQVVideoInformation refuses
// a timing index at or above it. The allocation and the check must keep using the same number;
// with 16, index 15 is the last one accepted.
constexpr std::uint32_t kCacheEntries = 16;

// Takes the pointer by reference so that the caller's own variable, which may be a slot of
// gCurrent, becomes null along with the release. Every pointer into the record that was handed out
// earlier ends its life here.
void FreeCache(QVVideoDisplay*& cache) {
  // The two arrays are reached through the record, so a null record has to leave before the first
  // free.
  if (cache == nullptr) return;
  // The arrays go before the record that holds their addresses. Either one may be null when
  // MakeCache gives up halfway, which free accepts.
  std::free(cache->formats);
  std::free(cache->detailedTimings);
  std::free(cache);
  cache = nullptr;
}

// Builds the record together with its two arrays and returns either all three or null, so callers
// need to test only the record. The memory belongs to the library and goes back through FreeCache.
QVVideoDisplay* MakeCache() {
  // Zeroed memory makes numDetailedTimings 0 until the driver fills the record, so no timing index
  // passes the range check before that.
  auto* d = static_cast<QVVideoDisplay*>(std::calloc(1, sizeof(QVVideoDisplay)));
  if (d == nullptr) return nullptr;
  d->formats = static_cast<VideoFormat*>(std::calloc(kCacheEntries, sizeof(VideoFormat)));
  d->detailedTimings = static_cast<DetailedVideoTiming*>(std::calloc(kCacheEntries, sizeof(DetailedVideoTiming)));
  // One failed array discards everything. FreeCache also sets d to null through its reference,
  // which makes the return below report the failure.
  if (d->formats == nullptr || d->detailedTimings == nullptr) FreeCache(d);
  return d;
}

// A request whose failure only prints its message.
template <typename Block>
void Send(std::uint32_t request, Block* block, const char* message) {
  // The message is itself the printf format, so it must hold exactly one %s, which receives the
  // text for errno. The caller gets no sign of the failure.
  if (do_video_ioctl(request, block) < 0) std::printf(message, std::strerror(errno));
}

// A request with a result word: the driver's result, or 3700 after the message.
template <typename Block>
ErrCode SendForResult(std::uint32_t request, Block* block, const char* message) {
  // Whatever the caller's initializer put in the result word is dropped, so the value returned
  // below is either what the driver wrote or 0.
  block->result = 0;
  if (do_video_ioctl(request, block) < 0) {
    std::printf(message, std::strerror(errno));
    return generalError;
  }
  // The driver's word is converted without a range check, so it may hold a number that ErrCode
  // does not name.
  return static_cast<ErrCode>(block->result);
}

}  // namespace

extern "C" {

// The display and timing are neither checked nor read here; only their addresses go to the driver,
// and both must stay valid until the request returns. The return value is the driver's result, or
// generalError if the request failed.
ErrCode InitializeMainQVDisplay(QVVideoDisplay* display, DetailedVideoTiming* timing, std::uint32_t background,
                                ForceColorSpace force, std::uint8_t apply) {
  // Pointers travel inside the block as integers of type vd::Addr, hence the casts. The
  // initializer is positional, so its order must follow the fields of InitMainBlock.
  vd::InitMainBlock b{reinterpret_cast<vd::Addr>(display), reinterpret_cast<vd::Addr>(timing), background, force,
                      apply, 0};
  return SendForResult(vd::kInitializeMainQVDisplay, &b, "InitializeMainQVDisplay : ioctl failed\n: %s\n");
}

ErrCode InitializeAuxQVDisplay(QVVideoDisplay* display, DetailedVideoTiming* timing, AuxVideoSetting aux,
                               std::uint8_t apply) {
  // Unlike the display and timing, which go as addresses, the aux setting is placed in the block
  // by value.
  vd::InitAuxBlock b{reinterpret_cast<vd::Addr>(display), reinterpret_cast<vd::Addr>(timing), aux, apply, 0};
  return SendForResult(vd::kInitializeAuxQVDisplay, &b, "InitializeAuxQVDisplay : ioctl failed\n: %s\n");
}

void DisableMainQVDisplay(void) {
  // This request has no block. The template argument is written out because Block cannot be
  // deduced from nullptr.
  Send<void>(vd::kDisableMainQVDisplay, nullptr, "DisableMainQVDisplay : ioctl failed\n: %s\n");
}

void DisableAuxQVDisplay(void) {
  Send<void>(vd::kDisableAuxQVDisplay, nullptr, "DisableAuxQVDisplay : ioctl failed\n: %s\n");
}

// Has three outcomes. If the record cannot be allocated or the request fails, neither output is
// written, so callers should set their pointers beforehand. If the unit shows nothing, both
// outputs become null and the record is freed. Otherwise they point into the cached record, which
// the next call for the same slot overwrites. Nothing here locks gCurrent, so calls that share a
// slot must not overlap.
void GetCurrentQVVideoInformation(std::uint32_t unit, QVVideoDisplay** display, DetailedVideoTiming** timing) {
  // Unit 1 uses slot 1 and every other number uses slot 0, so the index stays within the array:
  // unit 7 would share slot 0 with unit 0, although the block still carries 7. The reference lets
  // the allocation and FreeCache change the global slot itself.
  QVVideoDisplay*& cache = gCurrent[unit == 1 ? 1 : 0];
  if (cache == nullptr) {
    cache = MakeCache();
    // The slot is still null after a failed allocation, so the next call tries again.
    if (cache == nullptr) {
      std::printf("Outof CPU memory: %s\n", std::strerror(ENOMEM));
      return;
    }
  }
  // The display field has two roles: it goes in as the address of the record to fill, and after
  // the request zero means that the unit shows nothing.
  vd::CurrentInfoBlock b{unit, reinterpret_cast<vd::Addr>(cache), 0};
  // A failure here prints nothing and keeps the record for the next call.
  if (do_video_ioctl(vd::kGetCurrentQVVideoInformation, &b) < 0) return;
  // The timing index must pass two limits, the driver's count and the cache's capacity. With
  // numDetailedTimings at 3, index 2 gives the third entry and index 3 gives null; with a count of
  // 20, index 15 is still accepted but 16 gives null.
  if (b.display != 0) {
    // The caller receives the library's own record, not a copy, and must not free it. Either
    // output pointer may be null if that part is not wanted.
    if (display != nullptr) *display = cache;
    // The driver copies at most the cache's entries; an index past them
    // would point outside the record.
    if (timing != nullptr)
      *timing = b.timingIndex < kCacheEntries && b.timingIndex < cache->numDetailedTimings
                    ? &cache->detailedTimings[b.timingIndex]
                    : nullptr;
    return;
  }
  if (display != nullptr) *display = nullptr;
  if (timing != nullptr) *timing = nullptr;
  // Frees the record and empties the global slot, so the next call allocates a new one. Pointers
  // returned by earlier calls for this slot are invalid from here on.
  FreeCache(cache);
}

// Both parameters are input as well as output: their values are read into the block before the
// request, so they must be non-null and initialised. After a failed request they keep the caller's
// values. Only the low eight bits of the returned flag are stored.
void GetCurrentAuxVideoInformation(std::uint32_t* word, std::uint8_t* flag) {
  vd::AuxInfoBlock b{*word, *flag};
  if (do_video_ioctl(vd::kGetCurrentAuxVideoInformation, &b) < 0) {
    std::printf("GetCurrentAuxVideoInformation: ioctl failed: %s\n", std::strerror(errno));
    return;
  }
  *word = b.word;
  *flag = static_cast<std::uint8_t>(b.flag);
}

// The driver answers with an index, which is turned into a pointer into the caller's own display,
// so the timing lives only as long as that display's array. With result 0, index 2 and five
// timings, the caller gets the address of entry 2; index 5 gives generalError instead. The timing
// output is written only on the path that passes these checks and must not be null there.
ErrCode GetBestVideoTimingForContext(QVVideoDisplay* display, QVVideoContext context, std::uint32_t word,
                                     DetailedVideoTiming** timing) {
  vd::BestTimingBlock b{reinterpret_cast<vd::Addr>(display), context, word, 0, 0};
  // A request that did not reach the driver is no success, whatever the
  // cleared result word says.
  if (do_video_ioctl(vd::kGetBestVideoTimingForContext, &b) < 0) return generalError;
  // An index outside the display's own array is not a timing of it.
  if (b.result < generalError) {
    // The null tests come first because the count and the array are read through display.
    if (display == nullptr || display->detailedTimings == nullptr || b.index >= display->numDetailedTimings)
      return generalError;
    *timing = &display->detailedTimings[b.index];
  }
  // Results of generalError (3700) and above arrive here without an index check and leave the
  // timing output untouched; lower ones arrive after it has been set.
  return static_cast<ErrCode>(b.result);
}

// A failed request returns to the caller just as a finished wait does, with only the printed
// message to tell them apart.
void QVWaitForVBI(std::uint32_t unit) {
  vd::UnitBlock b{unit};
  Send(vd::kQVWaitForVBI, &b, "QVWaitForVBI: ioctl failed\n: %s\n");
}

void QVWaitForVBIBottom(std::uint32_t unit) {
  vd::UnitBlock b{unit};
  Send(vd::kQVWaitForVBIBottom, &b, "QVWaitForVBIBottom: ioctl failed\n: %s\n");
}

// The single word of UnitBlock carries the field number here, not a unit.
void QVWaitForVBIField(std::uint32_t field) {
  vd::UnitBlock b{field};
  Send(vd::kQVWaitForVBIField, &b, "QVWaitForVBIDoneField: ioctl failed\n: %s\n");
}

// A failed request returns generalError through the same word as a colour, so the value 3700
// (0xE74) stands for both.
std::uint32_t GetQVDisplayBackgroundColor(std::uint32_t unit) {
  vd::UnitValueBlock b{unit, 0};
  if (do_video_ioctl(vd::kGetQVDisplayBackgroundColor, &b) < 0) {
    std::printf("GetQVDisplayBackgroundColor: ioctl failed: %s\n", std::strerror(errno));
    return generalError;
  }
  return b.value;
}

// UnitValueBlock has no result word that is read here, so success means only that the request went
// through. Failure gives illegalOperationError, not the generalError that SendForResult uses.
ErrCode SetQVDisplayBackgroundColor(std::uint32_t unit, std::uint32_t colour) {
  vd::UnitValueBlock b{unit, colour};
  if (do_video_ioctl(vd::kSetQVDisplayBackgroundColor, &b) < 0) {
    std::printf("SetQVDisplayBackgroundColor: ioctl failed: %s\n", std::strerror(errno));
    return illegalOperationError;
  }
  return noError;
}

void SetQVDefaultLegacyVideoColorimetry(std::uint32_t w1, std::uint32_t w2, std::uint32_t w3) {
  vd::ColorimetryBlock b{w1, w2, w3};
  Send(vd::kSetQVDefaultLegacyVideoColorimetry, &b, "SetQVDefaultLegacyVideoColorimetry: ioctl failed: %s\n");
}

ErrCode EnableQVDisplayAnalogOutputState(std::uint32_t unit, DisplayOutputState state) {
  vd::OutputStateBlock b{unit, state, 0};
  return SendForResult(vd::kEnableQVDisplayAnalogOutputState, &b,
                       "EnableQVDisplayAnalogOutputState: ioctl failed: %s\n");
}

// The value goes to the driver as a float, with no clamping or range check here.
ErrCode SetDisplayColorParameter(std::uint32_t unit, DisplayColorParameter parameter, float value, std::uint8_t flag) {
  vd::SetColorParamBlock b{unit, parameter, value, flag, 0};
  return SendForResult(vd::kSetDisplayColorParameter, &b, "SetDisplayColorParameter: ioctl failed: %s\n");
}

// A failed request returns 0.0f, which by itself does not tell the caller that anything went
// wrong.
float GetDisplayColorParameter(std::uint32_t unit, DisplayColorParameter parameter) {
  vd::GetColorParamBlock b{unit, parameter, 0.0f};
  if (do_video_ioctl(vd::kGetDisplayColorParameter, &b) < 0) {
    std::printf("GetDisplayColorParameter:\tioctl failed: %s\n", std::strerror(errno));
    return 0.0f;
  }
  return b.value;
}

// Only the address of the outer structure goes into the block. The three table pointers inside it
// are neither checked nor copied here, so the tables must stay valid along with the structure
// until the request returns.
ErrCode SetDPCFilterRegisters(std::uint32_t unit, DPCFilterRegValues* filter) {
  vd::DpcFilterBlock b{unit, reinterpret_cast<vd::Addr>(filter), 0};
  return SendForResult(vd::kSetDPCFilterRegisters, &b, "SetDPCFilterRegisters : ioctl failed: %s\n");
}

void SetQVDpcBlendMode(std::uint32_t mode) {
  vd::WordBlock b{mode};
  Send(vd::kSetQVDpcBlendMode, &b, "SetQVDpcBlendMode: ioctl failed: %s\n");
}

void ConfigureQVDigitalVideoPort(std::uint32_t w1, std::uint32_t w2) {
  vd::TwoWordBlock b{w1, w2};
  Send(vd::kConfigureQVDigitalVideoPort, &b, "ConfigureQVDigitalVideoPort: ioctl failed: %s\n");
}

ErrCode SetQVDpcOverlayAntiFlickerFilter(std::uint8_t b1, std::uint8_t b2, std::uint8_t b3, std::uint8_t b4,
                                         std::uint8_t b5, std::uint32_t w) {
  // The five parameters are followed by three zero elements, which makes eight in all ahead of w.
  vd::SetAntiFlickerBlock b{{b1, b2, b3, b4, b5}, {0, 0, 0}, w, 0};
  return SendForResult(vd::kSetQVDpcOverlayAntiFlickerFilter, &b,
                       "SetQVDpcOverlayAntiFlickerFilter: ioctl failed: %s\n");
}

// Yields six bytes, one more than the setter takes, plus the word. All seven pointers are written
// without a null check on success, and none is written after a failed request.
void GetQVDpcOverlayAntiFlickerFilter(std::uint8_t* b1, std::uint8_t* b2, std::uint8_t* b3, std::uint8_t* b4,
                                      std::uint8_t* b5, std::uint8_t* b6, std::uint32_t* w) {
  vd::GetAntiFlickerBlock b{};
  if (do_video_ioctl(vd::kGetQVDpcOverlayAntiFlickerFilter, &b) < 0) {
    std::printf("GetQVDpcOverlayAntiFlickerFilter: ioctl failed: %s\n", std::strerror(errno));
    return;
  }
  *b1 = b.b[0];
  *b2 = b.b[1];
  *b3 = b.b[2];
  *b4 = b.b[3];
  *b5 = b.b[4];
  *b6 = b.b[5];
  *w = b.w;
}

// Reports a failure through perror, so the text goes to standard error, while the printf messages
// of the other calls go to standard output.
void ARGBEnable(std::uint32_t flag) {
  vd::WordBlock b{flag};
  if (do_video_ioctl(vd::kARGBEnable, &b) < 0) std::perror("LinuxARGBEnable : ioctl failed\n");
}

void QVSetVideoClock(float frequency) {
  vd::ClockBlock b{frequency};
  Send(vd::kQVSetVideoClock, &b, "QVSetVideoClock: ioctl failed\n: %s\n");
}

}  // extern "C"
