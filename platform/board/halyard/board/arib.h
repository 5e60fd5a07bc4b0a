// The ARIB plane composer of the graphics driver: the request records that
// travel on its two transaction queues (one per display model), the plane
// lock requests on "/dev/QVGFX", and a board-side view for tests and
// qvboard. Shared by the library and the simulated driver.
//
// Host layout: the records keep the field order of the 32-bit board, but a
// pixmap travels as the host's QVGfxPixMap (pointer-sized address fields),
// so the records carrying one are larger than on the board; records without
// pixmaps have the board's sizes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "halyard/board/gfx_blitter.h"

extern "C" {

enum QVGfxAribRequest : uint32_t {
  QVGFX_ARIB_TAKE_PLANE = 0x80000,     // returns when the caller holds the plane
  QVGFX_ARIB_RELEASE_PLANE = 0x80001,
};
struct QVGfxAribPlaneLock { uint32_t plane; };

#define ARIB_PLANES_PER_MODEL 33
#define ARIB_MAX_BLEND_PLANES 33
#define ARIB_CLUT_WORDS 256

// The short record of most operations.
struct AribShortRequest {
  uint32_t opType;
  QVGfxRect rect;
  uint32_t plane;  // or another word, by operation
  uint32_t word;
};
static_assert(sizeof(AribShortRequest) == 28);

struct AribNewTopologyRequest { uint32_t opType, words[7], model, spare; };
static_assert(sizeof(AribNewTopologyRequest) == 40);
struct AribModelRequest { uint32_t opType, model; };  // op 11
struct AribCompositionSizeResponse { uint32_t first, second; uint8_t third, pad[3]; uint32_t result; };
static_assert(sizeof(AribCompositionSizeResponse) == 16);

struct AribCreatePlaneRequest {
  uint32_t opType, plane, w, h;
  uint32_t clut[ARIB_CLUT_WORDS];
  uint32_t clearColour, option;
  uint8_t flags, clear, fmt, mapWanted, secondMapWanted, clutPresent, pad[2];
};
static_assert(sizeof(AribCreatePlaneRequest) == 1056 && offsetof(AribCreatePlaneRequest, flags) == 1048);
struct AribCreatePlaneResponse {
  QVGfxPixMap map, secondMap;
  uint8_t cpuPixMap, pad[3];
  uint32_t result;
};

struct AribTemporaryPlaneRequest { uint32_t opType, plane, first, second, spare; };
static_assert(sizeof(AribTemporaryPlaneRequest) == 20);

struct AribBlendTopologyRequest {
  uint32_t opType, dstPlane, count;
  uint32_t planes[ARIB_MAX_BLEND_PLANES];
  QVGfxRect first[ARIB_MAX_BLEND_PLANES], second[ARIB_MAX_BLEND_PLANES];
  uint32_t spare;
};
static_assert(sizeof(AribBlendTopologyRequest) == 1204 && offsetof(AribBlendTopologyRequest, first) == 144 &&
              offsetof(AribBlendTopologyRequest, second) == 672);

struct AribScaleTopologyRequest {
  uint32_t opType, dstPlane;
  QVGfxRect first;
  uint32_t plane;
  QVGfxRect second;
  uint32_t spare;
};
static_assert(sizeof(AribScaleTopologyRequest) == 48);

struct AribSetPlaneRequest {
  uint32_t opType, plane;
  QVGfxPixMap map;
  QVGfxRect rect;
  uint32_t planeFlag;
};

struct AribModelOnlyRequest { uint32_t opType, model, spare; };  // op 17
static_assert(sizeof(AribModelOnlyRequest) == 12);

struct AribPlaneRequest { uint32_t opType, plane; };             // op 30
struct AribSelectorRequest { uint32_t opType, plane, selector; };  // op 41

struct AribClutRequest {
  uint32_t opType, plane;
  uint32_t clut[ARIB_CLUT_WORDS];
};
static_assert(sizeof(AribClutRequest) == 1032);

struct AribPixelStateRequest { uint32_t opType, x, y, plane; };
static_assert(sizeof(AribPixelStateRequest) == 16);

struct AribOneSideRequest {
  uint32_t opType;
  QVGfxRect rect;
  uint32_t side;
  uint8_t adjustFlag, pad[3];
  uint32_t plane;
};
static_assert(sizeof(AribOneSideRequest) == 32 && offsetof(AribOneSideRequest, plane) == 28);

}  // extern "C"

