// The video decoders' view of each digital context's elementary stream:
// the headers of group 2 ("/dev/QVVideo" 0x20000 to 0x20006), read from the
// stream by the process that plays it and kept here for every process, the
// events a change of them sends the context's user task, and what happened
// to the pictures (decoded, shown, repeated, dropped, late, damaged) and to
// the channel buffer they wait in.
#include "halyard/board/video_stream.h"

#include <cmath>
#include <cstring>
#include <deque>
#include <iterator>
#include <utility>
#include <vector>

#include "halyard/board/driver.h"
#include "halyard/board/video.h"
#include "halyard/board/video_ops.h"
#include "halyard/ts/mpeg_video.h"

namespace halyard::board::video {
// This part's own names, apart from the other video parts' in the same
// namespace (each has its State, Load and Status).
namespace streams {
namespace {

// Turns elementary-stream units into a shared view per context that other processes can query.
// ParseStream keeps one Decoder per slot in the playing process; its Feed copies the slot's view,
// lets the parser call back into Picture and SequenceEnd on that private copy, writes the result
// back and only then sends the events. The lock is held for the two copies but not during parsing,
// so a restart or counter reset may come in between: restarts are noticed by the slot's starts
// number, and counters are merged as differences. Request handlers and the exported readers work
// only from the slots.
constexpr const char* kDriver = "video.stream";
constexpr std::uint32_t kNotFound = 3711;
// Events of a context's user procedure (VideoUserProcEvent).
enum : std::uint32_t {
  kFirstSlice = 4,
  kGopReceived = 5,
  kSequenceEnd = 6,
  kImportantChange = 7,
  kPictureDecoded = 22,
};
// MPEG time stamps have 33 bits; at 90 kHz they wrap after about 26.5 hours.
constexpr std::uint64_t kWrap33 = std::uint64_t{1} << 33;

// The view outlives any one Decoder, so generation numbers and counters carry on when a new route
// of the same context starts.
struct Slot {
  std::uint32_t handle;  // 0: free
  std::uint8_t acquired;    // a sequence came since the decoder started
  std::uint8_t firstSlice;  // a picture came since it started
  std::uint32_t starts;     // times the decoder started
  StreamView view;
};

struct State {
  pthread_mutex_t lock;
  Slot slot[kMaxContexts];
};

int Load(void* s) {
  InitSharedMutex(&static_cast<State*>(s)->lock);
  return 0;
}

// May return null when the driver has no state; callers outside the request handlers test for
// that.
State* Shared() { return DriverStateAs<State>(kDriver); }

// The slot of `handle`, fresh when the slot held another context (lock held).
Slot& SlotOf(State* st, std::uint32_t handle) {
  // The low bits of the handle choose the slot, which needs kMaxContexts to be a power of two.
  // Handles with equal low bits share a slot, so readers have to compare the whole handle.
  Slot& s = st->slot[handle & (kMaxContexts - 1)];
  if (s.handle != handle) {
    // Clears the headers, counters and starts number too, so nothing of the earlier context shows
    // under the new handle.
    s = Slot{};
    s.handle = handle;
  }
  return s;
}

// a - b in the 33-bit clock, as a signed distance.
std::int64_t ClockDiff(std::uint64_t a, std::uint64_t b) {
  // The unsigned subtraction may wrap, but the remainder stays right because 2^33 divides 2^64.
  // For a = 5 and b = 2^33 - 5 the result is 10; for a = 0 and b = 10 the remainder 2^33 - 10 lies
  // in the upper half and becomes -10.
  std::int64_t d = static_cast<std::int64_t>((a - b) % kWrap33);
  return d >= static_cast<std::int64_t>(kWrap33 / 2) ? d - static_cast<std::int64_t>(kWrap33) : d;
}

SequenceHeader ToRecord(const ts::MpegSequence& m) {
  SequenceHeader s{};
  std::memset(&s, 0, sizeof s);  // compared whole, padding included
  s.horizontal_size = m.width;
  s.vertical_size = m.height;
  s.aspect_ratio_information = m.aspect;
  s.frame_rate_code = m.frameRateCode;
  s.frame_rate = static_cast<float>(m.FrameRate());
  s.bit_rate = m.bitRate;
  s.vbv_buffer_size = m.vbvSize;
  s.constrained_parameter_flag = m.constrained;
  s.MPEG2 = m.mpeg2;
  s.profile_and_level_indication = m.profileLevel;
  s.progressive_sequence = m.mpeg2 ? m.progressive : true;  // MPEG-1 is progressive
  s.chroma_format = m.chroma;
  s.low_delay = m.lowDelay;
  return s;
}

SequenceDisplayExtension ToRecord(const ts::MpegSequenceDisplay& m) {
  SequenceDisplayExtension d{};
  std::memset(&d, 0, sizeof d);  // compared whole, padding included
  d.valid = m.valid;
  d.video_format = m.videoFormat;
  d.color_description = m.colourDescription;
  d.color_primaries = m.primaries;
  d.transfer_characteristics = m.transfer;
  d.matrix_coefficients = m.matrix;
  d.display_horizontal_size = m.displayWidth;
  d.display_vertical_size = m.displayHeight;
  return d;
}

PictureHeader ToRecord(const ts::MpegPicture& m) {
  PictureHeader p{};
  std::memset(&p, 0, sizeof p);  // compared whole, padding included
  p.temporal_reference = m.temporalReference;
  p.picture_coding_type = m.codingType;
  p.vbv_delay = m.vbvDelay;
  p.full_pel_forward_vector = m.fullPelForward;
  p.full_pel_backward_vector = m.fullPelBackward;
  p.extra_bit_picture = m.extraBit;
  p.extra_information_picture = m.extraInformation;
  if (m.codingExtension) {
    std::memcpy(p.f_code, m.fCode, sizeof p.f_code);
  } else {  // MPEG-1 keeps its codes in the picture header
    // MPEG-1 has one code per direction, so it is given for both the horizontal and the vertical
    // component.
    p.f_code[0][0] = p.f_code[0][1] = m.forwardCode;
    p.f_code[1][0] = p.f_code[1][1] = m.backwardCode;
  }
  p.intra_dc_precision = m.intraDcPrecision;
  p.picture_structure = m.structure;
  p.top_field_first = m.topFieldFirst;
  p.frame_pred_frame_dct = m.framePredFrameDct;
  p.concealment_motion_vectors = m.concealmentVectors;
  p.q_scale_type = m.qScaleType;
  p.intra_vlc_format = m.intraVlcFormat;
  p.alternate_scan = m.alternateScan;
  p.repeat_first_field = m.repeatFirstField;
  p.chroma_420_type = m.chroma420Type;
  // MPEG-1 has no interlaced frames, so a picture without the coding extension counts as
  // progressive.
  p.progressive_frame = m.codingExtension ? m.progressiveFrame : true;
  p.composite_display_flag = m.compositeDisplay;
  p.v_axis = m.vAxis;
  p.field_sequence = m.fieldSequence;
  p.sub_carrier = m.subCarrier;
  p.burst_amplitude = m.burstAmplitude;
  p.sub_carrier_phase = m.subCarrierPhase;
  return p;
}

// The record without its generation number, for "did it change".
template <typename Record>
bool SameContent(const Record& a, const Record& b) {
  // Relies on each record starting with its four-byte generation number, and on ToRecord zeroing
  // the padding; otherwise equal records could compare as different.
  return std::memcmp(reinterpret_cast<const char*>(&a) + 4, reinterpret_cast<const char*>(&b) + 4,
                     sizeof(Record) - 4) == 0;
}

// What changes the picture the display shows.
struct Shape {
  // Bit rate, buffer size and profile are left out on purpose of comparison: a change in those
  // raises the sequence header's generation number but sends no kImportantChange.
  std::uint16_t width, height, displayWidth, displayHeight;
  std::uint32_t aspect, rateCode;
  float rate;
  bool progressive, displayValid;
  std::uint32_t chroma;
  bool operator==(const Shape&) const = default;
};
// Without a valid display extension its sizes count as 0, so leftover values can't make two equal
// shapes differ.
Shape ShapeOf(const SequenceHeader& s, const SequenceDisplayExtension& d) {
  return Shape{s.horizontal_size, s.vertical_size, d.valid ? d.display_horizontal_size : std::uint16_t{0},
               d.valid ? d.display_vertical_size : std::uint16_t{0}, s.aspect_ratio_information,
               s.frame_rate_code, s.frame_rate, s.progressive_sequence, d.valid, s.chroma_format};
}

// The parser and the decoder model of one context, in the process that plays.
class Decoder final : public ts::MpegVideoSink {
 public:
  // The board's state and the context's mask are looked up once: a
  // decoder lives for one route of one context.
  explicit Decoder(std::uint32_t handle)
      : handle_(handle), parser_(this), st_(Shared()), mask_(ContextMask(handle)) {}
  std::uint32_t handle() const { return handle_; }

