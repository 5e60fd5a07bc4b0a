// Group 7 of the graphics driver: the raw counters of the statistics
// service. What the board observes on its transport inputs, video contexts
// and audio streams is read at each request and added to the driver's own
// counters (zero at load; board-side code and tests set them through
// errstats::Update). While the statistics service runs, the board also keeps
// the "/stats" segment of a playout process with its totals.
#include <sys/shm.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "halyard/board/audio_stream.h"
#include "halyard/board/driver.h"
#include "halyard/board/gfx_errstats.h"
#include "halyard/board/video_ops.h"
#include "halyard/board/video_stream.h"
#include "halyard/shmem.h"
#include "transport_state.h"

namespace halyard::board::errstats {
namespace {

using halyard::shm_odetic_stats;
using namespace halyard;

struct State {
  pthread_mutex_t lock;
  Counters counters;
  // The "/stats" segment this board made, and the process that made it:
  // a sampler killed before it stopped leaves it, and it goes with it.
  Holder segment_maker;
  int segment_id;
};

State* S(Call& c) { return static_cast<State*>(c.state); }

// --- what the board observed --------------------------------------------------

template <std::size_t N>
void Add(std::uint32_t (&to)[N], std::size_t i, std::uint32_t v) {
  if (i < N) to[i] += v;
}

void AddVideo(std::uint32_t unit, GroupVideoInformation* r) {
  video::UnitSummary u;
  video::SummarizeUnit(unit, &u);
  if (u.contexts == 0) return;
  const video::StreamCounters& k = u.counts;
  r->RetvideoInfoVLDErrorCount += k.frameErrors;  // a damaged picture does not decode cleanly
  r->RetvideoInfoGlobalOutputFrameCount += k.shown;
  r->RetvideoInfoFrameRepeatCount += k.repeated;
  r->RetvideoInfoFrameSkipCount += k.dropped;
  r->RetvideoInfoActualFrameSkipCount += k.dropped;
  r->RetvideoInfoSkippedPictureHeaderCount += k.skippedPictureHeaders;
  r->RetvideoInfoLatePTSCount += k.late;
  r->RetvideoInfoVideoBufferUnderflow += k.underflows;
  r->RetvideoInfoVideoRedZoneBufferOverflow += k.redZone;
  r->RetvideoInfoVideoBufferOverflow += k.overflows;
  r->RetvideoInfoMultiContext = u.running > 1;
  r->RetvideoInfoEnabled = u.running > 0;
  if (u.haveSequence) {
    r->RetvideoInfoChroma = u.sequence.chroma_format;
    r->RetvideoInfoMPEG2 = u.sequence.MPEG2;
    r->RetvideoInfoProgressive = u.sequence.progressive_sequence;
  }
  video::UnitOutput out{};
  if (video::Output(unit == 1 ? 1 : 0, &out) && out.active) r->RetvideoInfoDestAspectRatio = out.aspectRatio;
}

// The contexts the driver holds, in its order, with what it reports of each.
void OverlayContexts(GroupVideoContextInformation* r, std::uint32_t* count) {
  std::vector<std::uint32_t> handles = video::Contexts();
  if (handles.empty()) return;
  *r = GroupVideoContextInformation{};
  *count = 0;
  auto* arrays = reinterpret_cast<std::uint32_t(*)[QV_STATS_CONTEXTS]>(r);
  constexpr std::uint32_t kFields = sizeof(GroupVideoContextInformation) / sizeof(std::uint32_t[QV_STATS_CONTEXTS]);
  for (std::uint32_t handle : handles) {
    if (*count >= QV_STATS_CONTEXTS) break;
    const std::uint32_t i = (*count)++;
    // The arrays stand in the order of the information selectors, 7000 on.
    for (std::uint32_t field = 0; field < kFields; ++field) {
      std::uint32_t v = 0;
      if (field == 5) {  // the buffer model, by number
        video::ContextImage image{};
        if (video::ReadContextImage(handle, &image) == 0) v = image.model;
      } else {
        video::ContextInformation(handle, 7000 + field, &v);
      }
      arrays[field][i] = v;
    }
  }
}

// Audio by input: the instances are the audio inputs.
void AddAudio(GroupAudioInformation* r) {
  std::uint32_t ids[16];
  int n = audio::OpenStreams(ids, 16);
  for (int k = 0; k < n; ++k) {
    audio::StreamView s{};
    audio::AudioStreamView v{};
    if (!audio::ViewStream(ids[k], &s) || !audio::ReadAudioStream(ids[k], &v)) continue;
    const std::size_t in = s.input;
    r->RetnumAudioErrors += v.counts.errors;
    r->RetNumAudioBufferOverFlow += v.counts.overflows;
    if (in >= QV_STATS_AUDIO_INPUTS) continue;
    if (v.haveFrame) {
      r->RetAudioEncodeFormat[in] = v.info.audioType;
      r->RetAudioSamplingFrequency[in] = static_cast<std::uint32_t>(v.info.samplingRate);
      r->RetNumAudioChannels[in] = static_cast<std::uint32_t>(v.info.totalChannels);
      r->RetAudioBitRate[in] = v.bitRate;
    }
    if (v.hasPts) r->RetAudioPTS[in] = static_cast<std::uint32_t>(v.pts);
    Add(r->RetNumAudioFrameSkipCount, in, v.counts.skipped);
    Add(r->RetNumAudioFrameRepeatCount, in, v.counts.repeated);
    Add(r->RetNumAudioBufferUnderFlow, in, v.counts.underflows);
  }
}

// The four TSDs are the first four transport inputs; the partial transport
// ports count nothing of their own.
void AddTransport(GroupTransportInformation* r) {
  transport::SharedState* t = transport::Shared();
  if (t == nullptr) return;
  transport::InputRecord in[transport::kInputs];
  std::uint32_t overflows, stc;
  bool fed;
  {
    SharedLock lock(&t->lock);
    std::memcpy(in, t->input, sizeof in);
    overflows = t->pesOverflows;
    stc = t->stc;
    fed = t->feeder != 0;
  }
  for (int i = 0; i < transport::kInputs; ++i) {
    const transport::InputCounters& c = in[i].counts;
    r->RetnumPESErrorsPack[i] += c.pesErrors;
    r->RetnumTSErrorPacketsPack[i] += c.tsErrors;
    r->RetnumSectionCRCErrorsPack[i] += c.crcErrors;
    r->RetnumPCRLatePack[i] += c.pcrLate;
    r->RetnumPCRResetPack[i] += c.pcrResets;
    r->RetnumPCRPacketsPack[i] += c.pcrPackets;
    r->RetnumSectionPacketsPack[i] += c.sectionPackets;
    r->RetnumSectionBytesPack[i] += c.sectionBytes;
    r->RetSyncLostErrorPack[i] += c.syncLost;
    r->RetSyncGainErrorPack[i] += c.syncGain;
    r->RetPSISyncErrors[i] += c.psiSync;
    r->RetPSIMemoryErrors[i] += c.psiMemory;
    r->RetPSISectionTooBigErrors[i] += c.psiTooBig;
    r->RetPSISectnOverflowErrors[i] += c.psiOverflow;
    r->RetContinuityErrors[i] += c.continuity;
    r->RetDiscontinuityErrors[i] += c.discontinuities;
  }
  r->RetnumPESBufferOverflow += overflows;
  if (fed) r->RetCurrSTC = stc;
}

// --- the "/stats" segment ---------------------------------------------------------

// What was counted into the segment's sync counters so far.
struct SegmentTotals {
  std::uint32_t syncLost = 0, syncGain = 0;
};
SegmentTotals segmentSeen;

// The totals a playout process keeps in "/stats", refreshed at every
// transport sample of the statistics service (in the sampler's process).
void RefreshSegment(const GroupTransportInformation& t) {
  if (shm_odetic_stats == nullptr) return;
  video::UnitSummary v;
  video::SummarizeUnit(2, &v);
  shmem_set_video_skipped_count(static_cast<int>(v.counts.dropped));
  shmem_set_video_repeat_count(static_cast<int>(v.counts.repeated));
  shmem_set_video_skhead_count(static_cast<int>(v.counts.skippedPictureHeaders));
  shmem_set_video_overflow_count(static_cast<int>(v.counts.overflows));
  shmem_set_video_underflow_count(static_cast<int>(v.counts.underflows));
  std::uint32_t videoBytes = 0;
  for (std::uint32_t handle : video::Contexts()) {
    video::StreamView s{};
    if (video::ReadStream(handle, &s)) videoBytes = std::max(videoBytes, s.fullness);
  }
  shmem_set_video_buffer_fullness(static_cast<int>(std::uint64_t{videoBytes} * 100 / video::kChannelSize));
  shmem_set_video_buffer_caching(static_cast<int>(videoBytes));
  audio::AudioCounters a{};
  std::uint32_t audioBytes = 0;
  std::uint32_t ids[16];
  int n = audio::OpenStreams(ids, 16);
  for (int k = 0; k < n; ++k) {
    audio::AudioStreamView s{};
    if (!audio::ReadAudioStream(ids[k], &s)) continue;
    a.skipped += s.counts.skipped;
    a.repeated += s.counts.repeated;
    a.errors += s.counts.errors;
    a.overflows += s.counts.overflows;
    a.underflows += s.counts.underflows;
    audioBytes = std::max(audioBytes, s.fullness);
  }
  shmem_set_audio_skipped_count(static_cast<int>(a.skipped));
  shmem_set_audio_repeat_count(static_cast<int>(a.repeated));
  shmem_set_audio_error_count(static_cast<int>(a.errors));
  shmem_set_audio_overflow_count(static_cast<int>(a.overflows));
  shmem_set_audio_underflow_count(static_cast<int>(a.underflows));
  shmem_set_audio_buffer_fullness(static_cast<int>(std::uint64_t{audioBytes} * 100 / audio::kAudioBufferSize));
  shmem_set_audio_buffer_caching(static_cast<int>(audioBytes));
  // The inputs' sync with the stream, lost and found again.
  SegmentTotals now;
  for (std::size_t i = 0; i < QV_STATS_TRANSPORT_INPUTS; ++i) {
    now.syncLost += t.RetSyncLostErrorPack[i];
    now.syncGain += t.RetSyncGainErrorPack[i];
  }
  if (now.syncLost != segmentSeen.syncLost) shmem_set_last_sync_lost_date();
  for (; segmentSeen.syncLost != now.syncLost; ++segmentSeen.syncLost) shmem_inc_sync_lost_counter();
  if (now.syncGain != segmentSeen.syncGain) shmem_set_last_sync_gain_date();
  for (; segmentSeen.syncGain != now.syncGain; ++segmentSeen.syncGain) shmem_inc_sync_gain_counter();
}

// --- requests -----------------------------------------------------------------

// The driver's own record of a group, copied under its lock.
template <typename Record>
Record Own(Call& c, Record Counters::*field) {
  SharedLock g(&S(c)->lock);
  return S(c)->counters.*field;
}

template <typename Record>
int Give(Call& c, const Record& r) {
  std::memcpy(reinterpret_cast<void*>(static_cast<GroupRecordBlock*>(c.block)->record), &r, sizeof r);
  return 0;
}

bool HasRecord(Call& c) {
  auto* b = static_cast<GroupRecordBlock*>(c.block);
  return b != nullptr && b->record != 0;
}

int VideoInfo(Call& c, GroupVideoInfoBlock* b) {
  if (b->record == 0) return Fail(EFAULT);
  if (b->displayUnit > 2) return Fail(EINVAL);
  GroupVideoInformation r = Own(c, &Counters::video);
  AddVideo(b->displayUnit, &r);
  std::memcpy(reinterpret_cast<void*>(b->record), &r, sizeof r);
  return 0;
}

int ContextInfo(Call& c, GroupContextInfoBlock* b) {
  if (b->record == 0) return Fail(EFAULT);
  GroupVideoContextInformation r;
  std::uint32_t count;
  {
    SharedLock g(&S(c)->lock);
    const Counters& k = S(c)->counters;
    r = k.context;
    count = k.contexts > QV_STATS_CONTEXTS ? QV_STATS_CONTEXTS : k.contexts;
  }
  // When the driver holds contexts, they are what it reports.
  OverlayContexts(&r, &count);
  std::memcpy(reinterpret_cast<void*>(b->record), &r, sizeof r);
  b->count = count;
  return 0;
}

int AudioInfo(Call& c) {
  if (!HasRecord(c)) return Fail(EFAULT);
  GroupAudioInformation r = Own(c, &Counters::audio);
  AddAudio(&r);
  return Give(c, r);
}
int TransportInfo(Call& c) {
  if (!HasRecord(c)) return Fail(EFAULT);
  GroupTransportInformation r = Own(c, &Counters::transport);
  AddTransport(&r);
  RefreshSegment(r);
  return Give(c, r);
}
int GraphicsInfo(Call& c) {
  if (!HasRecord(c)) return Fail(EFAULT);
  return Give(c, Own(c, &Counters::graphics));
}

int UnitInterruptCount(Call& c, UnitInterruptCountBlock* b) {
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

// The counts the board observes go with the driver's own.
void ResetObserved(std::uint32_t request) {
  if (request == QVGFX_RESET_AUDIO_STATS || request == QVGFX_RESET_GLOBAL_STATS) audio::ResetAudioStreamCounters();
  if (request == QVGFX_RESET_TRANSPORT_STATS || request == QVGFX_RESET_GLOBAL_STATS) transport::ResetStatistics();
  if (request == QVGFX_RESET_GLOBAL_STATS) video::ResetStreamCounters();
}

template <void (*Reset)(Counters&)>
int ResetRq(Call& c) {
  {
    SharedLock g(&S(c)->lock);
    Reset(S(c)->counters);
  }
  ResetObserved(c.request);
  return 0;
}

// What these instances mean is the driver's; this one has one instance.
int VideoPIDInstance(Call&, VideoPIDInstanceBlock* b) {
  b->instance = 0;
  return 0;
}
int VideoContextInstance(Call&, VideoContextInstanceBlock* b) {
  b->instance = 0;
  return 0;
}

int Load(void* s) {
  InitSharedMutex(&static_cast<State*>(s)->lock);
  return 0;
}

// A sampler that ended without stopping leaves its segment: it goes with the board.
void Unload(void*) {
  int id = shmget(shmem_ipc_key(kShmemName), 0, 0);
  if (id >= 0) shmctl(id, IPC_RMID, nullptr);
}

void Release(void* state, Holder holder) {
  auto* s = static_cast<State*>(state);
  if (s == nullptr) return;
  SharedLock g(&s->lock);
  if (s->segment_maker != holder || holder == kBoardHolder) return;
  s->segment_maker = kBoardHolder;
  // Only while the key still names the segment it made.
  if (shmget(shmem_ipc_key(kShmemName), 0, 0) == s->segment_id) shmctl(s->segment_id, IPC_RMID, nullptr);
}

void Status(const void* s, std::string& out) {
  const Counters& k = static_cast<const State*>(s)->counters;
  out += "gfx.errstats: video contexts " + std::to_string(k.contexts) + ", STC " +
         std::to_string(k.transport.RetCurrSTC) + "\n";
}

const RequestHandler kRequests[] = {
    {QVGFX_GROUP_VIDEO_INFO, WithBlock<VideoInfo>},
    {QVGFX_GROUP_CONTEXT_INFO, WithBlock<ContextInfo>},
    {QVGFX_GROUP_AUDIO_INFO, AudioInfo},
    {QVGFX_GROUP_TRANSPORT_INFO, TransportInfo},
    {QVGFX_UNIT_INTERRUPT_COUNT, WithBlock<UnitInterruptCount>},
    {QVGFX_RESET_AUDIO_STATS, ResetRq<ResetAudio>},
    {QVGFX_RESET_TRANSPORT_STATS, ResetRq<ResetTransport>},
    {QVGFX_GROUP_GRAPHICS_INFO, GraphicsInfo},
    {QVGFX_RESET_GRAPHICS_STATS, ResetRq<ResetGraphics>},
    {QVGFX_RESET_GLOBAL_STATS, ResetRq<ResetGlobal>},
    {QVGFX_VIDEO_PID_INSTANCE, WithBlock<VideoPIDInstance>},
    {QVGFX_VIDEO_CONTEXT_INSTANCE, WithBlock<VideoContextInstance>},
    {QVGFX_RESET_ISR_STATS, ResetRq<ResetIsr>},
};

}  // namespace

void ServicePublished(const Addr (&words)[6]) {
  // Running: the semaphore, the table and the reset, filter and interval cells.
  bool running = words[0] != 0 && words[1] != 0 && words[2] != 0 && words[3] != 0 && words[4] != 0;
  if (running && shm_odetic_stats == nullptr) {
    // A playout process that publishes its own keeps it.
    if (shmget(shmem_ipc_key(kShmemName), 0, 0) >= 0) return;
    if (shmem_init() != 0) return;
    if (auto* s = DriverStateAs<State>("gfx.errstats")) {
      SharedLock g(&s->lock);
      s->segment_maker = CallerHolder();
      s->segment_id = shm_odetic_stats->shmid;
    }
    shmem_set_software_version("0.85");
    shmem_set_firmware_version("344.2");
    shmem_set_product_name("Halyard Plus");
    shmem_set_copyright("Varnholt");
    segmentSeen = SegmentTotals{};
  } else if (!running && shm_odetic_stats != nullptr) {
    shmem_destroy();
    if (auto* s = DriverStateAs<State>("gfx.errstats")) {
      SharedLock g(&s->lock);
      s->segment_maker = kBoardHolder;
    }
  }
}

bool Update(const std::function<void(Counters&)>& edit) {
  auto* s = DriverStateAs<State>("gfx.errstats");
  if (s == nullptr) return false;
  SharedLock g(&s->lock);
  edit(s->counters);
  return true;
}

HALYARD_DRIVER(gfx_errstats, kRequests,
               .name = "gfx.errstats", .node = "/dev/QVGFX", .state_size = sizeof(State), .load = Load,
               .unload = Unload, .status = Status, .release = Release)

}  // namespace halyard::board::errstats
