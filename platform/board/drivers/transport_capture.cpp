// Transport driver, "/dev/QVTransport": program-stream capture (group 5).
// A capture device gathers the PES packets of its PIDs from running TSDs and
// packs them as an MPEG-2 program stream of 2048-byte packs into the ring the
// library handed in; each filled stretch is announced on the write FIFO, and
// what went wrong on the error FIFO. Its two locks are kernel semaphores of
// the OS driver.
#include <fcntl.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <vector>

#include "halyard/board/board.h"
#include "halyard/board/driver.h"
#include "halyard/board/gfx.h"
#include "halyard/board/gfx_blocks.h"
#include "halyard/board/osal.h"
#include "halyard/board/transport_pvr.h"
#include "halyard/ts/ts_packet.h"
#include "transport_runtime.h"

namespace halyard::board::transport {
namespace {

// These codes travel in a block's result field while the request itself returns 0. A bad handle or
// address fails the request instead, with errno set.
constexpr std::uint32_t kIllegalOperation = 3704;
constexpr std::uint32_t kNotFound = 3711;
constexpr std::uint32_t kOutOfResources = 3703;
// Bounds the memory one stream can hold when no new PES starts. The packet that would pass 1 MiB
// causes the gathered bytes to be dropped.
constexpr std::size_t kGatherLimit = 1 << 20;
constexpr std::uint32_t kMuxRate = 25200;  // 50-byte units: 10.08 Mbit/s
constexpr std::uint32_t kCaptureHandleBase = 0x43500000;  // "CP" + id
// How long deleting waits for the write task to leave before ending the
// error task anyway.
constexpr auto kWriteTaskGrace = std::chrono::seconds(5);

// One PID taken from one TSD, with the PES packet being put together from its transport packets.
struct Stream {
  int tsd = 0;
  std::uint16_t pid = 0;
  std::uint32_t c = 0, d = 0;
  // Raw bytes from the PES start code on, carried from one Tap call to the next.
  std::vector<std::uint8_t> pes;
  // False until a packet with the payload unit start flag arrives, so payload from the middle of a
  // PES is skipped.
  bool gathering = false;
  // Continuity counter of the last accepted packet; -1 before the first, which can then be neither
  // a repeat nor a gap.
  int lastCc = -1;
};

// Lives from Create until TakeLock sees the last wait on deleteLock. Delete merely marks it and
// tells the tasks to end.
struct Device {
  Addr ring = 0;
  // The same place as ring, but as an offset in the window's file; write events and the create
  // answer carry this form.
  std::uint32_t ringBase = 0;
  int writeFifo = 0, errorFifo = 0;
  std::uint32_t writeLock = 0, deleteLock = 0;
  bool started = false;
  bool deleting = false;
  bool writeTaskLeft = false;
  // Takes of the write lock not yet given back. GiveLock needs the count to tell an ordinary give
  // from the write task's parting one.
  int writeLockHeld = 0;
  // Offset of the next pack; it advances by whole packs and wraps to 0 at the ring's end.
  std::uint32_t writeOff = 0;
  // Lowered by PackPes for each pack and raised by Update as the reader hands space back, up to
  // the ring size.
  std::uint32_t freeBytes = kCaptureRingSize;
  // Last PCR seen on a TSD this device captures from, in 27 MHz ticks. Packs written between two
  // PCRs carry the same value.
  std::uint64_t scr27 = 0;
  std::vector<Stream> streams;
};

// Guarded by Runtime::mu; devices being deleted stay until their delete
// lock has been waited for, so the library's last lock requests find them.
struct Capture {
  // Keyed by the bare id; the handle given out is kCaptureHandleBase plus that id.
  std::map<std::uint32_t, Device> devices;
  std::condition_variable_any left;
  int osalFd = -1;
};
Capture& cap() {
  static Capture* c = new Capture;  // activity threads may outlive statics
  return *c;
}

// --- the OS driver's semaphores (called without Runtime::mu) -----------------

std::uint32_t NewSemaphore(std::uint32_t initial) {
  // Returns 0 on failure, which Create takes to mean that there is no semaphore.
  osal::CreateSemaphoreBlock b{};
  b.type = osal::kSemBinary;
  b.initial = initial;
  if (RequestKept(&cap().osalFd, osal::kNode, osal::kCreateSemaphore, &b) < 0) return 0;
  return b.id;
}

// Used for giving and deleting, where the callers carry on whatever the outcome, so none is
// reported.
void SemaphoreRequest(std::uint32_t request, std::uint32_t id) {
  osal::IdBlock b{id};
  RequestKept(&cap().osalFd, osal::kNode, request, &b);
}

// --- packing ----------------------------------------------------------------

void PostError(const Device& d, std::uint32_t value) {
  // A device may be created without an error FIFO (id 0); its errors are then dropped.
  if (d.errorFifo == 0) return;
  CaptureErrorEvent e{kCaptureEventError, value};
  FifoPush(d.errorFifo, &e, sizeof e);
}

// Stream ids whose PES packets carry no optional header.
bool PlainStreamId(std::uint8_t sid) {
  // For these ids the payload begins right after the length field, so PackPes must not read flags
  // or a header length from bytes 6 to 8.
  return sid == 0xBC || sid == 0xBE || sid == 0xBF || sid == 0xF0 || sid == 0xF1 || sid == 0xF2 ||
         sid == 0xF8 || sid == 0xFF;
}

// Writes 14 bytes plus the stuffing. The stuffing count has a three-bit field, so it must stay
// within 0 to 7; PackPes passes at most 5.
void PackHeader(std::uint8_t* p, std::uint64_t scr27, int stuffing) {
  // The clock is split into a 33-bit count at 90 kHz and a remainder of 0 to 299. For example,
  // 27,000,299 ticks give base 90,000 and extension 299.
  std::uint64_t base = (scr27 / 300) & ((std::uint64_t{1} << 33) - 1);
  std::uint32_t ext = static_cast<std::uint32_t>(scr27 % 300);
  p[0] = 0; p[1] = 0; p[2] = 1; p[3] = 0xBA;
  // The base and extension are spread over p[4] to p[9] with marker bits between the pieces. The
  // constants 0x44, 0x04 and 0x01 set those bits, and the masks keep the clock bits off them.
  p[4] = static_cast<std::uint8_t>(0x44 | ((base >> 27) & 0x38) | ((base >> 28) & 0x03));
  p[5] = static_cast<std::uint8_t>(base >> 20);
  p[6] = static_cast<std::uint8_t>(((base >> 12) & 0xF8) | 0x04 | ((base >> 13) & 0x03));
  p[7] = static_cast<std::uint8_t>(base >> 5);
  p[8] = static_cast<std::uint8_t>(((base << 3) & 0xF8) | 0x04 | ((ext >> 7) & 0x03));
  p[9] = static_cast<std::uint8_t>(((ext << 1) & 0xFE) | 0x01);
  p[10] = static_cast<std::uint8_t>(kMuxRate >> 14);
  // The 22-bit rate is followed by two marker bits: 25200 becomes the bytes 0x01, 0x89, 0xC3.
  p[11] = static_cast<std::uint8_t>(kMuxRate >> 6);
  p[12] = static_cast<std::uint8_t>(((kMuxRate << 2) & 0xFC) | 0x03);
  p[13] = static_cast<std::uint8_t>(0xF8 | stuffing);
  std::memset(p + 14, 0xFF, static_cast<std::size_t>(stuffing));
}

// One gathered PES packet into packs of the ring.
void PackPes(Device& d, const std::vector<std::uint8_t>& pes) {
  // The later reads of pes[3] to pes[5] rely on these six bytes being there.
  if (pes.size() < 6 || pes[0] != 0 || pes[1] != 0 || pes[2] != 1) {
    PostError(d, kCaptureBadPes);
    return;
  }
  std::uint8_t sid = pes[3];
  std::size_t declared = (std::size_t{pes[4]} << 8) | pes[5];
  // A declared length of 0 means unbounded, so all gathered bytes count. Otherwise surplus bytes
  // are cut: with 100 declared and 110 gathered, end is 106.
  std::size_t end = declared != 0 ? std::min(pes.size(), 6 + declared) : pes.size();
  bool optional = !PlainStreamId(sid);
  std::size_t at = 6;
  std::uint8_t flags = 0x80;
  std::vector<std::uint8_t> stamps;
  if (optional) {
    // The flag byte must start with the bits 10, and the header length in pes[8] must stay inside
    // the packet, or the copies below would run past its end.
    if (end < 9 || (pes[6] & 0xC0) != 0x80 || 9u + pes[8] > end) {
      PostError(d, kCaptureBadPes);
      return;
    }
    flags = pes[6];
    std::uint8_t ptsDts = pes[7] >> 6;
    // A PTS alone takes 5 bytes, PTS and DTS 10. If the header is too short to hold them, the
    // packet goes on without time stamps; its other optional fields are not carried over either.
    std::size_t n = ptsDts == 2 ? 5 : ptsDts == 3 ? 10 : 0;
    if (n > pes[8]) n = 0;
    stamps.assign(pes.begin() + 9, pes.begin() + 9 + static_cast<std::ptrdiff_t>(n));
    at = 9u + pes[8];
  }
  bool first = true;
  // The test on first lets a PES with no payload still produce one pack, so its header and stamps
  // are kept.
  while (first || at < end) {
    // Requiring two free packs leaves one free after the write. On a full ring the rest of this
    // PES is dropped and no data event is sent, though writeOff has already moved past the packs
    // written so far.
    if (d.freeBytes < 2 * kPackSize) {
      // Never fill the ring to the read position: that would read as empty.
      PostError(d, kCaptureRingFull);
      return;
    }
    // Time stamps go into the first piece alone; later pieces have a bare 9-byte header, or 6
    // bytes for plain stream ids.
    std::size_t header = optional ? 9 + (first ? stamps.size() : 0) : 6;
    std::size_t room = kPackSize - 14 - header;
    std::size_t chunk = std::min(end - at, room);
    std::size_t left = room - chunk;
    // A padding packet needs at least 6 bytes, so a gap of 1 to 5 becomes pack header stuffing
    // instead. With a PTS the room is 2048 - 14 - 14 = 2020: a final chunk of 2017 leaves 3
    // stuffing bytes, while one of 2000 leaves 20, a padding packet with length 14.
    int stuffing = left > 0 && left < 6 ? static_cast<int>(left) : 0;
    left -= static_cast<std::size_t>(stuffing);

    auto* p = reinterpret_cast<std::uint8_t*>(d.ring + d.writeOff);
    PackHeader(p, d.scr27, stuffing);
    std::uint8_t* q = p + 14 + stuffing;
    // The PES length field counts what follows it, hence the header without its first 6 bytes.
    std::size_t length = header - 6 + chunk;
    q[0] = 0; q[1] = 0; q[2] = 1; q[3] = sid;
    q[4] = static_cast<std::uint8_t>(length >> 8);
    q[5] = static_cast<std::uint8_t>(length);
    if (optional) {
      q[6] = first ? flags : static_cast<std::uint8_t>(flags & ~0x04);  // alignment: first piece only
      // Rebuilt from the stamps really copied, not taken from the source, so no flag announces a
      // field that was left out.
      q[7] = first && !stamps.empty() ? static_cast<std::uint8_t>((stamps.size() == 10 ? 3 : 2) << 6) : 0;
      q[8] = static_cast<std::uint8_t>(header - 9);
      if (first && !stamps.empty()) std::memcpy(q + 9, stamps.data(), stamps.size());
    }
    std::memcpy(q + header, pes.data() + at, chunk);
    at += chunk;
    q += header + chunk;
    if (left > 0) {
      // A padding stream packet fills the pack.
      q[0] = 0; q[1] = 0; q[2] = 1; q[3] = 0xBE;
      q[4] = static_cast<std::uint8_t>((left - 6) >> 8);
      q[5] = static_cast<std::uint8_t>(left - 6);
      std::memset(q + 6, 0xFF, left - 6);
    }
    d.writeOff = (d.writeOff + kPackSize) % kCaptureRingSize;
    d.freeBytes -= kPackSize;
    first = false;
  }
  // One event covers the whole PES and names the position after its last pack; when that pack
  // ended the ring, the position is ringBase itself.
  CaptureWriteEvent e{kCaptureEventData, 0, d.ringBase + d.writeOff};
  FifoPush(d.writeFifo, &e, sizeof e);
}

// Ends the current PES, packed or discarded. Until the next unit start the stream gathers nothing.
void Finish(Device& d, Stream& s, bool pack) {
  if (pack && s.gathering) PackPes(d, s.pes);
  s.pes.clear();
  s.gathering = false;
}

// Feeds one transport packet of TSD index to the started devices. A PES is packed once the next
// one starts on its PID, or at a stop, because its end may not be declared.
void Tap(int index, const std::uint8_t* packet) {
  for (auto& [id, d] : cap().devices) {
    if (!d.started) continue;
    bool fromHere = false;
    // Skipping devices with no stream on this TSD also keeps a foreign PCR out of their scr27.
    for (const Stream& s : d.streams) fromHere |= s.tsd == index;
    if (!fromHere) continue;
    ts::PacketHeader h;
    if (ts::ParsePacket(packet, &h) != ts::PacketStatus::kOk) continue;
    // Taken before the PID filter, since the PCR may come on a PID that is not captured or in a
    // packet without payload.
    if (h.hasPcr) d.scr27 = h.pcr;
    for (Stream& s : d.streams) {
      // The continuity counter does not advance on packets without payload, so they must be passed
      // over before it is checked.
      if (s.tsd != index || s.pid != h.pid || !h.hasPayload) continue;
      if (s.lastCc >= 0 && h.continuity == s.lastCc) continue;  // a repeated packet
      // After 15 the counter is expected to go to 0. A gap inside a PES discards it; if the packet
      // starts a new PES, the gathered one still goes to PackPes below.
      if (s.lastCc >= 0 && h.continuity != ((s.lastCc + 1) & 0x0F) && !h.discontinuity) {
        PostError(d, kCaptureContinuity);
        if (!h.payloadUnitStart) Finish(d, s, false);
      }
      s.lastCc = h.continuity;
      if (h.payloadUnitStart) {
        Finish(d, s, true);
        s.gathering = true;
      }
      if (!s.gathering) continue;
      // After the discard the stream waits for the next unit start, so the tail of the oversized
      // PES is skipped too.
      if (s.pes.size() + h.payloadSize > kGatherLimit) {
        PostError(d, kCaptureTooLarge);
        Finish(d, s, false);
        continue;
      }
      s.pes.insert(s.pes.end(), h.payload, h.payload + h.payloadSize);
    }
  }
}

// A device by its handle (errno set when there is none); one being deleted
// only for the write task's last updates.
Device* Find(std::uint32_t handle, bool deleting = false) {
  // Call with Runtime::mu held. A handle below the base wraps in the subtraction, so the handle
  // itself is compared as well.
  auto it = cap().devices.find(handle - kCaptureHandleBase);
  if (handle <= kCaptureHandleBase || it == cap().devices.end() || (it->second.deleting && !deleting)) {
    errno = EINVAL;
    return nullptr;
  }
  return &it->second;
}

bool ValidFifo(int id) { return id > 0 && id < kFifoCount; }

// --- requests -------------------------------------------------------------

int Create(Call&, CaptureCreateBlock* b) {
  Addr window = QV_RESERVED_WINDOW_ADDRESS;
  // The whole ring must lie in the mapped reserved window, because PackPes writes through the
  // address directly.
  if (!ValidFifo(b->writeFifo) || (b->errorFifo != 0 && !ValidFifo(b->errorFifo)) || b->ring < window ||
      b->ring + kCaptureRingSize > window + gfx::kReservedWindowSize || !WindowMapped())
    return Fail(EINVAL);
  // The write lock starts free. The delete lock starts taken, so a wait on it lasts until the
  // deletion gives it.
  std::uint32_t writeLock = NewSemaphore(1);
  std::uint32_t deleteLock = writeLock != 0 ? NewSemaphore(0) : 0;
  // Reached when either semaphore could not be made; the first is removed so that it does not
  // leak.
  if (deleteLock == 0) {
    if (writeLock != 0) SemaphoreRequest(osal::kDeleteSemaphore, writeLock);
    b->result = kOutOfResources;
    return 0;
  }
  Runtime& rt = Runtime::Get();
  std::lock_guard<std::mutex> lock(rt.mu);
  static bool tapped = false;
  // One tap serves all devices, so it is added once per process; a second would deliver each
  // packet twice.
  if (!tapped) {
    rt.taps.emplace_back(Tap);
    tapped = true;
  }
  std::uint32_t id = rt.nextId++;
  Device& d = cap().devices[id];
  d.ring = b->ring;
  d.ringBase = static_cast<std::uint32_t>(b->ring - window) + QV_RESERVED_WINDOW_FILE_OFFSET;
  d.writeFifo = b->writeFifo;
  d.errorFifo = b->errorFifo;
  d.writeLock = writeLock;
  d.deleteLock = deleteLock;
  // Both tasks read and drop the first record.
  CaptureWriteEvent hello{kCaptureEventData, 0, d.ringBase};
  FifoPush(d.writeFifo, &hello, sizeof hello);
  if (d.errorFifo != 0) {
    CaptureErrorEvent none{kCaptureEventError, 0};
    FifoPush(d.errorFifo, &none, sizeof none);
  }
  b->writeLock = writeLock;
  b->deleteLock = deleteLock;
  b->ringBase = d.ringBase;
  b->device = kCaptureHandleBase + id;
  b->result = 0;
  return 0;
}

int Update(Call&, CaptureUpdateBlock* b) {
  std::lock_guard<std::mutex> lock(Runtime::Get().mu);
  // A device being deleted is accepted, as the write task may still be handing back space.
  Device* d = Find(b->device, true);
  if (d == nullptr) return -1;
  // Added in 64 bits and then capped: 4096 plus 0xFFFFFFFF would wrap to 4095 in 32 bits.
  std::uint64_t free = std::uint64_t{d->freeBytes} + b->bytes;
  d->freeBytes = static_cast<std::uint32_t>(std::min<std::uint64_t>(free, kCaptureRingSize));
  b->bytes = d->freeBytes;
  return 0;
}

// The first half of a deletion. It marks the device and ends the tasks; TakeLock removes the entry
// later. A second delete finds no device and fails with EINVAL.
int Delete(Call&, CaptureDeleteBlock* b) {
  Runtime& rt = Runtime::Get();
  std::unique_lock<std::mutex> lock(rt.mu);
  Device* d = Find(b->device);
  if (d == nullptr) return -1;
  d->started = false;
  d->deleting = true;
  // Must go out before the wait below. That wait releases the mutex, which lets GiveLock record
  // that the write task has left.
  CaptureWriteEvent end{kCaptureEventEnd, 0, 0};
  FifoPush(d->writeFifo, &end, sizeof end);
  // The write task leaves first, so the error task (whose end lets the
  // library go on) never outruns it.
  cap().left.wait_for(lock, kWriteTaskGrace, [d] { return d->writeTaskLeft; });
  // Copied while the mutex is held, since TakeLock may erase the device once it is released.
  std::uint32_t deleteLock = d->deleteLock;
  int errorFifo = b->errorFifo != 0 ? b->errorFifo : d->errorFifo;
  lock.unlock();
  // With an error FIFO, its reader is told to end. Without one the driver gives the delete lock
  // itself, so that the last wait can finish.
  if (errorFifo != 0) {
    CaptureErrorEvent e{kCaptureEventEnd, 0};
    FifoPush(errorFifo, &e, sizeof e);
  } else {
    SemaphoreRequest(osal::kGiveSemaphore, deleteLock);
  }
  b->result = 0;
  return 0;
}

// Registered without WithBlock because start and stop have different block types, each fetched in
// its own branch.
int StartStop(Call& c) {
  Runtime& rt = Runtime::Get();
  std::lock_guard<std::mutex> lock(rt.mu);
  if (c.request == kCaptureStart) {
    auto* b = BlockOf<CaptureDeviceBlock>(c);
    if (b == nullptr) return -1;
    Device* d = Find(b->device);
    if (d == nullptr) return -1;
    // The library reads from the ring base again.
    d->writeOff = 0;
    d->freeBytes = kCaptureRingSize;
    // Half-gathered packets from before the start are discarded; the included streams stay.
    for (Stream& s : d->streams) Finish(*d, s, false);
    d->started = true;
    b->result = 0;
    return 0;
  }
  auto* b = BlockOf<CaptureStopBlock>(c);
  if (b == nullptr) return -1;
  Device* d = Find(b->device);
  if (d == nullptr) return -1;
  // A flag of 0 packs what has been gathered so far, any other value discards it. This has to
  // precede clearing started, which it tests.
  if (d->started)
    for (Stream& s : d->streams) Finish(*d, s, b->flag == 0);
  d->started = false;
  b->result = 0;
  return 0;
}

int Include(Call&, CaptureIncludeBlock* b) {
  std::lock_guard<std::mutex> lock(Runtime::Get().mu);
  Device* d = Find(b->device);
  if (d == nullptr) return -1;
  int tsd = TsdIndex(b->a);
  // 0x1FFF is the largest 13-bit PID. Streams may be added while the device runs; each begins with
  // its next PES.
  if (tsd < 0 || b->b > 0x1FFF) {
    b->result = kIllegalOperation;
    return 0;
  }
  for (Stream& s : d->streams)
    if (s.tsd == tsd && s.pid == b->b) {
      b->result = 0;
      return 0;
    }
  Stream s;
  s.tsd = tsd;
  s.pid = static_cast<std::uint16_t>(b->b);
  s.c = b->c;
  s.d = b->d;
  d->streams.push_back(s);
  b->result = 0;
  return 0;
}

int Exclude(Call&, CaptureExcludeBlock* b) {
  std::lock_guard<std::mutex> lock(Runtime::Get().mu);
  Device* d = Find(b->device);
  if (d == nullptr) return -1;
  std::size_t before = d->streams.size();
  // Matches by PID alone, so the PID goes for all TSDs, along with any half-gathered PES.
  std::erase_if(d->streams, [&](const Stream& s) { return s.pid == b->a; });
  b->result = d->streams.size() == before ? kNotFound : 0;
  return 0;
}

// The device whose lock `id` is, live or being deleted.
Device* ByLock(std::uint32_t id, std::uint32_t* key) {
  // Call with Runtime::mu held; key is set on a match and lets the caller erase the entry.
  for (auto& [k, d] : cap().devices)
    if (d.writeLock == id || d.deleteLock == id) {
      *key = k;
      return &d;
    }
  return nullptr;
}

int TakeLock(Call&, CaptureTakeLockBlock* b) {
  osal::TakeSemaphoreBlock t{b->lock, 0, 0};
  std::uint32_t request = osal::kTakeSemaphore;
  if (b->timeout != kCaptureWaitForever) {
    request = osal::kTakeSemaphoreWait;
    // Multiplied in 64 bits and capped, so a huge timeout does not wrap to a short one: 250 gives
    // 2,500 ticks, while 429,496,730 is held at 0xFFFFFFFE.
    t.ticks = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{b->timeout} * 10, 0xFFFFFFFEu));
  }
  Runtime& rt = Runtime::Get();
  std::uint32_t key = 0;
  {
    // Only the locks of capture devices.
    std::lock_guard<std::mutex> lock(rt.mu);
    if (ByLock(b->lock, &key) == nullptr) return Fail(EINVAL);
  }
  // Waits without Runtime::mu; holding it would shut out GiveLock and with it the give being
  // waited for.
  if (RequestKept(&cap().osalFd, osal::kNode, request, &t) < 0) return -1;
  std::lock_guard<std::mutex> lock(rt.mu);
  // Looked up afresh, because the device may have gone during the wait.
  Device* d = ByLock(b->lock, &key);
  if (d != nullptr && d->deleting && b->lock == d->deleteLock) {
    // The library's last wait: the device goes, and its locks with it.
    std::uint32_t w = d->writeLock, del = d->deleteLock;
    cap().devices.erase(key);
    SemaphoreRequest(osal::kDeleteSemaphore, w);
    SemaphoreRequest(osal::kDeleteSemaphore, del);
  } else if (d != nullptr && b->lock == d->writeLock && t.result == osal::kResultOk) {
    ++d->writeLockHeld;
  }
  if (t.result == osal::kResultNotTaken) return Fail(ETIMEDOUT);
  if (t.result != osal::kResultOk) return Fail(EINVAL);
  return 0;
}