  // Handles one unit from start to end. The parser calls Picture and SequenceEnd from within this
  // call, and they use view_, delta_, events_ and unit_ as prepared here.
  void Feed(const ElementaryUnit& unit) {
    State* st = st_;
    if (st == nullptr) return;
    {
      SharedLock lock(&st->lock);
      Slot& s = SlotOf(st, handle_);
      // The shared slot is the authority, so a newly made Decoder carries on its generation
      // numbers instead of starting them again.
      view_ = s.view;
      acquired_ = s.acquired;
      firstSlice_ = s.firstSlice;
      if (s.starts != starts_) {  // started again: the decoder begins afresh
        starts_ = s.starts;
        // The expected time belongs to the earlier run; kept, it could make the first new stamp
        // look like a gap filled with repeated frames.
        haveNextDts_ = false;
        channel_.clear();
      }
    }
    delta_ = StreamCounters{};
    events_.clear();
    if (unit.discontinuity) {
      parser_.Resync();
      haveNextDts_ = false;
    }
    // Borrowed for this call only; the callbacks read the time stamps and the damage flag through
    // it.
    unit_ = &unit;
    unitStamped_ = false;
    // The parser's counters are running totals, so Account needs their values from before this
    // unit.
    before_ = parser_.counters();
    // Units whose decoding time has come leave the buffer before parsing, and this unit joins it
    // afterwards in Account. Time's test for an empty buffer therefore sees only what was waiting
    // before this unit.
    Decode(unit);
    parser_.Feed(unit.data, unit.size);
    Account(unit);
    {
      SharedLock lock(&st->lock);
      Slot& s = SlotOf(st, handle_);
      StreamCounters counts = s.view.counts;  // a reset may have come meanwhile
      s.view = view_;
      s.view.counts = counts;
      // Adds the counters as a plain array of words, so StreamCounters may hold nothing but 32-bit
      // fields.
      auto* to = reinterpret_cast<std::uint32_t*>(&s.view.counts);
      const auto* by = reinterpret_cast<const std::uint32_t*>(&delta_);
      for (std::size_t i = 0; i < sizeof(StreamCounters) / 4; ++i) to[i] += by[i];
      // Derived here, so the callbacks don't count delta_.shown themselves. With 3 pictures
      // decoded, 1 dropped and 2 repeated, shown grows by 4.
      s.view.counts.shown += delta_.decoded - delta_.dropped + delta_.repeated;
      // If StreamStarted ran during parsing, its cleared flags must stay, or the new run would not
      // report its first picture and sequence.
      if (starts_ == s.starts) {
        s.acquired = acquired_;
        s.firstSlice = firstSlice_;
      }
    }
    // Sent after the view is written and the lock released, so a user task that reads the headers
    // on an event finds the new ones. Codes whose bit is clear in the context's mask are skipped.
    for (std::uint32_t code : events_)
      if (mask_ >> code & 1u) NotifyContext(handle_, code);
  }

