// Client of the ARIB plane composer (see arib_library.h).
#include "arib_library.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "QVClut.h"
#include "QVScalePortion.h"
#include "graphics_library.h"
#include "halyard/board/arib.h"
#include "halyard/board/board.h"
#include "os_kernel.h"
#include "sysinit.h"

namespace arib = halyard::board::arib;

static_assert(sizeof(QVPixMap) == sizeof(QVGfxPixMap) && offsetof(QVPixMap, baseAddr) == offsetof(QVGfxPixMap, baseAddr) &&
                  offsetof(QVPixMap, clut) == offsetof(QVGfxPixMap, clut),
              "plane pixmaps travel in the driver's record layout");

namespace {

constexpr const char* kFile = "Linux/ulib/arib_library";

// One entry of the per-process plane table.
struct PlaneEntry {
  int32_t ownerPid;    // holder of the plane lock in this process; -1 after the last give
  uint32_t takeCount;
  QVPixMap planeMap;   // as the composer last reported it, or as last attached
  QVPixMap secondMap;
};
PlaneEntry ArrayOfPlane[2][ARIB_PLANES_PER_MODEL];

bool ValidModel(uint32_t model) { return model < 2; }

// Plain path: the send alone.
void Send(int model, const void* request, uint32_t length, void* response, uint32_t responseLength) {
  uint32_t received = 0;
  OS_SendTransaction(aribTransactionQid[model], request, length, response, responseLength, &received);
}
uint32_t SendNoResponse(int model, const void* request, uint32_t length) {
  return OS_SendTransaction_NoResponse(aribTransactionQid[model], request, length);
}

// Guarded path: a wrong operation type or a failed send stops the process.
void doAribTransaction(int model, const void* request, uint32_t length, void* response, uint32_t responseLength) {
  uint32_t op = 0;
  std::memcpy(&op, request, sizeof op);
  if (op < arib::kFirstOp || op > arib::kLastOp) AssertPrint(kFile, 181, "Wrong OpType\n");
  if (response != nullptr) {
    uint32_t received = 0;
    uint32_t r = OS_SendTransaction(aribTransactionQid[model], request, length, response, responseLength, &received);
    if (r != 0) {
      std::printf("doAribTransaction: OS_SendTransaction returned :%s\n", ErrorString(r));
      AssertPrint(kFile, 190, "doAribTransaction: OS_SendTransaction failed\n");
    }
    return;
  }
  uint32_t r = OS_SendTransaction_NoResponse(aribTransactionQid[model], request, length);
  if (r != 0) {
    std::printf("doAribTransaction: OS_SendTransaction_NoResponse returned :%s\n", ErrorString(r));
    AssertPrint(kFile, 199, "doAribTransaction: OS_SendTransaction_NoResponse failed\n");
  }
}

AribShortRequest Short(uint32_t op, const QV_RECT* rect, uint32_t plane, uint32_t word = 0) {
  AribShortRequest rq{};
  rq.opType = op;
  if (rect != nullptr) rq.rect = QVGfxRect{rect->x, rect->y, rect->w, rect->h};
  rq.plane = plane;
  rq.word = word;
  return rq;
}

// The five rectangle states.
ErrCode doARIBRectAPI(uint32_t op, const QV_RECT* rect, uint32_t plane) {
  int model = 0, index = 0;
  if (!arib::LocatePlane(plane, &model, &index)) {
    std::printf("doARIBRectAPI: Invalid Plane Number\n");
    return notFoundError;
  }
  AribShortRequest rq = Short(op, rect, plane);
  doAribTransaction(model, &rq, sizeof rq, nullptr, 0);
  return noError;
}

void RectAPI(uint32_t op, const QV_RECT* rect, uint32_t plane, const char* name) {
  ErrCode r = doARIBRectAPI(op, rect, plane);
  if (r != noError) std::printf("%s: doARIBRectAPI returned %s\n", name, ErrorString(r));
}

// Batch start and end, show and hide.
void PlaneAPI(uint32_t op, uint32_t plane, const char* name) {
  int model = 0, index = 0;
  if (!arib::LocatePlane(plane, &model, &index)) {
    std::printf("doARIBPlaneAPI: Invalid Plane Number\n");
    std::printf("%s: doARIBPlaneAPI returned %s\n", name, ErrorString(notFoundError));
    return;
  }
  AribShortRequest rq = Short(op, nullptr, plane);
  doAribTransaction(model, &rq, sizeof rq, nullptr, 0);
}

// The two side adjustments: an invalid plane still goes to model 0.
void AdjustAPI(uint32_t op, const QV_RECT* rect, uint32_t plane, int8_t adjustFlag, const char* failureLine) {
  int model = 0, index = 0;
  const bool valid = arib::LocatePlane(plane, &model, &index);
  if (!valid) std::printf("ARIB5Plane_AdjustRectSides: Invalid Plane Number\n");
  AribShortRequest rq = Short(op, rect, plane, static_cast<uint32_t>(static_cast<int32_t>(adjustFlag)));
  doAribTransaction(valid ? model : 0, &rq, sizeof rq, nullptr, 0);
  if (!valid) std::printf(failureLine, ErrorString(notFoundError));
}

// Model of a plane for the operations that send an invalid number to model
// 0 after printing `message`.
int ModelOrZero(uint32_t plane, const char* message, bool* valid = nullptr, int* index = nullptr) {
  int model = 0, i = 0;
  const bool ok = arib::LocatePlane(plane, &model, &i);
  if (!ok) std::printf("%s", message);
  if (valid != nullptr) *valid = ok;
  if (index != nullptr) *index = i;
  return ok ? model : 0;
}

uint32_t WordAnswer(int model, const void* request, uint32_t length, bool guarded) {
  uint32_t word = 0;
  if (guarded)
    doAribTransaction(model, request, length, &word, sizeof word);
  else
    Send(model, request, length, &word, sizeof word);
  return word;
}

void ToDriver(const QVPixMap* from, QVGfxPixMap* to) { std::memcpy(to, from, sizeof *to); }
void FromDriver(const QVGfxPixMap* from, QVPixMap* to) { std::memcpy(to, from, sizeof *to); }

// The shared part of the two map fetches.
QVPixMap* FetchMap(uint32_t op, uint32_t plane, uint32_t selector) {
  bool valid = false;
  int index = 0;
  int model = ModelOrZero(plane, "ARIB5Plane_GetPlaneMap: Invalid Plane Number\n", &valid, &index);
  QVGfxPixMap answer{};
  answer.baseAddr = 0;  // a failed send leaves the block as it was
  if (op == arib::kGetPlaneMap) {
    AribPlaneRequest rq{op, plane};
    Send(model, &rq, sizeof rq, &answer, sizeof answer);
  } else {
    AribSelectorRequest rq{op, plane, selector};
    Send(model, &rq, sizeof rq, &answer, sizeof answer);
  }
  if (!valid) return nullptr;
  QVPixMap& entry = ArrayOfPlane[model][index].planeMap;
  if (answer.baseAddr == 0) {
    std::memset(&entry, 0, sizeof entry);
    return nullptr;
  }
  FromDriver(&answer, &entry);
  return &entry;
}

void UpdateClut(uint32_t op, uint32_t plane, const uint32_t* colours) {
  if (colours == nullptr) return;
  int model = 0, index = 0;
  if (!arib::LocatePlane(plane, &model, &index)) std::printf("UpdateCLUT: Invalid Plane Number\n");
  QVPixMap* map = nullptr;
  ARIB5Plane_GetPlaneMap(plane, &map);
  if (map == nullptr) {
    std::printf("UpdateCLUT: No PixMap for this plane\n");
    return;
  }
  AribClutRequest rq{};
  rq.opType = op;
  rq.plane = plane;
  uint32_t n = QVClutSize(map->fmt);
  if (n > ARIB_CLUT_WORDS) n = ARIB_CLUT_WORDS;
  std::memcpy(rq.clut, colours, n * sizeof(uint32_t));
  doAribTransaction(model, &rq, sizeof rq, nullptr, 0);
}

// The lock requests on the graphics device node.
int doAribIoctl(uint32_t request, void* argument) {
  if (!GraphicsInit()) {
    std::printf("doAribIoctl: GraphicsInit failed \n");
    return -1;
  }
  if (do_memory_ioctl(request, argument) < 0) {
    int err = errno;
    std::printf("doAribIoctl: ioctl returned %s\n", std::strerror(err));
    return err;
  }
  return 0;
}

// Pixel value for the dump.
uint32_t getPixVal(const QVPixMap* map, int32_t x, int32_t y) {
  if (map == nullptr || map->baseAddr == nullptr) return 0;
  const auto* row = static_cast<const uint8_t*>(map->baseAddr) + static_cast<size_t>(y) * map->pitch * 4;
  uint32_t v = 0;
  if (map->psize == 32) {
    std::memcpy(&v, row + 4 * static_cast<size_t>(x), 4);
  } else if ((map->fmt & 0x7F) == YCbCr) {
    std::memcpy(&v, row + 4 * static_cast<size_t>(x / 2), 4);
  } else if ((map->fmt & 0x7F) == INDEX8) {
    if (map->clut != nullptr) v = map->clut[row[x]];
  } else {
    std::printf("unsupported pixmap format %d\n", map->fmt);
  }
  return v;
}

void printMapPixelsWH(const QVPixMap* map, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (map == nullptr || h == 0) return;
  for (int32_t r = y; r < y + h; ++r) {
    std::printf(" ");
    int n = 0;
    for (int32_t c = x; c < x + w; ++c) {
      std::printf("[%d %d] = %08x\t", c, r, getPixVal(map, c, r));
      std::printf(++n % 4 == 0 ? "\n " : " ");
    }
    std::printf("\n");
  }
}

QV_RECT RectOf(int32_t x, int32_t y, int32_t w, int32_t h) { return QV_RECT{x, y, w, h}; }

}  // namespace

