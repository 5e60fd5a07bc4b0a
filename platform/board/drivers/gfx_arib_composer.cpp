// The ARIB plane composer of the simulated graphics driver. It serves the
// two composer transaction queues (model 0 and model 1) inside the sender's
// request, as the kernel does, and the plane lock requests on "/dev/QVGFX".
//
// What it keeps: per plane whether it exists, its attached pixmap, shown or
// hidden, batch depth; a log of the last requests (for tests and qvboard);
// the system-wide plane locks, held by process id and given up when the
// holder dies. Planes made by plane creation get a buffer (and, for INDEX8,
// a colour table) in device memory from the graphics driver's pools; the
// composer frees them when the plane or the model's topology is deleted.
// The display composer (platform/board/screen) blends the planes that
// Layers() names onto its unit's output: without a blend topology every
// shown plane with a pixmap, in plane order, stretched over the whole
// output; a blend topology into the base plane names the planes (bottom
// first) with each one's source area and its place on the output; a scale
// topology gives one plane its source area and place. The rectangle
// requests mark areas of a plane transparent (the planes and video below
// show), opaque, or shown as drawn.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "halyard/board/arib.h"
#include "halyard/board/board.h"
#include "halyard/board/driver.h"
#include "halyard/board/gfx.h"
#include "halyard/board/gfx_blocks.h"
#include "halyard/board/osal.h"