  void Picture(const ts::MpegPictureEvent& e) override {
    if (e.sequence != nullptr) TakeSequence(*e.sequence, *e.sequenceDisplay);
    if (e.gop != nullptr) {
      GopHeader g;
      std::memset(&g, 0, sizeof g);
      // Rises with every GOP header, even one equal to the last, unlike the sequence header's
      // number, which moves only on a change.
      g.generationNumber = view_.gop.generationNumber + 1;
      g.time_code = e.gop->timeCode;
      g.closed_gop = e.gop->closed;
      g.broken_link = e.gop->broken;
      g.valid = true;
      g.decodeCount = view_.gop.decodeCount + 1;
      view_.gop = g;
      view_.haveGop = true;
      events_.push_back(kGopReceived);
    }
    PictureHeader p = ToRecord(*e.picture);
    p.generationNumber = view_.picture.generationNumber + 1;
    view_.picture = p;
    view_.havePicture = true;
    PictureDisplayExtension pd;
    std::memset(&pd, 0, sizeof pd);
    // The number moves only when the picture brings the extension; a picture without one still
    // replaces the record, with valid false.
    pd.generationNumber = view_.pictureDisplay.generationNumber + (e.pictureDisplay->valid ? 1 : 0);
    pd.valid = e.pictureDisplay->valid;
    pd.number_of_frame_centre_offsets = e.pictureDisplay->offsets;
    std::memcpy(pd.frame_centre_horizontal_offset, e.pictureDisplay->horizontal, sizeof pd.frame_centre_horizontal_offset);
    std::memcpy(pd.frame_centre_vertical_offset, e.pictureDisplay->vertical, sizeof pd.frame_centre_vertical_offset);
    view_.pictureDisplay = pd;
    CopyrightExtension c;
    std::memset(&c, 0, sizeof c);
    c.generationNumber = view_.copyright.generationNumber + (e.copyright->valid ? 1 : 0);
    c.valid = e.copyright->valid;
    c.copyright_flag = e.copyright->flag;
    c.copyright_identifier = e.copyright->identifier;
    c.original_or_copy = e.copyright->original;
    c.copyright_number1 = e.copyright->number1;
    c.copyright_number2 = e.copyright->number2;
    c.copyright_number3 = e.copyright->number3;
    view_.copyright = c;

    ++delta_.decoded;
    // The unit's time stamps belong to its first picture.
    bool stamped = !unitStamped_ && unit_->hasPts;
    // Set even when the unit has no stamp, so later pictures in the same unit count as unstamped.
    unitStamped_ = true;
    if (stamped) {
      view_.hasPts = true;
      view_.pts = unit_->pts;
      view_.hasDts = unit_->hasDts;
      view_.dts = unit_->dts;
    }
    // Has to run before the damage test, because it sets droppedThis_ for a late picture; one that
    // is both late and damaged is then dropped only once.
    Time(e, stamped);
    if (unit_->damaged) {
      ++delta_.frameErrors;
      if (!droppedThis_) ++delta_.dropped;
    }
    droppedThis_ = false;
    // The first picture since a start sends kFirstSlice ahead of its kPictureDecoded.
    if (!firstSlice_) {
      firstSlice_ = true;
      events_.push_back(kFirstSlice);
    }
    events_.push_back(kPictureDecoded);
  }

