// Group 7 of the graphics driver: the raw counters of the statistics
// service. The board has no decoder activity that counts errors, so the
// counters are the driver's own shared state, seeded zero at load and set
// by board-side code (tests) through errstats::Update.
#include <cstring>
#include <iterator>

#include "halyard/board/driver.h"
#include "halyard/board/gfx_errstats.h"

namespace halyard::board::errstats {
namespace {

struct State {
  pthread_mutex_t lock;
  Counters counters;
};

State* S(Call& c) { return static_cast<State*>(c.state); }

template <typename Record>
int CopyOut(Call& c, const Record& (*pick)(const Counters&)) {
  auto* b = static_cast<GroupRecordBlock*>(c.block);
  if (b == nullptr || b->record == 0) return Fail(EFAULT);
  SharedLock g(&S(c)->lock);
  std::memcpy(reinterpret_cast<void*>(b->record), &pick(S(c)->counters), sizeof(Record));
  return 0;
}

int VideoInfo(Call& c) {
  auto* b = static_cast<GroupVideoInfoBlock*>(c.block);
  if (b == nullptr || b->record == 0) return Fail(EFAULT);
  if (b->displayUnit > 2) return Fail(EINVAL);
  SharedLock g(&S(c)->lock);
  std::memcpy(reinterpret_cast<void*>(b->record), &S(c)->counters.video, sizeof(GroupVideoInformation));
  return 0;
}

int ContextInfo(Call& c) {
  auto* b = static_cast<GroupContextInfoBlock*>(c.block);
  if (b == nullptr || b->record == 0) return Fail(EFAULT);
  SharedLock g(&S(c)->lock);
  const Counters& k = S(c)->counters;
  std::memcpy(reinterpret_cast<void*>(b->record), &k.context, sizeof(GroupVideoContextInformation));
  b->count = k.contexts > QV_STATS_CONTEXTS ? QV_STATS_CONTEXTS : k.contexts;
  return 0;
}

int AudioInfo(Call& c) {
  return CopyOut<GroupAudioInformation>(c, [](const Counters& k) -> const GroupAudioInformation& { return k.audio; });
}
int TransportInfo(Call& c) {
  return CopyOut<GroupTransportInformation>(
      c, [](const Counters& k) -> const GroupTransportInformation& { return k.transport; });
}
int GraphicsInfo(Call& c) {
  return CopyOut<GroupGraphicsInformation>(
      c, [](const Counters& k) -> const GroupGraphicsInformation& { return k.graphics; });
}

int UnitInterruptCount(Call& c) {
  auto* b = static_cast<UnitInterruptCountBlock*>(c.block);
  if (b == nullptr) return Fail(EFAULT);
  if (b->unit >= QV_STATS_INTERRUPT_UNITS) return Fail(EINVAL);
  SharedLock g(&S(c)->lock);
  b->count = S(c)->counters.units[b->unit];
  return 0;
}

// Stream parameters survive a reset; only counts of events are cleared.
void ResetAudio(Counters& k) {
  k.audio.RetnumAudioErrors = 0;
  std::memset(k.audio.RetNumAudioFrameSkipCount, 0, sizeof k.audio.RetNumAudioFrameSkipCount);
  std::memset(k.audio.RetNumAudioFrameRepeatCount, 0, sizeof k.audio.RetNumAudioFrameRepeatCount);
  std::memset(k.audio.RetNumAudioBufferUnderFlow, 0, sizeof k.audio.RetNumAudioBufferUnderFlow);
  k.audio.RetNumAudioBufferOverFlow = 0;
}
void ResetTransport(Counters& k) {
  std::uint32_t stc = k.transport.RetCurrSTC;
  k.transport = GroupTransportInformation{};
  k.transport.RetCurrSTC = stc;
}
void ResetGraphics(Counters& k) { k.graphics = GroupGraphicsInformation{}; }
void ResetIsr(Counters& k) { std::memset(k.units, 0, sizeof k.units); }
void ResetGlobal(Counters& k) {
  ResetAudio(k);
  ResetTransport(k);
  ResetGraphics(k);
  ResetIsr(k);
  // Video: every count from the VLD errors on.
  auto* w = reinterpret_cast<std::uint32_t*>(&k.video);
  for (std::size_t i = offsetof(GroupVideoInformation, RetvideoInfoVLDErrorCount) / 4; i < 25; ++i) w[i] = 0;
  GroupVideoContextInformation& x = k.context;
  for (std::uint32_t* a : {x.RetcontextInfoInputFrameCount, x.RetcontextInfoOutputFrameCount,
                           x.RetcontextInfoNumPictureTypeError, x.RetcontextInfoNumPictureStructError,
                           x.RetcontextInfoNumFrameError})
    std::memset(a, 0, QV_STATS_CONTEXTS * 4);
}

template <void (*Reset)(Counters&)>
int ResetRq(Call& c) {
  SharedLock g(&S(c)->lock);
  Reset(S(c)->counters);
  return 0;
}

// What these instances mean is the driver's; this one has one instance.
int VideoPIDInstance(Call& c) {
  auto* b = static_cast<VideoPIDInstanceBlock*>(c.block);
  if (b == nullptr) return Fail(EFAULT);
  b->instance = 0;
  return 0;
}
int VideoContextInstance(Call& c) {
  auto* b = static_cast<VideoContextInstanceBlock*>(c.block);
  if (b == nullptr) return Fail(EFAULT);
  b->instance = 0;
  return 0;
}

int Load(void* s) {
  InitSharedMutex(&static_cast<State*>(s)->lock);
  return 0;
}

void Status(const void* s, std::string& out) {
  const Counters& k = static_cast<const State*>(s)->counters;
  out += "gfx.errstats: video contexts " + std::to_string(k.contexts) + ", STC " +
         std::to_string(k.transport.RetCurrSTC) + "\n";
}

const RequestHandler kRequests[] = {
    {QVGFX_GROUP_VIDEO_INFO, VideoInfo},
    {QVGFX_GROUP_CONTEXT_INFO, ContextInfo},
    {QVGFX_GROUP_AUDIO_INFO, AudioInfo},
    {QVGFX_GROUP_TRANSPORT_INFO, TransportInfo},
    {QVGFX_UNIT_INTERRUPT_COUNT, UnitInterruptCount},
    {QVGFX_RESET_AUDIO_STATS, ResetRq<ResetAudio>},
    {QVGFX_RESET_TRANSPORT_STATS, ResetRq<ResetTransport>},
    {QVGFX_GROUP_GRAPHICS_INFO, GraphicsInfo},
    {QVGFX_RESET_GRAPHICS_STATS, ResetRq<ResetGraphics>},
    {QVGFX_RESET_GLOBAL_STATS, ResetRq<ResetGlobal>},
    {QVGFX_VIDEO_PID_INSTANCE, VideoPIDInstance},
    {QVGFX_VIDEO_CONTEXT_INSTANCE, VideoContextInstance},
    {QVGFX_RESET_ISR_STATS, ResetRq<ResetIsr>},
};

}  // namespace

bool Update(const std::function<void(Counters&)>& edit) {
  auto* s = DriverStateAs<State>("gfx.errstats");
  if (s == nullptr) return false;
  SharedLock g(&s->lock);
  edit(s->counters);
  return true;
}

}  // namespace halyard::board::errstats

HALYARD_BOARD_DRIVER(gfx_errstats,
                     ::halyard::board::Driver{
                         .name = "gfx.errstats",
                         .node = "/dev/QVGFX",
                         .state_size = sizeof(::halyard::board::errstats::State),
                         .load = ::halyard::board::errstats::Load,
                         .unload = nullptr,
                         .status = ::halyard::board::errstats::Status,
                         .requests = ::halyard::board::errstats::kRequests,
                         .request_count = std::size(::halyard::board::errstats::kRequests),
                         .map = nullptr,
                     })
