// The audio decoder's view of each playing stream: the frame headers read
// from its elementary stream by the process that plays it (sample rate,
// channels, coding, bit rate), kept for every process and answered by
// AUDIO_getInfo; the stream information and events its callbacks are sent
// when they change; and what happened to its frames and buffer.
#include "halyard/board/audio_stream.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <deque>
#include <iterator>
#include <mutex>
#include <utility>

#include "halyard/board/driver.h"
#include "halyard/ts/audio_frames.h"

namespace halyard::board::audio {
namespace {

// Turns elementary stream units into a per-stream view in shared memory and into notices for
// callbacks. ParseAudio hands a unit to this process's Decoder for the stream, which copies the
// shared slot, parses without the shared lock, then writes the slot back and adds its counter
// increments. Tell queues what changed on the way, and DeliverAudioNotices later raises it with
// neither lock held. AudioStreamStarted bumps a start number in the slot, which tells a decoder to
// treat the next good frame as the first. Slots, notices and decoders are indexed by stream id
// modulo kSlots.
constexpr const char* kDriver = "audio.stream";
constexpr int kSlots = 16;
// Presentation times are 33-bit counts of a 90 kHz clock, so sums and differences are taken modulo
// this value.
constexpr std::uint64_t kWrap33 = std::uint64_t{1} << 33;
// AudioType of the information record.
enum : std::uint32_t { kAc3Type = 2, kAacType = 3, kDtsType = 4, kMpeg1Type = 5, kMpeg2Type = 6, kSmpte302Type = 14 };
// Event mask bits of a registered notifier: first frame, and sync.
constexpr std::uint32_t kMaskFirstFrame = 1, kMaskSync = 2;
constexpr int kNoticeTimeoutMs = 1000;

struct Slot {
  std::uint32_t id;  // 0: free
  std::uint32_t starts;
  AudioStreamView view;
};

struct State {
  pthread_mutex_t lock;
  Slot slot[kSlots];
};

int Load(void* s) {
  InitSharedMutex(&static_cast<State*>(s)->lock);
  return 0;
}

State* Shared() { return DriverStateAs<State>(kDriver); }

// Needs the lock held. An id that maps to a slot of another stream takes it over and clears it:
// streams 3 and 19 share slot 3, and the later caller wins.
Slot& SlotOf(State* st, std::uint32_t id) {
  Slot& s = st->slot[id % kSlots];
  if (s.id != id) {
    s = Slot{};
    s.id = id;
  }
  return s;
}

// Signed distance from b to a across the wrap. For a = 5 and b = 2^33 - 5 the remainder is 10, so
// a is 10 ticks later; swapped, the remainder 2^33 - 10 lies in the upper half and becomes -10.
std::int64_t ClockDiff(std::uint64_t a, std::uint64_t b) {
  std::int64_t d = static_cast<std::int64_t>((a - b) % kWrap33);
  return d >= static_cast<std::int64_t>(kWrap33 / 2) ? d - static_cast<std::int64_t>(kWrap33) : d;
}

std::uint32_t TypeOf(const ts::AudioFrameInfo& f) {
  switch (f.coding) {
    case ts::AudioCoding::kMpeg: return f.version == 1 ? kMpeg1Type : kMpeg2Type;
    case ts::AudioCoding::kAc3:
    case ts::AudioCoding::kEac3: return kAc3Type;
    case ts::AudioCoding::kAac: return kAacType;
    case ts::AudioCoding::kDts: return kDtsType;
    case ts::AudioCoding::kSmpte302: return kSmpte302Type;
    default: return 0;
  }
}

// What this process has to tell the streams' callbacks, by slot.
struct Notice {
  std::uint32_t stream;
  bool info;             // the information changed
  std::uint32_t events;  // bit n: AUDIO_Event n
};
// Local to the process, unlike the slot lock: notices are raised by the process that parsed the
// stream.
std::mutex noticeLock;
Notice notices[kSlots];
std::atomic<bool> noticesPending{false};

// Merges into what is already waiting, so several changes before a delivery become one notice. A
// different stream on the same index replaces the waiting notice.
void Tell(std::uint32_t stream, bool info, std::uint32_t event) {
  std::lock_guard<std::mutex> lock(noticeLock);
  Notice& n = notices[stream % kSlots];
  if (n.stream != stream) n = Notice{stream, false, 0};
  n.info |= info;
  if (event != 0) n.events |= 1u << event;
  noticesPending.store(true, std::memory_order_release);
}

class Decoder final : public ts::AudioFrameSink {
 public:
  // The board's state and the stream's input are looked up once: a decoder
  // lives for one route of one stream.
  explicit Decoder(std::uint32_t stream) : stream_(stream), parser_(this), st_(Shared()) {
    StreamView record{};
    // Runs outside the slot lock on purpose. The request side takes its own lock first and then
    // the slot lock, so calling ViewStream while holding the slot lock would reverse that order.
    // The input stays 0 if the stream is not open.
    if (ViewStream(stream_, &record)) input_ = record.input;
  }
  std::uint32_t stream() const { return stream_; }