  void SequenceEnd() override {
    ++delta_.sequenceEnds;
    events_.push_back(kSequenceEnd);
  }

 private:
  // The comparisons need the old records, so both generation numbers and the shape are settled
  // before view_ is overwritten.
  void TakeSequence(const ts::MpegSequence& m, const ts::MpegSequenceDisplay& md) {
    SequenceHeader s = ToRecord(m);
    SequenceDisplayExtension d = ToRecord(md);
    s.generationNumber = view_.sequence.generationNumber;
    if (!view_.haveSequence || !SameContent(s, view_.sequence)) ++s.generationNumber;
    d.generationNumber = view_.display.generationNumber;
    if (!view_.haveSequence || !SameContent(d, view_.display)) ++d.generationNumber;
    bool newShape = !view_.haveSequence || !(ShapeOf(s, d) == ShapeOf(view_.sequence, view_.display));
    view_.sequence = s;
    view_.display = d;
    view_.haveSequence = true;
    // The frame period in 90 kHz ticks: 25 Hz gives 3600. A rate of 1 Hz or less gives 0, which
    // turns off the timing in Time.
    period_ = s.frame_rate > 1.0f ? 90000.0 / s.frame_rate : 0;
    // Streams repeat their sequence header often, so the event goes out only for the first one
    // since a start or for a new shape.
    if (!acquired_ || newShape) {
      acquired_ = true;
      ++delta_.importantChanges;
      events_.push_back(kImportantChange);
    }
  }

