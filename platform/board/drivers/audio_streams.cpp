// The audio driver's requests on "/dev/QVAudio": streams, their state and
// the sub-requests of request 6. It decodes nothing; it keeps what the
// library set and answers queries with it.
#include <cstring>
#include <map>

#include "audio_state.h"
#include "halyard/board/board.h"
#include "halyard/board/audio_stream.h"
#include "halyard/board/elementary_stream.h"
#include "halyard/board/transport.h"

namespace halyard::board::audio {
namespace {

// Serves the requests that open, close, query and control audio streams, all on one AudioState
// shared between processes under its lock. Opening fills a free record and hands out an id, by
// which later requests find it. IoctlRq records the parameter words, answers with a pending
// refusal or lets SubRequest change the record, then reports route changes and starts. An unknown
// stream is answered in the block's result word with return 0, whereas a null address fails the
// request itself with -1. The functions at the end give copies of this state to other board code.
constexpr std::uint32_t kNoError = 0;
constexpr std::uint32_t kOutOfOSResources = 3703;
constexpr std::uint32_t kIllegalOperation = 3704;
constexpr std::uint32_t kNotFound = 3711;
constexpr std::uint32_t kTransportInput = 0;  // AudioInput_TRANSPORT

// AUDIOVolumeParam: Size, VolumeCtrl, VolumeValue (float), Channel.
struct VolumeRecord {
  // Laid over the caller's memory by the volume sub-request, so the order and width of these
  // fields must stay as they are.
  std::uint32_t size;
  std::uint32_t control;
  float value;
  std::uint32_t channel;
};
// The values double as indexes into kVolumeLimits, so both must keep the same order.
enum VolumeControl : std::uint32_t { kSetVol, kGetVol, kGetMax, kGetMin, kGetNorm, kGetStep };
// The first two entries only fill the places of kSetVol and kGetVol. Index 2 is the maximum of 24,
// index 3 the minimum of -73, then the norm of 0 and the step of 0.5.
constexpr float kVolumeLimits[] = {0.0f, 0.0f, 24.0f, -73.0f, 0.0f, 0.5f};

int LoadAudio(void* s) {
  auto* st = static_cast<AudioState*>(s);
  InitSharedMutex(&st->lock);
  // Ids start at 1 because an id of 0 marks a free record.
  st->next_id = 1;
  return 0;
}

// Takes and releases the lock itself, so handlers call it before taking the lock for their own
// work.
void Count(AudioState* st, std::uint32_t request) {
  SharedLock lock(&st->lock);
  ++st->requests[request];
}

int SetupRq(Call& c, ResultBlock* b) {
  auto* st = static_cast<AudioState*>(c.state);
  Count(st, c.request);
  SharedLock lock(&st->lock);
  ++st->setups;
  b->result = kNoError;
  return 0;
}

// Shutting the driver down closes every stream and ends its services.
int ShutDownRq(Call& c, ResultBlock* b) {
  auto* st = static_cast<AudioState*>(c.state);
  Count(st, c.request);
  // The registrations are copied out here because clearing a record erases them, and EndServices
  // is called only after the lock is released. Rows of free slots stay zero.
  FifoPair ended[kMaxStreams][kServices] = {};
  {
    SharedLock lock(&st->lock);
    for (int i = 0; i < kMaxStreams; ++i) {
      StreamRecord& s = st->streams[i];
      if (s.id == 0) continue;
      std::memcpy(ended[i], s.fifo, sizeof s.fifo);
      s = StreamRecord{};
    }
  }
  transport::RoutesChanged();
  for (auto& fifo : ended) EndServices(fifo);
  b->result = kNoError;
  return 0;
}

int OpenStreamsRq(Call& c, CountsBlock* b) {
  auto* st = static_cast<AudioState*>(c.state);
  Count(st, c.request);
  SharedLock lock(&st->lock);
  std::uint32_t open = 0, playing = 0;
  for (const StreamRecord& s : st->streams) {
    if (s.id == 0) continue;
    ++open;
    if (s.play_state == kPlaying) ++playing;
  }
  // Open streams, playing streams, free stream slots.
  b->count[0] = open;
  b->count[1] = playing;
  // With 3 of the 8 slots in use this answers 5.
  b->count[2] = kMaxStreams - open;
  return 0;
}

int OpenRq(Call& c, OpenBlock* b) {
  auto* st = static_cast<AudioState*>(c.state);
  Count(st, c.request);
  // The caller must hold the lock, and the pointer is only good until that lock is released.
  auto free_slot = [st]() -> StreamRecord* {
    for (StreamRecord& s : st->streams)
      if (s.id == 0) return &s;
    return nullptr;
  };
  // The first look only decides whether reaping is needed. It has its own short lock because
  // Release, which closes the streams of an ended process, takes the same lock.
  bool room;
  {
    SharedLock lock(&st->lock);
    room = free_slot() != nullptr;
  }
  // Every stream open: those of ended processes close first.
  if (!room) ReapDeadHolders();
  SharedLock lock(&st->lock);
  // The search is repeated because the lock was free in between: another process may have taken
  // the slot seen before, or reaping may have freed one.
  StreamRecord* slot = free_slot();
  if (slot == nullptr) {
    b->stream = 0;
    b->result = kOutOfOSResources;
    return 0;
  }
  *slot = StreamRecord{};
  slot->holder = c.holder;
  slot->id = st->next_id++;
  // After id 0xFFFFFFFF the counter wraps to 0, which would mark the new record as free, so it
  // moves on to 1.
  if (st->next_id == 0) st->next_id = 1;
  slot->input = b->input;
  // Ports are optional at opening; has_ports tells later readers whether the bytes were ever set.
  if (b->ports != 0) {
    std::memcpy(slot->ports, reinterpret_cast<const void*>(b->ports), kPortsSize);
    slot->has_ports = 1;
  }
  b->stream = slot->id;
  b->result = kNoError;
  return 0;
}

int CloseRq(Call& c, CloseBlock* b) {
  auto* st = static_cast<AudioState*>(c.state);
  Count(st, c.request);
  FifoPair ended[kServices] = {};
  {
    SharedLock lock(&st->lock);
    StreamRecord* s = FindStream(st, b->stream);
    if (s == nullptr) {
      b->result = kNotFound;
      return 0;
    }
    // Must precede the reset below, which wipes the registrations that EndServices still needs.
    std::memcpy(ended, s->fifo, sizeof ended);
    *s = StreamRecord{};
  }
  transport::RoutesChanged();
  EndServices(ended);
  b->result = kNoError;
  return 0;
}

int PlayStateRq(Call& c, PlayStateBlock* b) {
  auto* st = static_cast<AudioState*>(c.state);
  Count(st, c.request);
  SharedLock lock(&st->lock);
  StreamRecord* s = FindStream(st, b->stream);
  if (s == nullptr) {
    b->result = kNotFound;
    return 0;
  }
  b->state = s->play_state;
  b->result = kNoError;
  return 0;
}

// What the stream was set up with, and what its frames tell once they
// come: the PID as programID, the PES stream id as streamID.
void FillInfo(const StreamRecord& s, AUDIOInfoParam* info) {
  AudioStreamView v{};
  // ReadAudioStream takes the lock of the frame data while the caller holds the driver lock. That
  // order, driver lock first, has to be kept everywhere.
  if (ReadAudioStream(s.id, &v) && v.haveFrame) {
    *info = v.info;
  } else {
    *info = AUDIOInfoParam{};
    info->audioType = s.audio_type;
  }
  info->Size = sizeof(AUDIOInfoParam);
  // Input and PID come from the set-up even when frames have been read, so a reopen or a PID
  // switch shows at once.
  info->audioInput = s.input;
  info->programID = s.pid;
}

template <typename T>
T* At(Addr a) {
  return reinterpret_cast<T*>(a);
}

// One sub-request on a stream (lock held). Returns the result word, or -1
// with errno for an address the driver cannot reach.
int SubRequest(StreamRecord& s, const Addr* w) {
  switch (w[0]) {
    case QVA_IOCTL_play:
      s.play_state = kPlaying;
      return kNoError;
    case QVA_IOCTL_pause:
      s.play_state = kPaused;
      return kNoError;
    case QVA_IOCTL_stop:
      s.play_state = kStopped;
      return kNoError;
    case QVA_IOCTL_reopen:
      // Only the input changes; play state, PID and registrations stay, and IoctlRq reports the
      // new route.
      s.input = static_cast<std::uint32_t>(w[1]);
      return kNoError;
    case QVA_IOCTL_mute_on:
    case QVA_IOCTL_mute_off:
      s.mute = w[0] == QVA_IOCTL_mute_on;
      return kNoError;
    case QVA_IOCTL_mute_state:
      // Fail makes the whole request return -1, unlike kIllegalOperation, which travels as a
      // result word.
      if (w[1] == 0) return Fail(EFAULT);
      *At<std::uint32_t>(w[1]) = s.mute;
      return kNoError;
    case QVA_IOCTL_volume: {
      if (w[1] == 0) return Fail(EFAULT);
      auto* v = At<VolumeRecord>(w[1]);
      // Both values come from the caller and are used as array indexes below, so they are checked
      // before either is used.
      if (v->control > kGetStep || v->channel >= kVolumeChannels) return kIllegalOperation;
      if (v->control == kSetVol) {
        // Both limits are themselves allowed: 24 and -73 are stored, 24.5 is refused and leaves
        // the old volume.
        if (v->value < kVolumeLimits[kGetMin] || v->value > kVolumeLimits[kGetMax])
          return kIllegalOperation;
        s.volume[v->channel] = v->value;
      } else {
        // Queries write into the caller's record: kGetVol reads the channel, the others a fixed
        // limit that is the same for every channel.
        v->value = v->control == kGetVol ? s.volume[v->channel] : kVolumeLimits[v->control];
      }
      return kNoError;
    }
    case QVA_IOCTL_get_info:
      if (w[1] == 0) return Fail(EFAULT);
      FillInfo(s, At<AUDIOInfoParam>(w[1]));
      return kNoError;
    case QVA_IOCTL_setup_tsd:
      // Word 2 is the demultiplexer, word 3 holds pid and pcrPID as two
      // 16-bit fields, word 5 the type hint.
      s.tsd = static_cast<std::uint32_t>(w[2]);
      // Keeps the low field only: a word of 0x00210020 gives PID 0x0020.
      s.pid = static_cast<std::uint32_t>(w[3]) & 0xFFFFu;
      s.audio_type = static_cast<std::uint32_t>(w[5]);
      return kNoError;
    case QVA_IOCTL_switch_tsd_param:
      // Leaves the demultiplexer alone, so a playing stream moves to the new PID within the same
      // transport stream.
      s.pid = static_cast<std::uint32_t>(w[3]) & 0xFFFFu;
      s.audio_type = static_cast<std::uint32_t>(w[5]);
      return kNoError;
    case QVA_IOCTL_set_ports_params:
    case QVA_IOCTL_get_ports_params:
      if (w[1] == 0) return Fail(EFAULT);
      if (w[0] == QVA_IOCTL_set_ports_params) {
        std::memcpy(s.ports, At<void>(w[1]), kPortsSize);
        // Without this mark a later get leaves the caller's buffer untouched, though it still
        // answers kNoError.
        s.has_ports = 1;
      } else if (s.has_ports) {
        std::memcpy(At<void>(w[1]), s.ports, kPortsSize);
      }
      return kNoError;
    case QVA_IOCTL_set_iec_ports_params:
    case QVA_IOCTL_get_iec_ports_params:
      if (w[1] == 0) return Fail(EFAULT);
      if (w[0] == QVA_IOCTL_set_iec_ports_params) {
        std::memcpy(s.iec_ports, At<void>(w[1]), kIecPortsSize);
        s.has_iec_ports = 1;
      } else if (s.has_iec_ports) {
        std::memcpy(At<void>(w[1]), s.iec_ports, kIecPortsSize);
      }
      return kNoError;
    case QVA_IOCTL_hold_output:
      s.held = 1;
      return kNoError;
    case QVA_IOCTL_resume_output:
      s.held = 0;
      return kNoError;
    case QVA_IOCTL_set_get_infoproc:
    case QVA_IOCTL_set_eventNotifier:
    case QVA_IOCTL_load_Internal:
    case QVA_IOCTL_setup_directPES: {
      // The library puts the address of the context's FIFO pair in the
      // user parameter's position.
      std::size_t at = w[0] == QVA_IOCTL_load_Internal ? kAdditionalUserWord
                       : w[0] == QVA_IOCTL_setup_directPES ? kPesUserWord
                                                           : kInfoUserWord;
      // The address word depends on the code, so the check has to follow the choice of position.
      if (w[at] == 0) return Fail(EFAULT);
      Service which = w[0] == QVA_IOCTL_set_get_infoproc ? Service::kGetInfo
                      : w[0] == QVA_IOCTL_set_eventNotifier ? Service::kEvent
                      : w[0] == QVA_IOCTL_load_Internal     ? Service::kAdditional
                                                            : Service::kDirectPes;
      // Copies the pair into the record, replacing an earlier registration of the same service.
      s.fifo[static_cast<int>(which)] = *At<FifoPair>(w[at]);
      // The other services have no mask, and taking one from their words would overwrite the
      // notifier's.
      if (which == Service::kEvent) s.event_mask = static_cast<std::uint32_t>(w[kEventMaskWord]);
      return kNoError;
    }
    case QVA_IOCTL_close_tsd:
      // A demultiplexer of 0 takes the stream out of StreamingStreams even while it is playing;
      // the PID is kept.
      s.tsd = 0;
      return kNoError;
    case QVA_IOCTL_setup_ac3:
    case QVA_IOCTL_setup_mpeg:
    case QVA_IOCTL_setup_aac:
    case QVA_IOCTL_setup_prologic:
    case QVA_IOCTL_setup_vspeakers:
    case QVA_IOCTL_set_pts_delay:
    case QVA_IOCTL_set_speaker_delay:
    case QVA_IOCTL_set_capture_input:
    case QVA_IOCTL_generate_tone:
    case QVA_IOCTL_setup_bass_redir:
    case QVA_IOCTL_set_av_sync_drift_window:
    case QVA_IOCTL_setup_dts:
    case QVA_IOCTL_soft_mute:
    case QVA_IOCTL_output_clk_src_mode:
      return kNoError;  // kept in last_param; nothing to simulate
    default:
      return kIllegalOperation;
  }
}

int IoctlRq(Call& c, IoctlBlock* b) {
  auto* st = static_cast<AudioState*>(c.state);
  // Checked before Count, so a request without parameters is not counted.
  if (b->param == 0) return Fail(EFAULT);
  Count(st, c.request);
  const Addr* w = At<const IoctlParam>(b->param)->word;
  SharedLock lock(&st->lock);
  StreamRecord* s = FindStream(st, b->stream);
  if (s == nullptr) {
    b->result = kNotFound;
    return 0;
  }
  ++s->ioctls;
  s->last_code = static_cast<std::uint32_t>(w[0]);
  std::memcpy(s->last_param, w, sizeof s->last_param);
  // Comes before the refusal and before serving, so refused, unknown and failing sub-requests are
  // remembered as well.
  RememberSubRequest(*s, w);
  std::uint32_t refused;
  // A refused sub-request leaves the stream's settings as they were, and one count of the refusal
  // is gone.
  if (TakeRefusal(st, s->last_code, &refused)) {
    b->result = refused;
    return 0;
  }
  // Taken before SubRequest changes the record, since the comparisons below need the old values.
  const std::uint32_t state = s->play_state, tsd = s->tsd, pid = s->pid, input = s->input;
  int r = SubRequest(*s, w);
  if (r < 0) return -1;
  if (s->play_state != state || s->tsd != tsd || s->pid != pid || s->input != input) transport::RoutesChanged();
  // A start is a change to playing, also from pause, or a new PID or demultiplexer while playing.
  // Switching from PID 0x20 to 0x21 while playing counts; a second play with nothing else changed
  // does not, and neither does a new input alone.
  if (s->play_state == kPlaying && (state != kPlaying || s->pid != pid || s->tsd != tsd)) AudioStreamStarted(s->id);
  b->result = static_cast<std::uint32_t>(r);
  return 0;
}

void Status(const void* state, std::string& out) {
  auto* st = static_cast<const AudioState*>(state);
  int open = 0;
  std::map<Holder, int> by_holder;
  for (const StreamRecord& s : st->streams) {
    if (s.id == 0) continue;
    ++open;
    ++by_holder[s.holder];
  }
  out += "audio streams open: " + std::to_string(open) + "\n";
  for (const auto& [holder, count] : by_holder)
    out += "  audio streams of " + HolderLabel(holder) + ": " + std::to_string(count) + "\n";
}

// The streams of an ended process close; its services ended with it.
void Release(void* s, Holder holder) {
  auto* st = static_cast<AudioState*>(s);
  // Clearing the whole record also frees the slot, since its id becomes 0.
  SharedLock lock(&st->lock);
  for (StreamRecord& r : st->streams)
    if (r.id != 0 && r.holder == holder) r = StreamRecord{};
}

const RequestHandler kRequests[] = {
    {kSetup, WithBlock<SetupRq>},             {kShutDown, WithBlock<ShutDownRq>},
    {kOpenStreams, WithBlock<OpenStreamsRq>}, {kOpen, WithBlock<OpenRq>},
    {kClose, WithBlock<CloseRq>},             {kPlayState, WithBlock<PlayStateRq>},
    {kIoctl, WithBlock<IoctlRq>},
};

}  // namespace

bool ViewStream(std::uint32_t stream, StreamView* out) {
  auto* st = DriverStateAs<AudioState>(kDriverName);
  if (st == nullptr || out == nullptr) return false;
  SharedLock lock(&st->lock);
  const StreamRecord* s = FindStream(st, stream);
  if (s == nullptr) return false;
  *out = StreamView{};
  out->open = true;
  out->input = s->input;
  out->play_state = s->play_state;
  out->mute = s->mute;
  out->held = s->held != 0;
  out->ioctls = s->ioctls;
  out->last_code = s->last_code;
  // The arrays are copied under the lock, so the caller gets one consistent picture and no pointer
  // into shared memory.
  std::memcpy(out->last_param, s->last_param, sizeof out->last_param);
  std::memcpy(out->fifo, s->fifo, sizeof out->fifo);
  out->event_mask = s->event_mask;
  return true;
}

int OpenStreams(std::uint32_t* ids, int max) {
  auto* st = DriverStateAs<AudioState>(kDriverName);
  if (st == nullptr) return 0;
  SharedLock lock(&st->lock);
  int n = 0;
  for (const StreamRecord& s : st->streams)
    if (s.id != 0 && n < max) ids[n++] = s.id;
  // At most max, even if more streams are open.
  return n;
}

bool CurrentInfo(std::uint32_t stream, AUDIOInfoParam* out) {
  auto* st = DriverStateAs<AudioState>(kDriverName);
  if (st == nullptr || out == nullptr) return false;
  SharedLock lock(&st->lock);
  const StreamRecord* s = FindStream(st, stream);
  if (s == nullptr) return false;
  // Runs with the driver lock held, as FillInfo reads the record.
  FillInfo(*s, out);
  return true;
}

int StreamingStreams(EsSource* out, int max) {
  auto* st = DriverStateAs<AudioState>(kDriverName);
  if (st == nullptr) return 0;
  SharedLock lock(&st->lock);
  int n = 0;
  for (const StreamRecord& s : st->streams) {
    // Paused or stopped streams, other inputs and streams without a demultiplexer need no data
    // from the transport stream. Once max entries are written the remaining streams are left out.
    if (s.id == 0 || s.play_state != kPlaying || s.input != kTransportInput || s.tsd == 0 || n >= max) continue;
    // The narrowing loses nothing, because every PID stored by SubRequest was masked to 16 bits.
    out[n++] = EsSource{s.id, s.tsd, static_cast<std::uint16_t>(s.pid)};
  }
  return n;
}

std::uint32_t RequestCount(std::uint32_t request) {
  auto* st = DriverStateAs<AudioState>(kDriverName);
  // The counter array ends at index kIoctl, so larger numbers are answered with 0 instead of being
  // read.
  if (st == nullptr || request > kIoctl) return 0;
  SharedLock lock(&st->lock);
  return st->requests[request];
}

HALYARD_DRIVER(audio_streams, kRequests,
               .name = kDriverName, .node = kNode, .state_size = sizeof(AudioState), .load = LoadAudio,
               .status = Status, .release = Release)

}  // namespace halyard::board::audio