namespace halyard::board::arib {
namespace {

constexpr const char* kDriverName = "gfx.arib";
constexpr std::uint32_t kIllegalOperation = 3704, kOutOfDeviceMemory = 3702, kNotFound = 3711;
constexpr int kLogSize = 256;
constexpr int kModels = 2;

// What the rectangle requests last said of an area of a plane.
constexpr int kMaxMarks = 16;

struct PlaneState {
  std::uint8_t created, attached, temporary, hidden;
  RectMark marks[kMaxMarks];  // oldest first
  std::uint32_t markCount;
  std::uint8_t scaled;        // a scale topology names this plane
  QVGfxRect scaleSource, scaleDest;
  std::uint32_t batchDepth;
  QVGfxPixMap map;          // as attached or created (addresses of the fixed mapping)
  QVGfxPixMap secondMap;
  std::uint32_t planeFlag;
  std::uint32_t buffer, secondBuffer, clutBlock;  // device blocks the composer owns (0: none)
  std::uint8_t hasBuffer, hasSecond, hasClut;
  std::int32_t lockOwner;   // pid, 0 when free
  Holder lockHolder;        // the same process as a holder
  Holder owner;             // the process that made or set the plane
};

struct State {
  pthread_mutex_t lock;
  pthread_cond_t released;
  PlaneState planes[kModels][ARIB_PLANES_PER_MODEL];
  std::uint32_t topology[kModels][7];
  std::uint8_t topologyComplete[kModels];
  // The blend topology into a model's base plane: planes bottom first.
  std::uint32_t blendCount[kModels];
  std::uint32_t blendPlanes[kModels][ARIB_MAX_BLEND_PLANES];
  QVGfxRect blendSource[kModels][ARIB_MAX_BLEND_PLANES], blendDest[kModels][ARIB_MAX_BLEND_PLANES];
  RequestRecord log[kLogSize];
  std::uint64_t logCount;
  std::uint32_t takes, releases;
};

State* St() { return DriverStateAs<State>(kDriverName); }


void Log(State* st, std::uint32_t model, std::uint32_t op, std::uint32_t plane, const QVGfxRect& r,
         std::uint32_t word) {
  st->log[st->logCount % kLogSize] = RequestRecord{model, op, plane, r.x, r.y, r.w, r.h, word};
  ++st->logCount;
}

// Bits per pixel of the formats a plane can be created in (0: refused).
std::uint32_t PlaneBits(std::uint8_t fmt) {
  switch (fmt & 0x7F) {
    case 0: case 8: return 32;   // RGB32, AYCbCr
    case 5: case 10: return 16;  // RGB16, YCbCr (pixel pairs)
    case 7: return 8;            // INDEX8
    default: return 0;
  }
}

// Device memory through the graphics driver, as the chip's drivers share it.
bool AllocDevice(std::uint32_t bytes, const char* tag, std::uint32_t* offset) {
  int fd = Open("/dev/QVGFX", O_RDWR);
  if (fd < 0) return false;
  GetQVPhysMemory_t m{};
  m.requestedSize = bytes;
  m.dispUnit = displayUnit_main;
  std::snprintf(m.tagString, sizeof m.tagString, "%s", tag);
  int rc = Request(fd, QVGFX_GET_PHYS_MEMORY, &m);
  Close(fd);
  if (rc < 0 || m.err != 0) return false;
  *offset = m.offset;
  return true;
}

void FreeDevice(std::uint32_t offset) {
  int fd = Open("/dev/QVGFX", O_RDWR);
  if (fd < 0) return;
  FreeQVPhysMemory_t f{offset};
  Request(fd, QVGFX_FREE_PHYS_MEMORY, &f);
  Close(fd);
}

Addr DeviceAddress(std::uint32_t offset) { return static_cast<Addr>(QV_DEVICE_MEMORY_ADDRESS) + offset; }

// Fills a new plane buffer with its clear colour, through the board's file.
void ClearBuffer(std::uint32_t offset, std::uint32_t bytes, std::uint32_t bits, std::uint32_t colour) {
  void* mem = MapBoardFile(gfx::kDeviceMemoryFile, nullptr, gfx::kDeviceMemorySize, PROT_READ | PROT_WRITE,
                           MAP_SHARED, 0);
  if (mem == MAP_FAILED) return;
  auto* p = static_cast<std::uint8_t*>(mem) + offset;
  if (bits == 8) {
    std::memset(p, static_cast<int>(colour & 0xFF), bytes);
  } else if (bits == 16) {
    const auto v = static_cast<std::uint16_t>(colour);
    for (std::uint32_t i = 0; i + 2 <= bytes; i += 2) std::memcpy(p + i, &v, 2);
  } else {
    for (std::uint32_t i = 0; i + 4 <= bytes; i += 4) std::memcpy(p + i, &colour, 4);
  }
  ::munmap(mem, gfx::kDeviceMemorySize);
}

void WriteDevice(std::uint32_t offset, const void* data, std::size_t bytes) {
  void* mem = MapBoardFile(gfx::kDeviceMemoryFile, nullptr, gfx::kDeviceMemorySize, PROT_READ | PROT_WRITE,
                           MAP_SHARED, 0);
  if (mem == MAP_FAILED) return;
  std::memcpy(static_cast<std::uint8_t*>(mem) + offset, data, bytes);
  ::munmap(mem, gfx::kDeviceMemorySize);
}

// The blocks of a plane go back to the pools; the plane is forgotten but
// keeps its lock.
void ReleasePlane(PlaneState& p) {
  if (p.hasBuffer) FreeDevice(p.buffer);
  if (p.hasSecond) FreeDevice(p.secondBuffer);
  if (p.hasClut) FreeDevice(p.clutBlock);
  const std::int32_t lockOwner = p.lockOwner;
  const Holder lockHolder = p.lockHolder;
  p = PlaneState{};
  p.lockOwner = lockOwner;
  p.lockHolder = lockHolder;
}

bool Covers(const QVGfxRect& outer, const QVGfxRect& inner) {
  return std::int64_t{inner.x} >= outer.x && std::int64_t{inner.y} >= outer.y &&
         std::int64_t{inner.x} + inner.w <= std::int64_t{outer.x} + outer.w &&
         std::int64_t{inner.y} + inner.h <= std::int64_t{outer.y} + outer.h;
}

// Records what a rectangle request says of an area; a mark that a newer one
// covers is dropped, and when the list is full the oldest goes. A whole-
// plane rectangle (all -1) forgets every mark.
void Mark(PlaneState& p, const QVGfxRect& r, RectMark::Kind kind) {
  if (r.x == -1 && r.y == -1 && r.w == -1 && r.h == -1) {
    p.markCount = 0;
    if (kind == RectMark::kShown) return;
    p.marks[p.markCount++] = RectMark{QVGfxRect{0, 0, p.map.w, p.map.h}, kind};
    return;
  }
  if (r.w <= 0 || r.h <= 0) return;
  std::uint32_t kept = 0;
  for (std::uint32_t i = 0; i < p.markCount; ++i)
    if (!Covers(r, p.marks[i].rect)) p.marks[kept++] = p.marks[i];
  p.markCount = kept;
  if (p.markCount == kMaxMarks) {
    std::memmove(&p.marks[0], &p.marks[1], (kMaxMarks - 1) * sizeof(RectMark));
    --p.markCount;
  }
  p.marks[p.markCount++] = RectMark{r, kind};
}

// A colour table block: the RGB32 half, the flags record ("buuQ"), the
// AYCbCr half.
constexpr std::uint32_t kClutBlockWords = ARIB_CLUT_WORDS * 2 + 4;

std::uint32_t CreatePlane(State* st, int model, int index, const AribCreatePlaneRequest& rq,
                          AribCreatePlaneResponse* out) {
  const std::uint32_t bits = PlaneBits(rq.fmt);
  if (bits == 0 || rq.w == 0 || rq.h == 0 || rq.w > 4096 || rq.h > 4096) return kIllegalOperation;
  const std::uint32_t pitch = (rq.w * bits + 31) / 32;
  const std::uint32_t bytes = pitch * 4 * rq.h;
  PlaneState& p = st->planes[model][index];
  ReleasePlane(p);
  char tag[64];
  std::snprintf(tag, sizeof tag, "ARIB plane %u", rq.plane);
  if (!AllocDevice(bytes, tag, &p.buffer)) return kOutOfDeviceMemory;
  p.hasBuffer = 1;
  if (rq.secondMapWanted) {
    if (!AllocDevice(bytes, tag, &p.secondBuffer)) {
      ReleasePlane(p);
      return kOutOfDeviceMemory;
    }
    p.hasSecond = 1;
  }
  if ((rq.fmt & 0x7F) == 7) {
    if (!AllocDevice(kClutBlockWords * 4, tag, &p.clutBlock)) {
      ReleasePlane(p);
      return kOutOfDeviceMemory;
    }
    p.hasClut = 1;
    std::uint32_t words[kClutBlockWords] = {};
    if (rq.clutPresent) std::memcpy(words, rq.clut, sizeof rq.clut);
    std::memcpy(&words[ARIB_CLUT_WORDS + 2], "buuQ", 4);
    WriteDevice(p.clutBlock, words, sizeof words);
  }
  if (rq.clear) {
    ClearBuffer(p.buffer, bytes, bits, rq.clearColour);
    if (p.hasSecond) ClearBuffer(p.secondBuffer, bytes, bits, rq.clearColour);
  }
  QVGfxPixMap map{};
  map.w = static_cast<std::int32_t>(rq.w);
  map.h = static_cast<std::int32_t>(rq.h);
  map.pitch = pitch;
  map.fmt = rq.fmt;
  map.psize = static_cast<std::uint8_t>(bits);
  map.baseAddr = DeviceAddress(p.buffer);
  map.clut = p.hasClut ? DeviceAddress(p.clutBlock) : 0;
  p.created = p.attached = 1;
  p.owner = CallerHolder();
  p.map = map;
  if (p.hasSecond) {
    p.secondMap = map;
    p.secondMap.baseAddr = DeviceAddress(p.secondBuffer);
  }
  out->map = p.map;
  out->secondMap = p.secondMap;
  out->cpuPixMap = 0;  // the buffers are device memory
  return 0;
}

// Device memory offset of an attached pixmap's buffer (0 when it lies
// elsewhere).
std::uint32_t BufferOffset(const QVGfxPixMap& m) {
  const Addr base = m.baseAddr, start = QV_DEVICE_MEMORY_ADDRESS;
  if (base < start || base >= start + gfx::kDeviceMemorySize) return 0;
  return static_cast<std::uint32_t>(base - start);
}

void UpdateClut(const PlaneState& p, const std::uint32_t* colours, bool aycbcr) {
  if (!p.hasClut) return;
  const std::uint32_t at = p.clutBlock + (aycbcr ? (ARIB_CLUT_WORDS + 4) * 4 : 0);
  WriteDevice(at, colours, ARIB_CLUT_WORDS * 4);
}

template <typename T>
bool Read(const void* request, std::size_t length, T* out) {
  if (length < sizeof(T)) return false;
  std::memcpy(out, request, sizeof(T));
  return true;
}

template <typename T>
void Answer(void* response, std::size_t* response_length, const T& value) {
  std::memcpy(response, &value, sizeof value);
  *response_length = sizeof value;
}

void Dump(const State* st, int model) {
  std::printf("ARIB model %d: topology complete %s\n", model, st->topologyComplete[model] ? "yes" : "no");
  for (int i = 0; i < ARIB_PLANES_PER_MODEL; ++i) {
    const PlaneState& p = st->planes[model][i];
    if (!p.attached && !p.temporary && !p.hidden && p.batchDepth == 0) continue;
    std::printf("  plane %3d: %s%s %dx%d fmt %u flag %u%s\n", model * 100 + i,
                p.temporary ? "temporary" : "pixmap", p.attached ? "" : " (none)", p.map.w, p.map.h,
                p.map.fmt & 0x7F, p.planeFlag, p.hidden ? " hidden" : "");
  }
}

// One transaction on model `model`'s queue, as its handler sees it.
struct Txn {
  State* st;
  int model;
  std::uint32_t op;
  const void* request;
  std::size_t length;
  void* response;
  std::size_t* response_length;