  // How long a picture is shown, in 90 kHz ticks.
  double Duration(const ts::MpegPictureEvent& e) const {
    const ts::MpegPicture& p = *e.picture;
    if (!view_.sequence.MPEG2) return period_;
    // In a progressive sequence the repeat flag repeats whole frames: at 25 Hz a picture lasts
    // 3600 ticks, or 7200 with the flag, or 10800 when topFieldFirst is set as well.
    if (view_.sequence.progressive_sequence) return period_ * (p.repeatFirstField ? (p.topFieldFirst ? 3 : 2) : 1);
    // Structure 3 is a whole frame; any other value is a single field, which lasts half a period.
    if (p.structure != 3) return period_ / 2;
    // A repeated field makes three fields instead of two, so 3600 ticks become 5400.
    return period_ * (p.repeatFirstField ? 1.5 : 1);
  }

  // Decoding times: a picture after its time is late and dropped; a gap
  // before it is filled by repeating the frame shown.
  void Time(const ts::MpegPictureEvent& e, bool stamped) {
    // Without a usable frame rate neither lateness nor gaps can be measured.
    if (period_ <= 0) return;
    if (stamped) {
      std::uint64_t dts = unit_->dts;
      // Half a frame of lag is tolerated: at 25 Hz a picture is late once its stamp is more than
      // 1800 ticks, or 20 ms, behind the clock.
      if (unit_->clockLocked && ClockDiff(dts, unit_->stc) < -static_cast<std::int64_t>(period_ / 2)) {
        ++delta_.late;
        ++delta_.dropped;
        droppedThis_ = true;
        // A late picture with nothing else waiting means that the buffer ran dry.
        if (channel_.empty()) ++delta_.underflows;
      }
      if (haveNextDts_) {
        double gap = static_cast<double>(ClockDiff(dts, nextDts_));
        // Further than a second is a new time base, not missing pictures.
        if (gap > period_ / 2 && gap < 90000) delta_.repeated += static_cast<std::uint32_t>(std::lround(gap / period_));
      }
      nextDts_ = dts;
      haveNextDts_ = true;
    }
    // Moves on by the length of this picture whether it was stamped or not, so the expectation
    // still holds after several pictures in one unit or units without stamps.
    if (haveNextDts_) nextDts_ = (nextDts_ + static_cast<std::uint64_t>(std::lround(Duration(e)))) % kWrap33;
  }

  // The channel buffer: units wait from their arrival to their decoding time.
  void Decode(const ElementaryUnit& unit) {
    // Without a locked clock there is no telling which units are due, so all of them stay.
    if (!unit.clockLocked) return;
    // Only the front is examined, so units leave in the order they came, and one that is not due
    // holds back those behind it.
    while (!channel_.empty() && ClockDiff(channel_.front().first, unit.stc) <= 0) {
      fullness_ -= channel_.front().second;
      channel_.pop_front();
    }
  }