  void Feed(const ElementaryUnit& unit) {
    State* st = st_;
    if (st == nullptr) return;
    {
      SharedLock lock(&st->lock);
      Slot& s = SlotOf(st, stream_);
      view_ = s.view;
      // A new decoder begins with starts_ at 0, so it also takes this path once the stream has
      // been started. Clearing haveFrame in the copy makes Frame announce the first frame again.
      if (s.starts != starts_) {  // played again: the first frame is news
        starts_ = s.starts;
        view_.haveFrame = false;
        haveNextPts_ = false;
        buffer_.clear();
        fullness_ = 0;
        lost_ = false;
      }
    }
    delta_ = AudioCounters{};
    unitFrames_ = 0;
    view_.info.audioInput = input_;
    if (unit.discontinuity) parser_.Resync();
    if (unit.damaged) {
      ++delta_.errors;
      parser_.Resync();
    }
    // Must come before parsing and Time: data whose time has passed leaves the modelled buffer
    // before this unit is added, or fullness would read too high.
    Drain(unit);
    before_ = parser_.counters();
    ts::AudioFrameInfo pcm;
    // Stream id 0xBD is private stream 1, which carries other codings besides this PCM, so a unit
    // that ReadSmpte302 rejects goes to the parser.
    if (unit.streamId == 0xBD && ts::ReadSmpte302(unit.data, unit.size, &pcm)) {
      Frame(pcm);  // one PES packet of PCM is one frame
    } else {
      parser_.Feed(unit.data, unit.size);
    }
    const ts::AudioFrameCounters& c = parser_.counters();
    std::uint32_t crc = static_cast<std::uint32_t>(c.crcErrors - before_.crcErrors);
    std::uint32_t losses = static_cast<std::uint32_t>(c.syncLosses - before_.syncLosses);
    delta_.crcErrors += crc;
    delta_.syncLosses += losses;
    delta_.errors += crc + losses;
    // Checked after parsing, so a unit that loses sync and finds it again reports the loss here
    // and the gain with the next good frame. Until then lost_ suppresses further loss events.
    if ((losses != 0 || unit.damaged) && !lost_) {
      lost_ = true;
      Tell(stream_, false, AUDIO_EventSyncLost);
    }
    Time(unit);
    view_.info.streamID = unit.streamId;
    if (unit.hasPts) {
      view_.hasPts = true;
      view_.pts = unit.pts;
    }
    {
      SharedLock lock(&st->lock);
      Slot& s = SlotOf(st, stream_);
      // Only the increments of this unit are added to the counts now in the slot; writing back the
      // counts copied at the start would undo a reset made during parsing.
      AudioCounters counts = s.view.counts;  // a reset may have come meanwhile
      s.view = view_;
      s.view.counts = counts;
      // Adds the counters as an array of 32-bit words, so AudioCounters must hold nothing but
      // 32-bit unsigned fields.
      auto* to = reinterpret_cast<std::uint32_t*>(&s.view.counts);
      const auto* by = reinterpret_cast<const std::uint32_t*>(&delta_);
      for (std::size_t i = 0; i < sizeof(AudioCounters) / 4; ++i) to[i] += by[i];
    }
  }