int GiveLock(Call&, CaptureGiveLockBlock* b) {
  {
    // The bookkeeping is done under the mutex and the semaphore given after it is released.
    std::lock_guard<std::mutex> lock(Runtime::Get().mu);
    std::uint32_t key = 0;
    Device* d = ByLock(b->lock, &key);
    if (d == nullptr) return Fail(EINVAL);
    if (b->lock == d->writeLock) {
      if (d->writeLockHeld > 0) {
        --d->writeLockHeld;
      } else if (d->deleting) {
        // A give without a take: the write task on its way out.
        d->writeTaskLeft = true;
        cap().left.notify_all();
      }
    }
  }
  osal::IdBlock g{b->lock};
  return RequestKept(&cap().osalFd, osal::kNode, osal::kGiveSemaphore, &g) < 0 ? -1 : 0;
}

// The devices of this process were the board's that goes.
void UnloadCapture(void*) {
  {
    std::lock_guard<std::mutex> lock(Runtime::Get().mu);
    cap().devices.clear();
    cap().left.notify_all();
  }
  if (cap().osalFd >= 0) board::Close(cap().osalFd);
  // Marks the descriptor as gone, so that a later request does not use the closed one.
  cap().osalFd = -1;
}

const RequestHandler kRequests[] = {
    {kCaptureCreate, WithBlock<Create>},         {kCaptureUpdatePointers, WithBlock<Update>},
    {kCaptureDelete, WithBlock<Delete>},         {kCaptureStart, StartStop},
    {kCaptureStop, StartStop},                   {kCaptureIncludePES, WithBlock<Include>},
    {kCaptureExcludePES, WithBlock<Exclude>},    {kCaptureTakeLock, WithBlock<TakeLock>},
    {kCaptureGiveLock, WithBlock<GiveLock>},
};

}  // namespace

// Includes devices being deleted until their last wait is over. It takes Runtime::mu, so the
// caller must not hold it.
int ActiveCaptureDevices() {
  std::lock_guard<std::mutex> lock(Runtime::Get().mu);
  return static_cast<int>(cap().devices.size());
}

// Registers under the same node as the demultiplexer driver, with its own request table.
HALYARD_DRIVER(transport_capture, kRequests,
               .name = "transport.capture", .node = kNode, .unload = UnloadCapture)

}  // namespace halyard::board::transport