namespace halyard::board::arib {

// Operation types of the composer's requests.
enum Op : std::uint32_t {
  kNewTopology = 10, kGetCompositionBufferSize = 11, kCreatePlane = 12, kCreateTemporaryPlane = 13,
  kSetBlendTopology = 14, kSetScaleTopology = 15, kSetPlane = 16, kTopologyComplete = 17,
  kDeleteTopology = 18, kDeletePlane = 19, kRectModified = 20, kRectModifiedIfVisible = 21,
  kRectOpaque = 22, kRectNotOpaque = 23, kRectTransparent = 24, kBatchStart = 25, kBatchEnd = 26,
  kInBatch = 27, kShowPlane = 28, kHidePlane = 29, kGetPlaneMap = 30, kUpdateCLUT = 31,
  kUpdateAYCbCrCLUT = 32, kAdjustRectSides = 33, kAdjustScaledRect = 34, kGetPixelState = 35,
  kGetNoOfPlanes = 36, kGetPlaneType = 37, kAdjustUnScaledRectOneSide = 38, kDumpConfiguration = 40,
  kGetAnyARIBModelPlane = 41,
};
inline constexpr std::uint32_t kFirstOp = 10, kLastOp = 41;

// What the composer answers for a plane's type.
enum PlaneType : std::uint32_t { kBasePlane = 0, kPixmapPlane = 1, kTemporaryPlane = 2, kNoPlane = 3 };

// Model (0 or 1) and index of a plane number: 0 to 32 are model 0's
// planes, 100 to 132 model 1's. false for any other number.
inline bool LocatePlane(std::uint32_t plane, int* model, int* index) {
  if (plane < ARIB_PLANES_PER_MODEL) {
    *model = 0;
    *index = static_cast<int>(plane);
    return true;
  }
  if (plane >= 100 && plane < 100 + ARIB_PLANES_PER_MODEL) {
    *model = 1;
    *index = static_cast<int>(plane - 100);
    return true;
  }
  return false;
}

// Board-side view of one plane of a model.
struct PlaneView {
  bool created = false;    // made by plane creation (the composer owns its buffer)
  bool attached = false;   // a pixmap is attached (created or set)
  bool temporary = false;
  bool hidden = false;
  std::uint32_t batchDepth = 0;
  std::uint32_t w = 0, h = 0, pitch = 0;
  std::uint8_t fmt = 0;
  std::uint32_t planeFlag = 0;   // the flag of the last attachment
  std::uint32_t bufferOffset = 0;  // device memory offset of the attached buffer
  int lockOwner = 0;  // pid of the process holding the plane lock, 0 when free
};

// One request as the composer received it, for tests: the operation, the
// plane word, the rectangle and the extra word or flag it carried.
struct RequestRecord {
  std::uint32_t model = 0, opType = 0, plane = 0;
  std::int32_t x = 0, y = 0, w = 0, h = 0;
  std::uint32_t word = 0;
};

// What the last rectangle request said of an area of a plane.
struct RectMark {
  enum Kind : std::uint32_t { kShown = 0, kOpaque = 1, kTransparent = 2 };
  QVGfxRect rect;  // plane coordinates
  Kind kind;
};

// One plane as the display composer blends it onto the output, bottom first.
struct Layer {
  QVGfxPixMap map;  // the attached pixmap
  std::uint32_t bufferOffset = 0;  // in device memory
  bool hasClut = false;
  std::uint32_t clutOffset = 0;
  QVGfxRect source{};    // area of the plane shown
  bool wholeOutput = true;  // stretched over the whole output, else at `dest`
  QVGfxRect dest{};      // output coordinates
  std::vector<RectMark> marks;  // oldest first
};
// The shown planes of model 0 (main unit) or 1 (aux unit) with a pixmap in
// device memory, in composition order; empty without a board.
std::vector<Layer> Layers(int model);

// false when no board is loaded or model/index are out of range.
bool Plane(int model, int index, PlaneView* out);
// The requests received so far, oldest first (the last 256 at most).
int RequestLog(RequestRecord* out, int max);
void ClearRequestLog();
// Lock requests served (takes, releases) since the board was loaded.
void LockCounts(std::uint32_t* takes, std::uint32_t* releases);
// The composer's lines for `qvboard status`.
std::string Describe();

}  // namespace halyard::board::arib