  void Frame(const ts::AudioFrameInfo& f) override {
    ++delta_.frames;
    ++unitFrames_;
    // The frame still counts, but it neither ends a sync loss nor changes the information or the
    // frame length.
    if (f.crcChecked && !f.crcOk) return;  // its header is not to be trusted
    // Frame length in 90 kHz ticks: 1152 samples at 48000 Hz give 2160.
    frameTicks_ = f.sampleRate > 0 ? 90000.0 * f.samples / f.sampleRate : 0;
    // Starts from the previous record so that fields not set here compare equal below and do not
    // cause a false change notice.
    AUDIOInfoParam i = view_.info;
    i.Size = sizeof(AUDIOInfoParam);
    i.audioType = TypeOf(f);
    i.samplingRate = f.sampleRate;
    // Compressed audio decodes to 16-bit samples; PCM keeps its own width.
    i.sampleWidth = f.sampleWidth != 0 ? f.sampleWidth : 16;
    i.frontChannels = f.front;
    i.backChannels = f.back;
    i.subChannel = f.lfe;
    i.totalChannels = f.front + f.back + f.lfe;
    i.dualMono = f.dualMono;
    i.is_data = 0;
    bool first = !view_.haveFrame;
    bool changed = first || std::memcmp(&i, &view_.info, sizeof i) != 0;
    view_.info = i;
    view_.bitRate = static_cast<std::uint32_t>(f.bitRate);
    view_.haveFrame = true;
    if (first) Tell(stream_, false, AUDIO_EventFirstFrameAcquired);
    if (lost_) {
      lost_ = false;
      Tell(stream_, false, AUDIO_EventSyncGain);
    }
    if (changed) Tell(stream_, true, 0);
  }

 private:
  // Presentation times: a packet after its time is skipped; a gap before it
  // is filled by repeating frames.
  void Time(const ElementaryUnit& unit) {
    // Before the first good frame no length is known, so neither gaps nor buffer contents are
    // tracked.
    if (frameTicks_ <= 0) return;
    if (unit.hasPts) {
      // One frame of lateness is tolerated: with 2160 ticks a frame, a unit 2160 late passes and
      // one 2161 late counts all its frames as skipped.
      if (unit.clockLocked && ClockDiff(unit.pts, unit.stc) < -static_cast<std::int64_t>(frameTicks_)) {
        delta_.skipped += unitFrames_;
        if (buffer_.empty()) ++delta_.underflows;
      }
      if (haveNextPts_) {
        // With 2160 ticks a frame, a PTS 4320 beyond the expected one counts as 2 repeated frames.
        double gap = static_cast<double>(ClockDiff(unit.pts, nextPts_));
        // A frame that ran over the packet's end is no gap; a second is a new time base.
        if (gap > frameTicks_ && gap < 90000) delta_.repeated += static_cast<std::uint32_t>(std::lround(gap / frameTicks_));
      }
      nextPts_ = unit.pts;
      haveNextPts_ = true;
      if (unit.clockLocked) {
        buffer_.emplace_back(unit.pts, static_cast<std::uint32_t>(unit.size));
        fullness_ += static_cast<std::uint32_t>(unit.size);
        // Bounds the queue when the clock does not drain it; the dropped size is subtracted so
        // that fullness_ stays the sum of the queued sizes.
        if (buffer_.size() > 4096) {
          fullness_ -= buffer_.front().second;
          buffer_.pop_front();
        }
      }
    }
    // Also runs for units without a PTS, so the expected time keeps up: 3 frames of 2160 ticks
    // move it on by 6480.
    if (haveNextPts_) nextPts_ = (nextPts_ + static_cast<std::uint64_t>(std::lround(unitFrames_ * frameTicks_))) % kWrap33;
    bool over = fullness_ > kAudioBufferSize;
    // Counts the crossing, not each unit that arrives while the buffer stays over its size.
    if (over && !wasOver_) ++delta_.overflows;
    wasOver_ = over;
    view_.fullness = fullness_;
  }

  void Drain(const ElementaryUnit& unit) {
    // Without a locked clock the unit's stc cannot be compared with the queued times, so nothing
    // leaves the buffer.
    if (!unit.clockLocked) return;
    while (!buffer_.empty() && ClockDiff(buffer_.front().first, unit.stc) <= 0) {
      fullness_ -= buffer_.front().second;
      buffer_.pop_front();
    }
  }

