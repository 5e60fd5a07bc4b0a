// The coded-picture store: one slot per context (by the context's slot in
// the video driver), its header in the board state and its bytes in the
// board file "video.pictures". The playing process appends under the
// store's lock; a reader copies a slot under it.
//
// Start codes are looked for within each PES payload; a picture header cut
// by a payload boundary is not recognised (its group then runs on to the
// next I-picture that is).
#include "screen/picture_store.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <mutex>

#include "halyard/board/driver.h"
#include "halyard/board/video.h"
#include "halyard/board/video_ops.h"

namespace halyard::board::screen {
namespace {

constexpr const char* kDriver = "video.pictures";
constexpr const char* kFile = "video.pictures";
constexpr int kSlots = video::kMaxContexts;
constexpr std::size_t kFileBytes = kPictureStoreBytes * kSlots;

enum : std::uint8_t { kPictureStart = 0x00, kSequenceHeader = 0xB3, kExtension = 0xB5, kGroupStart = 0xB8 };
constexpr std::uint32_t kIPicture = 1;
constexpr std::uint32_t kRunSingleStep = 1, kTrickModeStop = 2;

struct Slot {
  std::uint32_t context;  // 0: free
  std::uint8_t started;   // holds a group from its I-picture on
  std::uint8_t full;      // no room left: waiting for the next I-picture
  std::uint32_t length;
  std::uint32_t sequenceLength;
  std::uint8_t sequence[kSequenceHeaderBytes];  // the last sequence header and its extensions
  std::uint64_t serial;
};

struct State {
  pthread_mutex_t lock;
  std::uint64_t loaded;  // the load time: tells one load of the board from another
  std::uint64_t serial;  // starts from the load time, so no two loads share values
  Slot slots[kSlots];
};

int Load(void* s) {
  auto* st = static_cast<State*>(s);
  InitSharedMutex(&st->lock);
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  st->loaded = st->serial = static_cast<std::uint64_t>(now.tv_sec) << 32 | static_cast<std::uint64_t>(now.tv_nsec);
  return CreateBoardFile(kFile, kFileBytes);
}

// The next start code at or after `from`: its position, or `size`.
std::size_t NextStartCode(const std::uint8_t* p, std::size_t from, std::size_t size) {
  for (std::size_t i = from; i + 3 < size; ++i) {
    if (p[i + 2] > 1) {
      i += 2;
      continue;
    }
    if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1) return i;
  }
  return size;
}

// The store's file, mapped once per load of the board in each process
// (the playing process writes it thirty times a second and more).
class StoreFile {
 public:
  explicit StoreFile(const State* st) {
    static std::mutex m;
    static std::uint64_t mappedFor = 0;
    static std::uint8_t* base = nullptr;
    std::lock_guard<std::mutex> guard(m);
    if (mappedFor != st->loaded || base == nullptr) {
      if (base != nullptr) ::munmap(base, kFileBytes);
      void* p = MapBoardFile(kFile, nullptr, kFileBytes, PROT_READ | PROT_WRITE, MAP_SHARED, 0);
      base = p == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(p);
      mappedFor = st->loaded;
    }
    base_ = base;
  }
  bool ok() const { return base_ != nullptr; }
  bool Write(int slot, std::size_t at, const std::uint8_t* p, std::size_t n) const {
    std::memcpy(base_ + slot * kPictureStoreBytes + at, p, n);
    return true;
  }
  bool Read(int slot, std::uint8_t* p, std::size_t n) const {
    std::memcpy(p, base_ + slot * kPictureStoreBytes, n);
    return true;
  }

 private:
  std::uint8_t* base_;
};



void Append(State* st, Slot& s, int index, const StoreFile& file, const std::uint8_t* p, std::size_t n) {
  if (n == 0 || s.full || !s.started) return;
  if (s.length + n > kPictureStoreBytes || !file.Write(index, s.length, p, n)) {
    s.full = 1;
    return;
  }
  s.length += static_cast<std::uint32_t>(n);
  s.serial = ++st->serial;
}

// A new group from `p` (which starts with its sequence header, its group
// header or its I-picture).
void StartGroup(State* st, Slot& s, int index, const StoreFile& file, const std::uint8_t* p, std::size_t n) {
  s.started = 1;
  s.full = 0;
  s.length = 0;
  if (p[3] != kSequenceHeader && s.sequenceLength > 0 && file.Write(index, 0, s.sequence, s.sequenceLength))
    s.length = s.sequenceLength;
  Append(st, s, index, file, p, n);
  s.serial = ++st->serial;
}

// A context paused by a trick-mode stop, or single-stepping, keeps showing
// the picture it has.
bool Frozen(std::uint32_t context) {
  video::ContextImage image{};
  return video::ReadContextImage(context, &image) == 0 && (image.run == kRunSingleStep || image.trickMode == kTrickModeStop);
}

}  // namespace

void StorePictures(std::uint32_t context, const std::uint8_t* data, std::size_t size) {
  auto* st = DriverStateAs<State>(kDriver);
  if (st == nullptr || context == 0 || data == nullptr || Frozen(context)) return;
  StoreFile file(st);
  if (!file.ok()) return;
  const int index = static_cast<int>(context & (kSlots - 1));
  SharedLock lock(&st->lock);
  Slot& s = st->slots[index];
  if (s.context != context) {  // a new context in the slot
    s = Slot{};
    s.context = context;
  }
  // Where the headers before the next picture begin (size: none seen).
  std::size_t headers = size, kept = 0;
  for (std::size_t at = NextStartCode(data, 0, size); at < size; at = NextStartCode(data, at + 4, size)) {
    const std::uint8_t code = data[at + 3];
    if (code == kSequenceHeader) {
      const std::size_t end = [&] {
        std::size_t e = NextStartCode(data, at + 4, size);
        while (e < size && data[e + 3] == kExtension) e = NextStartCode(data, e + 4, size);
        return e;
      }();
      if (end - at <= kSequenceHeaderBytes) {
        std::memcpy(s.sequence, data + at, end - at);
        s.sequenceLength = static_cast<std::uint32_t>(end - at);
      }
    }
    if ((code == kSequenceHeader || code == kGroupStart) && headers == size) headers = at;
    if (code != kPictureStart) continue;
    const std::size_t begin = std::min(headers, at);
    headers = size;
    if (at + 5 >= size || (data[at + 5] >> 3 & 7) != kIPicture) continue;
    Append(st, s, index, file, data + kept, begin - kept);  // the end of the group before
    StartGroup(st, s, index, file, data + begin, 0);
    kept = begin;
  }
  Append(st, s, index, file, data + kept, size - kept);
}

bool ReadPictures(std::uint32_t context, StoredPictures* out) {
  auto* st = DriverStateAs<State>(kDriver);
  if (st == nullptr || context == 0 || out == nullptr) return false;
  StoreFile file(st);
  if (!file.ok()) return false;
  const int index = static_cast<int>(context & (kSlots - 1));
  SharedLock lock(&st->lock);
  const Slot& s = st->slots[index];
  if (s.context != context || !s.started || s.length == 0) return false;
  if (out->serial == s.serial && out->bytes.size() == s.length) return true;  // the caller has it
  out->bytes.resize(s.length);
  if (!file.Read(index, out->bytes.data(), s.length)) return false;
  out->serial = s.serial;
  return true;
}

HALYARD_DRIVER(video_pictures, nullptr,
               .name = "video.pictures", .node = video::kNode, .state_size = sizeof(State), .load = Load)

}  // namespace halyard::board::screen