  template <typename T>
  void Answer(const T& value) const {
    ::halyard::board::arib::Answer(response, response_length, value);
  }
  void Reply(std::uint32_t word) const { Answer(word); }
  void Log(std::uint32_t plane, const QVGfxRect& rect, std::uint32_t word) const {
    ::halyard::board::arib::Log(st, model, op, plane, rect, word);
  }
  // The plane of a request that names one; the library sends invalid numbers
  // to model 0's queue, where they find no plane.
  PlaneState* PlaneOf(std::uint32_t number) const {
    int m = 0, i = 0;
    if (!LocatePlane(number, &m, &i) || m != model) return nullptr;
    return &st->planes[m][i];
  }
};

constexpr QVGfxRect kNoRect{};

std::uint32_t NewTopology(const Txn& t, const AribNewTopologyRequest& rq) {
  t.Log(0, kNoRect, rq.model);
  std::memcpy(t.st->topology[t.model], rq.words, sizeof rq.words);
  t.st->topologyComplete[t.model] = 0;
  t.Reply(0);
  return 0;
}

std::uint32_t GetCompositionBufferSize(const Txn& t, const AribModelRequest& rq) {
  t.Log(0, kNoRect, rq.model);
  // The composition buffer of the model's display: width, height and
  // bytes per pixel.
  t.Answer(AribCompositionSizeResponse{1920, 1080, 4, {}, 0});
  return 0;
}

std::uint32_t CreatePlaneRequest(const Txn& t, const AribCreatePlaneRequest& rq) {
  t.Log(rq.plane, QVGfxRect{0, 0, static_cast<std::int32_t>(rq.w), static_cast<std::int32_t>(rq.h)}, rq.fmt);
  AribCreatePlaneResponse out{};
  int m = 0, i = 0;
  out.result = !LocatePlane(rq.plane, &m, &i) || m != t.model ? kNotFound : CreatePlane(t.st, m, i, rq, &out);
  t.Answer(out);
  return out.result;
}

std::uint32_t CreateTemporaryPlane(const Txn& t, const AribTemporaryPlaneRequest& rq) {
  t.Log(rq.plane, kNoRect, rq.first);
  PlaneState* p = t.PlaneOf(rq.plane);
  if (p != nullptr) p->temporary = 1;
  t.Reply(p != nullptr ? 0 : kNotFound);
  return 0;
}

std::uint32_t SetBlendTopology(const Txn& t, const AribBlendTopologyRequest& rq) {
  t.Log(rq.dstPlane, kNoRect, rq.count);
  bool ok = t.PlaneOf(rq.dstPlane) != nullptr && rq.count <= ARIB_MAX_BLEND_PLANES;
  for (std::uint32_t k = 0; ok && k < rq.count; ++k) ok = t.PlaneOf(rq.planes[k]) != nullptr;
  // Only a blend into the base plane reaches the output.
  if (ok && rq.dstPlane % 100 == 0) {
    t.st->blendCount[t.model] = rq.count;
    std::memcpy(t.st->blendPlanes[t.model], rq.planes, sizeof rq.planes);
    std::memcpy(t.st->blendSource[t.model], rq.first, sizeof rq.first);
    std::memcpy(t.st->blendDest[t.model], rq.second, sizeof rq.second);
  }
  t.Reply(ok ? 0 : kIllegalOperation);
  return 0;
}

std::uint32_t SetScaleTopology(const Txn& t, const AribScaleTopologyRequest& rq) {
  t.Log(rq.dstPlane, rq.first, rq.plane);
  PlaneState* p = t.PlaneOf(rq.plane);
  const bool ok = t.PlaneOf(rq.dstPlane) != nullptr && p != nullptr;
  if (ok) {
    p->scaled = 1;
    p->scaleDest = rq.first;
    p->scaleSource = rq.second;
  }
  t.Reply(ok ? 0 : kIllegalOperation);
  return 0;
}

std::uint32_t SetPlane(const Txn& t, const AribSetPlaneRequest& rq) {
  t.Log(rq.plane, rq.rect, rq.planeFlag);
  if (PlaneState* p = t.PlaneOf(rq.plane)) {
    p->attached = rq.map.baseAddr != 0;
    p->owner = CallerHolder();
    p->map = rq.map;
    p->planeFlag = rq.planeFlag;
    Mark(*p, rq.rect, RectMark::kShown);
  }
  return 0;
}

std::uint32_t TopologyComplete(const Txn& t, const AribModelOnlyRequest& rq) {
  t.Log(0, kNoRect, rq.model);
  t.st->topologyComplete[t.model] = 1;
  t.Reply(0);
  return 0;
}

std::uint32_t DeleteTopology(const Txn& t, const AribShortRequest& rq) {
  t.Log(0, kNoRect, rq.plane);
  for (PlaneState& p : t.st->planes[t.model]) ReleasePlane(p);
  t.st->topologyComplete[t.model] = 0;
  t.st->blendCount[t.model] = 0;
  t.Reply(0);
  return 0;
}

std::uint32_t DeletePlane(const Txn& t, const AribShortRequest& rq) {
  t.Log(rq.plane, kNoRect, 0);
  if (PlaneState* p = t.PlaneOf(rq.plane)) ReleasePlane(*p);
  return 0;
}

// The rectangle notices; the four that say how a rectangle now looks mark
// it, the adjustments are only logged.
std::uint32_t RectNotice(const Txn& t, const AribShortRequest& rq) {
  t.Log(rq.plane, rq.rect, rq.word);
  PlaneState* p = t.PlaneOf(rq.plane);
  if (p != nullptr && t.op >= kRectModified && t.op <= kRectTransparent)
    Mark(*p, rq.rect, t.op == kRectOpaque ? RectMark::kOpaque
                      : t.op == kRectTransparent ? RectMark::kTransparent : RectMark::kShown);
  return 0;
}

std::uint32_t BatchOrVisibility(const Txn& t, const AribShortRequest& rq) {
  t.Log(rq.plane, kNoRect, 0);
  if (PlaneState* p = t.PlaneOf(rq.plane)) {
    if (t.op == kBatchStart) ++p->batchDepth;
    if (t.op == kBatchEnd && p->batchDepth > 0) --p->batchDepth;
    if (t.op == kShowPlane || t.op == kHidePlane) p->hidden = t.op == kHidePlane;
  }
  return 0;
}

std::uint32_t InBatch(const Txn& t, const AribShortRequest& rq) {
  t.Log(rq.plane, kNoRect, 0);
  PlaneState* p = t.PlaneOf(rq.plane);
  t.Reply(p != nullptr && p->batchDepth > 0 ? 1 : 0);
  return 0;
}

std::uint32_t AnswerPlaneMap(const Txn& t, const AribSelectorRequest& rq) {
  t.Log(rq.plane, kNoRect, rq.selector);
  PlaneState* p = t.PlaneOf(rq.plane);
  QVGfxPixMap map{};
  if (p != nullptr && p->attached) map = p->map;
  t.Answer(map);
  return 0;
}

std::uint32_t GetPlaneMap(const Txn& t, const AribPlaneRequest& rq) {
  return AnswerPlaneMap(t, AribSelectorRequest{rq.opType, rq.plane, 0});
}

std::uint32_t UpdateClutRequest(const Txn& t, const AribClutRequest& rq) {
  t.Log(rq.plane, kNoRect, 0);
  if (PlaneState* p = t.PlaneOf(rq.plane)) UpdateClut(*p, rq.clut, t.op == kUpdateAYCbCrCLUT);
  return 0;
}

std::uint32_t GetPixelState(const Txn& t, const AribPixelStateRequest& rq) {
  t.Log(rq.plane, QVGfxRect{static_cast<std::int32_t>(rq.x), static_cast<std::int32_t>(rq.y), 1, 1}, 0);
  // 1 where the plane has a pixmap covering the pixel and is shown.
  PlaneState* p = t.PlaneOf(rq.plane);
  const bool on = p != nullptr && p->attached && !p->hidden && rq.x < static_cast<std::uint32_t>(p->map.w) &&
                  rq.y < static_cast<std::uint32_t>(p->map.h);
  t.Reply(on ? 1 : 0);
  return 0;
}

std::uint32_t GetNoOfPlanes(const Txn& t, const AribShortRequest& rq) {
  t.Log(0, kNoRect, rq.word);
  t.Reply(ARIB_PLANES_PER_MODEL);
  return 0;
}

std::uint32_t GetPlaneType(const Txn& t, const AribShortRequest& rq) {
  t.Log(rq.plane, kNoRect, 0);
  int m = 0, i = 0;
  std::uint32_t type = kNoPlane;
  if (LocatePlane(rq.plane, &m, &i) && m == t.model) {
    const PlaneState& p = t.st->planes[m][i];
    type = i == 0 ? kBasePlane : p.temporary ? kTemporaryPlane : kPixmapPlane;
  }
  t.Reply(type);
  return 0;
}

std::uint32_t AdjustUnScaledRectOneSide(const Txn& t, const AribOneSideRequest& rq) {
  t.Log(rq.plane, rq.rect, rq.side << 8 | rq.adjustFlag);
  return 0;
}

std::uint32_t DumpConfiguration(const Txn& t, const AribShortRequest& rq) {
  t.Log(0, kNoRect, rq.plane);
  Dump(t.st, t.model);
  return 0;
}

// A handler reads its request record; a request too short for it is
// served as one the composer does not know.
using TxnHandler = bool (*)(const Txn&, std::uint32_t*);

template <typename Rq, std::uint32_t (*Fn)(const Txn&, const Rq&)>
bool WithRecord(const Txn& t, std::uint32_t* result) {
  Rq rq;
  if (!Read(t.request, t.length, &rq)) return false;
  *result = Fn(t, rq);
  return true;
}

struct TxnEntry {
  std::uint32_t op;
  TxnHandler handler;
};

const TxnEntry kTransactions[] = {
    {kNewTopology, WithRecord<AribNewTopologyRequest, NewTopology>},
    {kGetCompositionBufferSize, WithRecord<AribModelRequest, GetCompositionBufferSize>},
    {kCreatePlane, WithRecord<AribCreatePlaneRequest, CreatePlaneRequest>},
    {kCreateTemporaryPlane, WithRecord<AribTemporaryPlaneRequest, CreateTemporaryPlane>},
    {kSetBlendTopology, WithRecord<AribBlendTopologyRequest, SetBlendTopology>},
    {kSetScaleTopology, WithRecord<AribScaleTopologyRequest, SetScaleTopology>},
    {kSetPlane, WithRecord<AribSetPlaneRequest, SetPlane>},
    {kTopologyComplete, WithRecord<AribModelOnlyRequest, TopologyComplete>},
    {kDeleteTopology, WithRecord<AribShortRequest, DeleteTopology>},
    {kDeletePlane, WithRecord<AribShortRequest, DeletePlane>},
    {kRectModified, WithRecord<AribShortRequest, RectNotice>},
    {kRectModifiedIfVisible, WithRecord<AribShortRequest, RectNotice>},
    {kRectOpaque, WithRecord<AribShortRequest, RectNotice>},
    {kRectNotOpaque, WithRecord<AribShortRequest, RectNotice>},
    {kRectTransparent, WithRecord<AribShortRequest, RectNotice>},
    {kAdjustRectSides, WithRecord<AribShortRequest, RectNotice>},
    {kAdjustScaledRect, WithRecord<AribShortRequest, RectNotice>},
    {kBatchStart, WithRecord<AribShortRequest, BatchOrVisibility>},
    {kBatchEnd, WithRecord<AribShortRequest, BatchOrVisibility>},
    {kShowPlane, WithRecord<AribShortRequest, BatchOrVisibility>},
    {kHidePlane, WithRecord<AribShortRequest, BatchOrVisibility>},
    {kInBatch, WithRecord<AribShortRequest, InBatch>},
    {kGetPlaneMap, WithRecord<AribPlaneRequest, GetPlaneMap>},
    {kGetAnyARIBModelPlane, WithRecord<AribSelectorRequest, AnswerPlaneMap>},
    {kUpdateCLUT, WithRecord<AribClutRequest, UpdateClutRequest>},
    {kUpdateAYCbCrCLUT, WithRecord<AribClutRequest, UpdateClutRequest>},
    {kGetPixelState, WithRecord<AribPixelStateRequest, GetPixelState>},
    {kGetNoOfPlanes, WithRecord<AribShortRequest, GetNoOfPlanes>},
    {kGetPlaneType, WithRecord<AribShortRequest, GetPlaneType>},
    {kAdjustUnScaledRectOneSide, WithRecord<AribOneSideRequest, AdjustUnScaledRectOneSide>},
    {kDumpConfiguration, WithRecord<AribShortRequest, DumpConfiguration>},
};

// One request of model `model`'s queue. Returns the transaction's result
// (the library reads the result words of the response records).
std::uint32_t Serve(int model, const void* request, std::size_t length, void* response,
                    std::size_t* response_length) {
  *response_length = 0;
  State* st = St();
  std::uint32_t op = 0;
  if (st == nullptr || !Read(request, length, &op)) return kNotFound;
  SharedLock lock(&st->lock);
  const Txn t{st, model, op, request, length, response, response_length};
  for (const TxnEntry& e : kTransactions) {
    std::uint32_t result = 0;
    if (e.op == op && e.handler(t, &result)) return result;
  }
  // A request the composer does not know, or one too short for its record.
  t.Log(0, kNoRect, static_cast<std::uint32_t>(length));
  return kIllegalOperation;
}

// --- the plane lock -----------------------------------------------------------

int TakePlane(Call& c, QVGfxAribPlaneLock* b) {
  int model = 0, index = 0;
  if (!LocatePlane(b->plane, &model, &index)) return Fail(EINVAL);
  auto* st = static_cast<State*>(c.state);
  const std::int32_t self = static_cast<std::int32_t>(::getpid());
  SharedLock lock(&st->lock);
  PlaneState& p = st->planes[model][index];
  // A holder that died gives the plane up; look again now and then, since
  // a dead process wakes nobody.
  while (p.lockOwner != 0 && p.lockOwner != self && HolderAlive(p.lockHolder)) {
    timespec deadline = DeadlineAfterMs(100);
    WaitShared(&st->released, lock, &deadline);
  }
  p.lockOwner = self;
  p.lockHolder = c.holder;
  ++st->takes;
  return 0;
}

int ReleasePlaneLock(Call& c, QVGfxAribPlaneLock* b) {
  int model = 0, index = 0;
  if (!LocatePlane(b->plane, &model, &index)) return Fail(EINVAL);
  auto* st = static_cast<State*>(c.state);
  SharedLock lock(&st->lock);
  PlaneState& p = st->planes[model][index];
  if (p.lockOwner != static_cast<std::int32_t>(::getpid())) return Fail(EPERM);
  p.lockOwner = 0;
  p.lockHolder = kBoardHolder;
  ++st->releases;
  BroadcastShared(&st->released);
  return 0;
}

int Load(void* state) {
  auto* st = static_cast<State*>(state);
  InitSharedMutex(&st->lock);
  InitSharedCond(&st->released);
  return 0;
}

void Unload(void* state) { BroadcastShared(&static_cast<State*>(state)->released); }

// The planes an ended process made or set go, with their buffers; the
// plane locks it held are given up.
void Release(void* state, Holder holder) {
  auto* st = static_cast<State*>(state);
  SharedLock lock(&st->lock);
  bool unlocked = false;
  for (auto& model : st->planes) {
    for (PlaneState& p : model) {
      if (p.owner == holder) ReleasePlane(p);
      if (p.lockHolder == holder && p.lockOwner != 0) {
        p.lockOwner = 0;
        p.lockHolder = kBoardHolder;
        unlocked = true;
      }
    }
  }
  if (unlocked) BroadcastShared(&st->released);
}

void Status(const void* state, std::string& out) {
  const auto* st = static_cast<const State*>(state);
  int planes = 0, held = 0;
  for (const auto& model : st->planes)
    for (const PlaneState& p : model) {
      planes += p.attached;
      held += p.lockOwner != 0;
    }
  out += "arib composer: " + std::to_string(planes) + " planes with pixmaps, " + std::to_string(held) +
         " locked, " + std::to_string(st->logCount) + " requests\n";
}

const RequestHandler kRequests[] = {
    {QVGFX_ARIB_TAKE_PLANE, WithBlock<TakePlane>},
    {QVGFX_ARIB_RELEASE_PLANE, WithBlock<ReleasePlaneLock>},
};

// The composer's queues are served in the sender's request in every process.
const bool kServersRegistered = [] {
  for (int m = 0; m < kModels; ++m)
    osal::SetKernelTransactionServer(osal::kAribQueueNames[m],
                                     [m](const void* rq, std::size_t n, void* rs, std::size_t* rn) {
                                       return Serve(m, rq, n, rs, rn);
                                     });
  return true;
}();

}  // namespace

bool Plane(int model, int index, PlaneView* out) {
  State* st = St();
  if (st == nullptr || model < 0 || model >= kModels || index < 0 || index >= ARIB_PLANES_PER_MODEL) return false;
  SharedLock lock(&st->lock);
  const auto& p = st->planes[model][index];
  *out = PlaneView{p.created != 0, p.attached != 0, p.temporary != 0, p.hidden != 0, p.batchDepth,
                   static_cast<std::uint32_t>(p.map.w), static_cast<std::uint32_t>(p.map.h), p.map.pitch,
                   p.map.fmt, p.planeFlag, BufferOffset(p.map), p.lockOwner};
  return true;
}

std::vector<Layer> Layers(int model) {
  std::vector<Layer> out;
  State* st = St();
  if (st == nullptr || model < 0 || model >= kModels) return out;
  SharedLock lock(&st->lock);
  auto add = [&](int index, const QVGfxRect* source, const QVGfxRect* dest) {
    const PlaneState& p = st->planes[model][index];
    const Addr start = QV_DEVICE_MEMORY_ADDRESS;
    if (!p.attached || p.hidden || p.map.baseAddr < start || p.map.w <= 0 || p.map.h <= 0) return;
    Layer l;
    l.map = p.map;
    l.bufferOffset = static_cast<std::uint32_t>(p.map.baseAddr - start);
    l.hasClut = p.map.clut >= start && p.map.clut - start < gfx::kDeviceMemorySize;
    l.clutOffset = l.hasClut ? static_cast<std::uint32_t>(p.map.clut - start) : 0;
    l.source = source != nullptr ? *source : p.scaled ? p.scaleSource : QVGfxRect{0, 0, p.map.w, p.map.h};
    l.wholeOutput = dest == nullptr && !p.scaled;
    l.dest = dest != nullptr ? *dest : p.scaleDest;
    l.marks.assign(p.marks, p.marks + p.markCount);
    out.push_back(std::move(l));
  };
  if (st->blendCount[model] > 0) {
    for (std::uint32_t k = 0; k < st->blendCount[model]; ++k) {
      int m = 0, i = 0;
      if (LocatePlane(st->blendPlanes[model][k], &m, &i) && m == model)
        add(i, &st->blendSource[model][k], &st->blendDest[model][k]);
    }
  } else {
    for (int i = 0; i < ARIB_PLANES_PER_MODEL; ++i) add(i, nullptr, nullptr);
  }
  return out;
}

int RequestLog(RequestRecord* out, int max) {
  State* st = St();
  if (st == nullptr) return 0;
  SharedLock lock(&st->lock);
  const std::uint64_t first = st->logCount > kLogSize ? st->logCount - kLogSize : 0;
  int n = 0;
  for (std::uint64_t k = first; k < st->logCount && n < max; ++k) out[n++] = st->log[k % kLogSize];
  return n;
}

void ClearRequestLog() {
  State* st = St();
  if (st == nullptr) return;
  SharedLock lock(&st->lock);
  st->logCount = 0;
}

void LockCounts(std::uint32_t* takes, std::uint32_t* releases) {
  State* st = St();
  *takes = st != nullptr ? st->takes : 0;
  *releases = st != nullptr ? st->releases : 0;
}

std::string Describe() {
  State* st = St();
  if (st == nullptr) return "";
  std::string out;
  Status(st, out);
  return out;
}

HALYARD_DRIVER(gfx_arib, kRequests,
               .name = "gfx.arib", .node = "/dev/QVGFX", .state_size = sizeof(State), .load = Load,
               .unload = Unload, .status = Status, .release = Release)

}  // namespace halyard::board::arib