  void Account(const ElementaryUnit& unit) {
    const ts::MpegVideoCounters& c = parser_.counters();
    delta_.pictureTypeErrors += static_cast<std::uint32_t>(c.pictureTypeErrors - before_.pictureTypeErrors);
    delta_.pictureStructureErrors +=
        static_cast<std::uint32_t>(c.pictureStructureErrors - before_.pictureStructureErrors);
    delta_.headerErrors += static_cast<std::uint32_t>(c.badHeaders - before_.badHeaders);
    delta_.skippedPictureHeaders += static_cast<std::uint32_t>(c.slicesWithoutPicture - before_.slicesWithoutPicture);
    // Only units with a stamp and a locked clock are entered, since a unit leaves the buffer by
    // its decoding time.
    if (unit.clockLocked && unit.hasPts) {
      channel_.emplace_back(unit.dts, static_cast<std::uint32_t>(unit.size));
      fullness_ += static_cast<std::uint32_t>(unit.size);
      if (channel_.size() > 4096) {  // a clock that never reaches the stamps
        fullness_ -= channel_.front().second;
        channel_.pop_front();
      }
    }
    bool over = fullness_ > kChannelSize, red = fullness_ > kChannelSize - kChannelRedZone;
    // Counts the moment the level goes over, not each unit spent there: ten units in a row above
    // the limit make one overflow. The red zone is counted the same way.
    if (over && !wasOver_) ++delta_.overflows;
    if (red && !wasRed_) ++delta_.redZone;
    wasOver_ = over;
    wasRed_ = red;
    view_.fullness = fullness_;
  }