  std::uint32_t stream_;
  ts::AudioFrameParser parser_;
  State* st_;
  std::uint32_t input_ = 0;
  ts::AudioFrameCounters before_;
  AudioStreamView view_{};
  AudioCounters delta_{};
  std::uint32_t starts_ = 0;
  std::uint32_t unitFrames_ = 0;
  double frameTicks_ = 0;
  bool haveNextPts_ = false;
  std::uint64_t nextPts_ = 0;
  bool lost_ = false, wasOver_ = false;
  std::deque<std::pair<std::uint64_t, std::uint32_t>> buffer_;
  std::uint32_t fullness_ = 0;
};

Decoder* decoders[kSlots];

void Status(const void* state, std::string& out) {
  const auto* st = static_cast<const State*>(state);
  for (const Slot& s : st->slot) {
    if (s.id == 0 || !s.view.haveFrame) continue;
    const AUDIOInfoParam& i = s.view.info;
    char line[200];
    std::snprintf(line, sizeof line,
                  "audio stream %u: PID 0x%04X, type %u, %d Hz, %d/%d.%d channels%s, %u bit/s; %u frames, %u errors\n",
                  s.id, i.programID, i.audioType, i.samplingRate, i.frontChannels, i.backChannels, i.subChannel,
                  i.dualMono ? " (dual mono)" : "", s.view.bitRate, s.view.counts.frames, s.view.counts.errors);
    out += line;
  }
}

}  // namespace

void ParseAudio(std::uint32_t stream, const ElementaryUnit& unit) {
  Decoder*& d = decoders[stream % kSlots];
  // A new route starts with a fresh parser and an empty buffer model; the view survives because
  // Feed reads it from the slot.
  if (d == nullptr || d->stream() != stream || unit.routeStart) {
    delete d;
    d = new Decoder(stream);
  }
  d->Feed(unit);
}

bool ReadAudioStream(std::uint32_t stream, AudioStreamView* out) {
  State* st = Shared();
  if (st == nullptr || stream == 0) return false;
  SharedLock lock(&st->lock);
  // Indexes directly instead of calling SlotOf, so that a mere query cannot evict another stream's
  // slot.
  const Slot& s = st->slot[stream % kSlots];
  if (s.id != stream) return false;
  *out = s.view;
  return true;
}

void AudioStreamStarted(std::uint32_t stream) {
  State* st = Shared();
  if (st == nullptr || stream == 0) return;
  SharedLock lock(&st->lock);
  Slot& s = SlotOf(st, stream);
  ++s.starts;
  s.view.haveFrame = false;
}

void ResetAudioStreamCounters() {
  State* st = Shared();
  if (st == nullptr) return;
  SharedLock lock(&st->lock);
  for (Slot& s : st->slot) s.view.counts = AudioCounters{};
}

void DeliverAudioNotices() {
  // The flag is cleared before the notices are copied. A Tell that comes in between sets it again,
  // which costs at most one empty pass and loses nothing.
  if (!noticesPending.exchange(false, std::memory_order_acquire)) return;
  Notice pending[kSlots];
  {
    std::lock_guard<std::mutex> lock(noticeLock);
    std::memcpy(pending, notices, sizeof pending);
    for (Notice& n : notices) {
      n.info = false;
      n.events = 0;
    }
  }
  for (const Notice& n : pending) {
    if (n.stream == 0 || (!n.info && n.events == 0)) continue;
    StreamView v{};
    if (!ViewStream(n.stream, &v)) continue;
    // Events go out in this fixed order, not in the order they happened: first frame, then loss,
    // then gain.
    if (n.events & (1u << AUDIO_EventFirstFrameAcquired) && v.event_mask & kMaskFirstFrame)
      RaiseEvent(n.stream, AUDIO_EventFirstFrameAcquired, 0, kNoticeTimeoutMs);
    for (std::uint32_t e : {AUDIO_EventSyncLost, AUDIO_EventSyncGain})
      if (n.events & (1u << e) && v.event_mask & kMaskSync) RaiseEvent(n.stream, e, 0, kNoticeTimeoutMs);
    AUDIOInfoParam info{};
    if (n.info && v.fifo[static_cast<int>(Service::kGetInfo)].read > 0 && CurrentInfo(n.stream, &info))
      RaiseInfo(n.stream, info, 0, kNoticeTimeoutMs);
  }
}

HALYARD_DRIVER(audio_stream, nullptr,
               .name = "audio.stream", .node = kNode, .state_size = sizeof(State), .load = Load,
               .status = Status)

}  // namespace halyard::board::audio