extern "C" {

ErrCode ARIB5Plane_CreatePlane(uint32_t plane, uint32_t w, uint32_t h, uint8_t fmt, const uint32_t* clutColours,
                               uint8_t clear, uint32_t clearColour, uint8_t flags, uint32_t option,
                               QVPixMap** map, QVPixMap** secondMap, uint8_t* cpuPixMap) {
  bool valid = false;
  int index = 0;
  int model = ModelOrZero(plane, "ARIB5Plane_CreatePlane: Invalid Plane Number\n", &valid, &index);
  AribCreatePlaneRequest rq{};
  AribCreatePlaneResponse rs{};
  rq.opType = arib::kCreatePlane;
  rq.plane = plane;
  rq.w = w;
  rq.h = h;
  if (clutColours != nullptr) {
    uint32_t n = QVClutSize(fmt);
    if (n > ARIB_CLUT_WORDS) n = ARIB_CLUT_WORDS;
    std::memcpy(rq.clut, clutColours, n * sizeof(uint32_t));
    rq.clutPresent = 1;
  }
  rq.clearColour = clearColour;
  rq.option = option;
  rq.flags = flags;
  rq.clear = clear;
  rq.fmt = fmt;
  rq.mapWanted = map != nullptr;
  rq.secondMapWanted = secondMap != nullptr;
  Send(model, &rq, sizeof rq, &rs, sizeof rs);
  const ErrCode result = static_cast<ErrCode>(rs.result);
  if (!valid || result >= generalError) return result;
  PlaneEntry& e = ArrayOfPlane[model][index];
  FromDriver(&rs.map, &e.planeMap);
  FromDriver(&rs.secondMap, &e.secondMap);
  if (map != nullptr) *map = &e.planeMap;
  if (secondMap != nullptr) *secondMap = &e.secondMap;
  if (cpuPixMap != nullptr) *cpuPixMap = rs.cpuPixMap;
  return result;
}

ErrCode ARIB5Plane_SetPlane(uint32_t plane, const QVPixMap* map, const QV_RECT* rect, uint32_t planeFlag) {
  bool valid = false;
  int index = 0;
  int model = ModelOrZero(plane, "ARIB5Plane_SetPlane: Invalid Plane Number\n", &valid, &index);
  if (rect != nullptr && rect->x == -1 && rect->y == -1 && rect->w == -1 && rect->h == -1)
    AssertPrint(kFile, 402, "r is invalid");
  AribSetPlaneRequest rq{};
  rq.opType = arib::kSetPlane;
  rq.plane = plane;
  if (map != nullptr) {
    ToDriver(map, &rq.map);
    if (valid) ArrayOfPlane[model][index].planeMap = *map;
  } else {
    rq.map.baseAddr = 0;
    if (valid) ArrayOfPlane[model][index].planeMap.baseAddr = nullptr;
  }
  rq.rect = rect != nullptr ? QVGfxRect{rect->x, rect->y, rect->w, rect->h} : QVGfxRect{-1, -1, -1, -1};
  rq.planeFlag = planeFlag;
  return static_cast<ErrCode>(SendNoResponse(model, &rq, sizeof rq));
}

void ARIB5Plane_DeletePlane(uint32_t plane) {
  bool valid = false;
  int index = 0;
  int model = ModelOrZero(plane, "ARIB5Plane_DeletePlane: Invalid Plane Number\n", &valid, &index);
  AribShortRequest rq = Short(arib::kDeletePlane, nullptr, plane);
  SendNoResponse(model, &rq, sizeof rq);
  if (valid) std::memset(&ArrayOfPlane[model][index].planeMap, 0, sizeof(QVPixMap));
}

ErrCode ARIB5Plane_CreateTemporaryPlane(uint32_t plane, uint32_t first, uint32_t second) {
  int model = ModelOrZero(plane, "ARIB5Plane_CreateTemporaryPlane: Invalid Plane Number\n");
  AribTemporaryPlaneRequest rq{arib::kCreateTemporaryPlane, plane, first, second, 0};
  return static_cast<ErrCode>(WordAnswer(model, &rq, sizeof rq, false));
}

ErrCode ARIB5Plane_NewTopology(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3, uint32_t w4, uint32_t w5,
                               uint32_t w6, uint32_t model) {
  if (!ValidModel(model)) return illegalOperationError;
  AribNewTopologyRequest rq{arib::kNewTopology, {w0, w1, w2, w3, w4, w5, w6}, model, 0};
  return static_cast<ErrCode>(WordAnswer(static_cast<int>(model), &rq, sizeof rq, false));
}

ErrCode ARIB5Plane_SetBlendTopology(uint32_t dstPlane, uint32_t n, const uint32_t* planes,
                                    const QV_RECT* firstRects, const QV_RECT* secondRects) {
  if (n > ARIB_MAX_BLEND_PLANES || (n > 0 && (planes == nullptr || firstRects == nullptr || secondRects == nullptr)))
    return illegalOperationError;
  int model = ModelOrZero(dstPlane, "ARIB5Plane_SetBlendTopology: Invalid dst Plane Number\n");
  AribBlendTopologyRequest rq{};
  rq.opType = arib::kSetBlendTopology;
  rq.dstPlane = dstPlane;
  rq.count = n;
  for (uint32_t i = 0; i < n; ++i) {
    rq.planes[i] = planes[i];
    rq.first[i] = QVGfxRect{firstRects[i].x, firstRects[i].y, firstRects[i].w, firstRects[i].h};
    rq.second[i] = QVGfxRect{secondRects[i].x, secondRects[i].y, secondRects[i].w, secondRects[i].h};
  }
  return static_cast<ErrCode>(WordAnswer(model, &rq, sizeof rq, false));
}

ErrCode ARIB5Plane_SetScaleTopology(uint32_t dstPlane, const QV_RECT* firstRect, uint32_t plane,
                                    const QV_RECT* secondRect) {
  if (firstRect == nullptr || secondRect == nullptr) return illegalOperationError;
  int model = ModelOrZero(dstPlane, "ARIB5Plane_SetScaleTopology: Invalid dst Plane Number\n");
  AribScaleTopologyRequest rq{arib::kSetScaleTopology, dstPlane,
                              QVGfxRect{firstRect->x, firstRect->y, firstRect->w, firstRect->h}, plane,
                              QVGfxRect{secondRect->x, secondRect->y, secondRect->w, secondRect->h}, 0};
  return static_cast<ErrCode>(WordAnswer(model, &rq, sizeof rq, false));
}

ErrCode ARIB5Plane_TopologyComplete(uint32_t model) {
  if (!ValidModel(model)) return illegalOperationError;
  AribModelOnlyRequest rq{arib::kTopologyComplete, model, 0};
  return static_cast<ErrCode>(WordAnswer(static_cast<int>(model), &rq, sizeof rq, false));
}

void ARIB5Plane_DeleteTopology(uint32_t model, int8_t flag) {
  if (!ValidModel(model)) return;
  AribShortRequest rq = Short(arib::kDeleteTopology, nullptr, static_cast<uint32_t>(static_cast<int32_t>(flag)),
                              model);
  WordAnswer(static_cast<int>(model), &rq, sizeof rq, false);
  for (PlaneEntry& e : ArrayOfPlane[model]) std::memset(&e.planeMap, 0, sizeof e.planeMap);
}

void ARIB5Plane_GetPlaneMap(uint32_t plane, QVPixMap** map) {
  QVPixMap* found = FetchMap(arib::kGetPlaneMap, plane, 0);
  if (map != nullptr) *map = found;
}

QVPixMap* ARIB5Plane_GetAnyARIBModelPlane(uint32_t plane, uint32_t selector) {
  return FetchMap(arib::kGetAnyARIBModelPlane, plane, selector);
}

void ARIB5Plane_UpdateCLUT(uint32_t plane, const uint32_t* colours) { UpdateClut(arib::kUpdateCLUT, plane, colours); }
void ARIB5Plane_UpdateAYCbCrCLUT(uint32_t plane, const uint32_t* colours) {
  UpdateClut(arib::kUpdateAYCbCrCLUT, plane, colours);
}

void ARIB5Plane_RectModified(const QV_RECT* rect, uint32_t plane) {
  RectAPI(arib::kRectModified, rect, plane, "ARIB5Plane_RectModified");
}
void ARIB5Plane_RectModifiedIfVisible(const QV_RECT* rect, uint32_t plane) {
  RectAPI(arib::kRectModifiedIfVisible, rect, plane, "ARIB5Plane_RectModifiedIfVisible");
}
void ARIB5Plane_RectOpaque(const QV_RECT* rect, uint32_t plane) {
  RectAPI(arib::kRectOpaque, rect, plane, "ARIB5Plane_RectOpaque");
}
void ARIB5Plane_RectNotOpaque(const QV_RECT* rect, uint32_t plane) {
  RectAPI(arib::kRectNotOpaque, rect, plane, "ARIB5Plane_RectNotOpaque");
}
void ARIB5Plane_RectTransparent(const QV_RECT* rect, uint32_t plane) {
  RectAPI(arib::kRectTransparent, rect, plane, "ARIB5Plane_RectTransparent");
}

void ARIB5Plane_AdjustRectSides(const QV_RECT* rect, uint32_t plane, int8_t adjustFlag) {
  AdjustAPI(arib::kAdjustRectSides, rect, plane, adjustFlag,
            "ARIB5Plane_AdjustRectSides:  doARIBAdjustAPI returned %s\n");
}
void ARIB5Plane_AdjustScaledRect(const QV_RECT* rect, uint32_t plane, int8_t adjustFlag) {
  AdjustAPI(arib::kAdjustScaledRect, rect, plane, adjustFlag,
            "ARIB5Plane_AdjustScaledRect: doARIBAdjustAPI returned %s\n");
}

void ARIB5Plane_AdjustUnScaledRectOneSide(const QV_RECT* rect, uint32_t plane, uint32_t side, uint8_t adjustFlag) {
  if (rect == nullptr) AssertPrint(kFile, 640, "Rect in NULL");
  int model = ModelOrZero(plane, "ARIB5Plane_AdjustUnScaledRectOneSide: Invalid Plane Number\n");
  AribOneSideRequest rq{};
  rq.opType = arib::kAdjustUnScaledRectOneSide;
  rq.rect = QVGfxRect{rect->x, rect->y, rect->w, rect->h};
  rq.side = side;
  rq.adjustFlag = adjustFlag;
  rq.plane = plane;
  doAribTransaction(model, &rq, sizeof rq, nullptr, 0);
}

void ARIB5Plane_BatchStart(uint32_t plane) { PlaneAPI(arib::kBatchStart, plane, "ARIB5Plane_BatchStart"); }
void ARIB5Plane_BatchEnd(uint32_t plane) { PlaneAPI(arib::kBatchEnd, plane, "ARIB5Plane_BatchEnd"); }
void ARIB5Plane_ShowPlane(uint32_t plane) { PlaneAPI(arib::kShowPlane, plane, "ARIB5Plane_ShowPlane"); }
void ARIB5Plane_HidePlane(uint32_t plane) { PlaneAPI(arib::kHidePlane, plane, "ARIB5Plane_HidePlane"); }

uint8_t ARIB5Plane_InBatch(uint32_t plane) {
  int model = ModelOrZero(plane, "ARIB5Plane_InBatch: Invalid Plane Number\n");
  AribShortRequest rq = Short(arib::kInBatch, nullptr, plane);
  return static_cast<uint8_t>(WordAnswer(model, &rq, sizeof rq, false) & 0xFF);
}

uint32_t ARIB5Plane_GetNoOfPlanesExtended(uint32_t model) {
  if (!ValidModel(model)) return 0;
  AribShortRequest rq = Short(arib::kGetNoOfPlanes, nullptr, 0, model);
  return WordAnswer(static_cast<int>(model), &rq, sizeof rq, false);
}
uint32_t ARIB5Plane_GetNoOfPlanes(void) { return ARIB5Plane_GetNoOfPlanesExtended(0); }

uint32_t ARIB5Plane_GetPlaneType(uint32_t plane) {
  int model = 0, index = 0;
  if (!arib::LocatePlane(plane, &model, &index)) {
    std::printf("ARIB5Plane_GetPlaneType: Invalid plane\n");
    return arib::kNoPlane;
  }
  AribShortRequest rq = Short(arib::kGetPlaneType, nullptr, plane);
  return WordAnswer(model, &rq, sizeof rq, true);
}

ErrCode ARIB5Plane_GetCompositionBufferSizeExtended(uint32_t* first, uint32_t* second, uint8_t* third,
                                                    uint32_t model) {
  if (!ValidModel(model)) return illegalOperationError;
  AribModelRequest rq{arib::kGetCompositionBufferSize, model};
  AribCompositionSizeResponse rs{};
  Send(static_cast<int>(model), &rq, sizeof rq, &rs, sizeof rs);
  *first = rs.first;
  *second = rs.second;
  *third = rs.third;
  return static_cast<ErrCode>(rs.result);
}
ErrCode ARIB5Plane_GetCompositionBufferSize(uint32_t* first, uint32_t* second, uint8_t* third) {
  return ARIB5Plane_GetCompositionBufferSizeExtended(first, second, third, 0);
}

uint32_t ARIB5Plane_GetPixelState(uint32_t plane, uint32_t x, uint32_t y) {
  int model = ModelOrZero(plane, "ARIB5Plane_GetPixelState: Invalid Plane Number\n");
  AribPixelStateRequest rq{arib::kGetPixelState, x, y, plane};
  return WordAnswer(model, &rq, sizeof rq, true);
}

ErrCode DumpAribConfiguration(uint32_t word, uint32_t model) {
  if (!ValidModel(model)) return illegalOperationError;
  AribShortRequest rq = Short(arib::kDumpConfiguration, nullptr, word, model);
  return static_cast<ErrCode>(SendNoResponse(static_cast<int>(model), &rq, sizeof rq));
}

void ARIB5Plane_TakePlane(uint32_t plane) {
  int model = 0, index = 0;
  if (!arib::LocatePlane(plane, &model, &index)) {
    std::printf("ARIB5Plane_TakePlane: Invalid Plane Number\n");
    return;
  }
  PlaneEntry& e = ArrayOfPlane[model][index];
  const int32_t self = static_cast<int32_t>(getpid());
  if (e.ownerPid == self) {
    ++e.takeCount;
    return;
  }
  QVGfxAribPlaneLock rq{plane};
  doAribIoctl(QVGFX_ARIB_TAKE_PLANE, &rq);  // a failed take still counts as taken
  e.ownerPid = self;
  e.takeCount = 1;
}

int ARIB5Plane_GivePlane(uint32_t plane) {
  int model = 0, index = 0;
  if (!arib::LocatePlane(plane, &model, &index)) {
    std::printf("ARIB5Plane_GivePlane: Invalid Plane Number\n");
    return 0;
  }
  PlaneEntry& e = ArrayOfPlane[model][index];
  if (e.ownerPid != static_cast<int32_t>(getpid())) AssertPrint(kFile, 880, "This process has not taken the sema4\n");
  if (--e.takeCount > 0) return static_cast<int>(e.takeCount);
  e.ownerPid = -1;
  QVGfxAribPlaneLock rq{plane};
  return doAribIoctl(QVGFX_ARIB_RELEASE_PLANE, &rq);
}

void ATM_mod(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t plane) {
  QV_RECT r = RectOf(x, y, w, h);
  ARIB5Plane_RectModified(&r, plane);
}
void ATM_tr(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t plane) {
  QV_RECT r = RectOf(x, y, w, h);
  ARIB5Plane_RectTransparent(&r, plane);
}
void ATM_opq(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t plane) {
  QV_RECT r = RectOf(x, y, w, h);
  ARIB5Plane_RectOpaque(&r, plane);
}
void ATM_nopq(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t plane) {
  QV_RECT r = RectOf(x, y, w, h);
  ARIB5Plane_RectNotOpaque(&r, plane);
}
void ATM_modif(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t plane) {
  QV_RECT r = RectOf(x, y, w, h);
  ARIB5Plane_RectModifiedIfVisible(&r, plane);
}
void ATM_hide(uint32_t plane) { ARIB5Plane_HidePlane(plane); }
void ATM_show(uint32_t plane) { ARIB5Plane_ShowPlane(plane); }
void ATM_Stop(void) {
  for (uint32_t p = 1; p <= 32; ++p) ARIB5Plane_TakePlane(p);
}
void ATM_Start(void) {
  for (uint32_t p = 32; p >= 1; --p) ARIB5Plane_GivePlane(p);
}

void printPixelsPlane(uint32_t plane, int32_t x, int32_t y, int32_t w, int32_t h) {
  QVPixMap* map = ARIB5Plane_GetAnyARIBModelPlane(plane, 0);
  if (map == nullptr) return;
  std::printf("For plane %d: (%d, %d, %d, %d)\n", plane, x, y, w, h);
  printMapPixelsWH(map, x, y, w, h);
}

void printPixelsAllPlane(int32_t x, int32_t y, int32_t w, int32_t h) {
  for (uint32_t p = 1; p <= 32; ++p) printPixelsPlane(p, x, y, w, h);
  printPixelsPlane(0, x, y, w, h);
}

void FindDPRectTest(int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH, int32_t x, int32_t y, int32_t w,
                    int32_t h) {
  const QV_RECT srcRef{0, 0, srcW, srcH}, dstRef{0, 0, dstW, dstH}, srcPortion{x, y, w, h};
  QV_RECT dstPortion{};
  FindDstPortionRect(&srcRef, &dstRef, &srcPortion, &dstPortion);
  std::printf("src reference [%d, %d, %d, %d], dst reference [%d, %d, %d, %d]\n", srcRef.x, srcRef.y, srcRef.w,
              srcRef.h, dstRef.x, dstRef.y, dstRef.w, dstRef.h);
  std::printf("src portion [%d, %d, %d, %d], dst portion [%d, %d, %d, %d]\n", srcPortion.x, srcPortion.y,
              srcPortion.w, srcPortion.h, dstPortion.x, dstPortion.y, dstPortion.w, dstPortion.h);
}

void FindSPRectTest(int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH, int32_t x, int32_t y, int32_t w,
                    int32_t h) {
  const QV_RECT srcRef{0, 0, srcW, srcH}, dstRef{0, 0, dstW, dstH}, dstPortion{x, y, w, h};
  QV_RECT srcPortion{};
  FindSrcPortionRect(&srcRef, &dstRef, &srcPortion, &dstPortion);
  std::printf("src reference [%d, %d, %d, %d], dst reference [%d, %d, %d, %d]\n", srcRef.x, srcRef.y, srcRef.w,
              srcRef.h, dstRef.x, dstRef.y, dstRef.w, dstRef.h);
  std::printf("dst portion [%d, %d, %d, %d], src portion [%d, %d, %d, %d]\n", dstPortion.x, dstPortion.y,
              dstPortion.w, dstPortion.h, srcPortion.x, srcPortion.y, srcPortion.w, srcPortion.h);
}

}  // extern "C"