  std::uint32_t handle_;
  ts::MpegVideoParser parser_;
  State* st_;
  // Read once in the constructor, so a mask changed later takes effect only with the next Decoder.
  std::uint32_t mask_;
  ts::MpegVideoCounters before_;
  StreamView view_{};
  StreamCounters delta_{};
  std::vector<std::uint32_t> events_;
  bool acquired_ = false, firstSlice_ = false;
  std::uint32_t starts_ = 0;
  const ElementaryUnit* unit_ = nullptr;
  // droppedThis_ passes Time's verdict to Picture and is cleared again for each picture.
  bool unitStamped_ = false, droppedThis_ = false;
  double period_ = 0;
  bool haveNextDts_ = false;
  std::uint64_t nextDts_ = 0;
  // Decoding time and size in bytes of each waiting unit, oldest first.
  std::deque<std::pair<std::uint64_t, std::uint32_t>> channel_;
  std::uint32_t fullness_ = 0;
  bool wasOver_ = false, wasRed_ = false;
};

// The decoders of this process, by slot.
Decoder* decoders[kMaxContexts];

// --- group 2 ------------------------------------------------------------------

int Header(Call& c, HeaderBlock* b) {
  if (b->record == 0) return Fail(EFAULT);
  if (!ContextKnown(b->context)) return Fail(EINVAL);
  auto* st = static_cast<State*>(c.state);
  SharedLock lock(&st->lock);
  const Slot& s = st->slot[b->context & (kMaxContexts - 1)];
  // The slot may hold another context with the same low bits; its headers must not be given out
  // under this handle.
  bool mine = s.handle == b->context;
  const StreamView& v = s.view;
  void* r = reinterpret_cast<void*>(b->record);
  b->result = 0;
  // Copies the whole record while the lock is held, so the caller does not get half of an update.
  // When the header has not come, the caller's record is left alone and the call still returns 0.
  auto give = [&](bool have, const auto& record) {
    if (!mine || !have) {
      b->result = kNotFound;  // the stream has not brought it yet
      return;
    }
    std::memcpy(r, &record, sizeof record);
  };
  switch (c.request) {
    case kGetMPEGSequenceHeader: give(v.haveSequence, v.sequence); break;
    // Available as soon as a sequence header came; whether the stream carried the extension is
    // told by the record's valid field.
    case kGetMPEGSequenceDisplayExtension: give(v.haveSequence, v.display); break;
    case kGetMPEGGopHeader: give(v.haveGop, v.gop); break;
    case kGetMPEGPictureHeader: give(v.havePicture, v.picture); break;
    case kGetMPEGPictureDisplayExtension: give(v.havePicture, v.pictureDisplay); break;
    case kGetMPEGCopyrightExtension: give(v.havePicture, v.copyright); break;
    default: return Fail(ENOTTY);
  }
  return 0;
}

// Missing stamps are shown by a flag of 0 and a stamp of 0, while result stays 0.
int Timestamps(Call& c, TimestampsBlock* b) {
  if (!ContextKnown(b->context)) return Fail(EINVAL);
  auto* st = static_cast<State*>(c.state);
  SharedLock lock(&st->lock);
  const Slot& s = st->slot[b->context & (kMaxContexts - 1)];
  bool mine = s.handle == b->context;
  b->flag1 = mine && s.view.hasPts;
  // Only the low 32 of the 33 bits fit: a stamp of 2^32 + 5 is returned as 5.
  b->stamp1 = b->flag1 ? static_cast<std::uint32_t>(s.view.pts) : 0;
  b->flag2 = mine && s.view.hasDts;
  b->stamp2 = b->flag2 ? static_cast<std::uint32_t>(s.view.dts) : 0;
  b->result = 0;
  return 0;
}

void Status(const void* state, std::string& out) {
  const auto* st = static_cast<const State*>(state);
  for (const Slot& s : st->slot) {
    // A slot keeps its handle after the context is gone, so contexts that are no longer known are
    // passed over.
    if (s.handle == 0 || !ContextKnown(s.handle)) continue;
    const StreamView& v = s.view;
    char line[256];
    if (v.haveSequence) {
      // The header gives the bit rate in units of 400 bit/s, so a stored 37500 is printed as
      // 15000000.
      std::snprintf(line, sizeof line,
                    "video stream 0x%08X: %ux%u %c %.2f Hz, aspect %u, chroma %u, %u bit/s; pictures %u decoded, "
                    "%u shown, %u repeated, %u dropped; buffer %u bytes\n",
                    s.handle, v.sequence.horizontal_size, v.sequence.vertical_size,
                    v.sequence.progressive_sequence ? 'P' : 'I', static_cast<double>(v.sequence.frame_rate),
                    v.sequence.aspect_ratio_information, v.sequence.chroma_format, v.sequence.bit_rate * 400,
                    v.counts.decoded, v.counts.shown, v.counts.repeated, v.counts.dropped, v.fullness);
    } else {
      std::snprintf(line, sizeof line, "video stream 0x%08X: no sequence header yet\n", s.handle);
    }
    out += line;
  }
}

// Header serves six requests and tells them apart by number; a further one needs an entry here and
// a case in its switch, or it ends in ENOTTY.
const RequestHandler kRequests[] = {
    {kGetMPEGSequenceHeader, WithBlock<Header>},
    {kGetMPEGSequenceDisplayExtension, WithBlock<Header>},
    {kGetMPEGGopHeader, WithBlock<Header>},
    {kGetMPEGPictureHeader, WithBlock<Header>},
    {kGetMPEGPictureDisplayExtension, WithBlock<Header>},
    {kGetMPEGCopyrightExtension, WithBlock<Header>},
    {kGetMPEGTimestamps, WithBlock<Timestamps>},
};

}  // namespace
}  // namespace streams
using namespace streams;

// Returns the width of the shown picture over its height, or 0 when a size is missing.
float PictureAspect(const SequenceHeader& s, const SequenceDisplayExtension& d) {
  // Width and height fall back to the coded size separately, so an extension with one zero
  // dimension still gives the other.
  double w = d.valid && d.display_horizontal_size != 0 ? d.display_horizontal_size : s.horizontal_size;
  double h = d.valid && d.display_vertical_size != 0 ? d.display_vertical_size : s.vertical_size;
  if (w <= 0 || h <= 0) return 0;
  if (s.MPEG2) {
    // In MPEG-2 the codes 2 to 4 name the shape of the whole display, so the sizes don't matter
    // for them.
    switch (s.aspect_ratio_information) {
      case 2: return 4.0f / 3;
      case 3: return 16.0f / 9;
      case 4: return 2.21f;
      default: return static_cast<float>(w / h);  // square samples (1), or reserved
    }
  }
  // MPEG-1: the code is the samples' height over their width.
  static constexpr double kPel[] = {1, 1, 0.6735, 0.7031, 0.7615, 0.8055, 0.8437, 0.8935,
                                    0.9157, 0.9815, 1.0255, 1.0695, 1.0950, 1.1575, 1.2015};
  // Codes past the table count as square samples, and entry 0 is 1 for the same effect. A 352 x
  // 288 picture with code 8 gives 352 / 288 / 0.9157, about 1.33.
  std::uint32_t code = s.aspect_ratio_information < std::size(kPel) ? s.aspect_ratio_information : 1;
  return static_cast<float>(w / h / kPel[code]);
}

void ParseStream(std::uint32_t context, const ElementaryUnit& unit) {
  Decoder*& d = decoders[context & (kMaxContexts - 1)];
  // A route start gets a new Decoder even for the same handle, so half-parsed data of the old
  // route is not joined to the new one. The table has no lock of its own; calls for one slot must
  // not overlap.
  if (d == nullptr || d->handle() != context || unit.routeStart) {
    delete d;
    d = new Decoder(context);
  }
  d->Feed(unit);
}

bool ReadStream(std::uint32_t context, StreamView* out) {
  State* st = Shared();
  // A free slot has handle 0, so context 0 would otherwise match one and return an empty view as
  // if it were real.
  if (st == nullptr || context == 0) return false;
  SharedLock lock(&st->lock);
  const Slot& s = st->slot[context & (kMaxContexts - 1)];
  // Unlike SlotOf, reading does not claim the slot, and out stays untouched when another context
  // holds it.
  if (s.handle != context) return false;
  *out = s.view;
  return true;
}

// Adds up the contexts of one unit, or of all units when unit is 2. Idle contexts count in
// contexts and in the totals; running counts only those that stream now.
void SummarizeUnit(std::uint32_t unit, UnitSummary* out) {
  *out = UnitSummary{};
  State* st = Shared();
  if (st == nullptr) return;
  EsSource running[kMaxContexts];
  int n = StreamingContexts(running, kMaxContexts);
  for (int i = 0; i < kMaxContexts; ++i) {
    std::uint32_t handle;
    {
      // Held just for the handle, because ReadStream takes the same lock itself. The slot may
      // change hands in between; ReadStream compares the handle again and the slot is then
      // skipped.
      SharedLock lock(&st->lock);
      handle = st->slot[i].handle;
    }
    ContextImage image{};
    if (handle == 0 || ReadContextImage(handle, &image) != 0 || (unit != 2 && image.unit != unit)) continue;
    StreamView v{};
    if (!ReadStream(handle, &v)) continue;
    ++out->contexts;
    bool runs = false;
    for (int k = 0; k < n; ++k) runs |= running[k].owner == handle;
    out->running += runs;
    // With several running contexts, the one in the lowest slot that has a sequence header
    // supplies it.
    if (runs && v.haveSequence && !out->haveSequence) {
      out->haveSequence = true;
      out->sequence = v.sequence;
    }
    auto* to = reinterpret_cast<std::uint32_t*>(&out->counts);
    const auto* by = reinterpret_cast<const std::uint32_t*>(&v.counts);
    for (std::size_t k = 0; k < sizeof(StreamCounters) / 4; ++k) to[k] += by[k];
  }
}

// Only marks the slot; the playing process sees the changed starts number at its next unit and
// resets its timing then. Headers already read stay readable.
void StreamStarted(std::uint32_t context) {
  State* st = Shared();
  if (st == nullptr || context == 0) return;
  SharedLock lock(&st->lock);
  Slot& s = SlotOf(st, context);
  s.acquired = 0;
  s.firstSlice = 0;
  ++s.starts;
}

void ResetStreamCounters(bool errorsOnly) {
  State* st = Shared();
  if (st == nullptr) return;
  SharedLock lock(&st->lock);
  for (Slot& s : st->slot) {
    StreamCounters& c = s.view.counts;
    // Starts from zero and copies back what should survive, so with errorsOnly any counter not
    // named below is cleared, repeated and dropped among them.
    StreamCounters kept{};
    if (errorsOnly) {
      kept.decoded = c.decoded;
      kept.shown = c.shown;
      kept.importantChanges = c.importantChanges;
      kept.sequenceEnds = c.sequenceEnds;
    }
    c = kept;
  }
}

// The name has to equal kDriver, through which Shared finds this state.
HALYARD_DRIVER(video_stream, kRequests,
               .name = "video.stream", .node = kNode, .state_size = sizeof(State), .load = Load,
               .status = Status)

}  // namespace halyard::board::video
