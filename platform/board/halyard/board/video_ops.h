// Requests and blocks of the video driver's context operations: display
// layout (group 0), flattening (group 1), MPEG headers (group 2), video
// planes (group 3), placement (group 4), decode parameters and snapshots
// (group 7) and animations (group 9). Address fields are pointer-sized on
// the host; contexts and animations are the driver's 32-bit handles.
#pragma once

#include <cstdint>

#include "halyard/board/types.h"
#include "halyard/board/video.h"

namespace halyard::board::video {

enum OpsRequest : std::uint32_t {
  kSetSingleVideoDisplay = 0x0,
  kUnsetSingleVideoDisplay = 0x2,
  kChangeSingleVideoDisplayWinRect = 0x3,
  kGetARIVGraphicsParameters = 0x4,
  kChangeSingleVideoDisplayAspectRatioAdjustment = 0x5,
  kChangeSingleVideoDisplayAuxSetting = 0x6,
  kChangeSingleVideoDisplayLayout = 0x7,
  kSetMultipleVideoDisplay = 0x8,
  kAddVideoContextToLayoutManager = 0x9,
  kRemoveVideoContextFromLayoutManager = 0xA,
  kFlattenQVVideoContext = 0x10009,
  kRestoreFlattenedQVVideoContext = 0x1000A,
  kGetFlattenedQVVideoContextType = 0x1000B,
  kDeleteFlattenedQVVideoContext = 0x1000C,
  kGetMPEGSequenceHeader = 0x20000,
  kGetMPEGSequenceDisplayExtension = 0x20001,
  kGetMPEGGopHeader = 0x20002,
  kGetMPEGPictureHeader = 0x20003,
  kGetMPEGPictureDisplayExtension = 0x20004,
  kGetMPEGCopyrightExtension = 0x20005,
  kGetMPEGTimestamps = 0x20006,
  kSetQVVideoPlaneParameters = 0x30000,
  kDisableQVVideoPlane = 0x30001,
  kTempHideQVVideoPlane = 0x30002,
  kAddQVVideoContextToDisplay = 0x40000,
  kRemoveQVVideoContextFromDisplay = 0x40001,
  kMoveOrResizeQVVideoContext = 0x40002,
  kGetVideoContextRectangles = 0x40003,
  kGetVideoContextFrameRate = 0x40004,
  kSetQVVideoColorContext = 0x40005,
  kGetQVVideoColorContext = 0x40006,
  kSetQVVideoSynchronizationContext = 0x40007,
  kGetQVVideoSynchronizationContext = 0x40008,
  kReshuffleQVVideoContext = 0x40009,
  kClearQVVideoCanvas = 0x4000A,
  kGetVideoInformation = 0x70000,
  kQVVideoSnapshot = 0x7001B,
  kSetQVVideoKLMAddr = 0x7001D,
  kSendQVVideoKLMData = 0x7001E,
  kCreateQVVideoAnimation = 0x90000,
  kAddZoomToQVVideoAnimation = 0x90001,
  kStartQVVideoAnimation = 0x90002,
  kUpdateZoomQVVideoAnimation = 0x90003,
  kStopQVVideoAnimation = 0x90004,
  kDeleteQVVideoAnimation = 0x90005,
};

// --- Group 0 -------------------------------------------------------------------

struct SingleDisplayBlock {
  std::uint32_t context;
  std::uint32_t zero;
  Addr display;  // QVVideoDisplay
  std::uint32_t force;
  Addr timing;   // DetailedVideoTiming, 0: follow the picture
  std::uint32_t aux;
  std::uint32_t background;
  std::uint32_t memoryFlags;
  std::uint32_t adjustment;
  Addr window;   // QV_RECT, 0: the whole screen
  std::uint32_t a9;
  std::uint32_t result;
};
struct AddrBlock {
  Addr address;
};
// {word or address, settings, result}: the single-display changes.
struct ChangeSingleBlock {
  Addr value;
  Addr settings;
  std::uint32_t result;
};
struct ChangeLayoutBlock {
  std::uint32_t a, b;
  Addr settings;
  std::uint32_t result;
};
template <int N>
struct WordsBlock {
  std::uint32_t w[N];
  std::uint32_t result;
};
struct LayoutManagerBlock {
  std::uint32_t context;
  std::uint32_t a[4];
  std::uint32_t result;
};

// --- Group 1: flattening ----------------------------------------------------------

struct FlattenBlock {
  std::uint32_t context;
  std::uint32_t type;  // out
  Addr buffer;         // 0: ask for the size
  std::uint32_t size;  // out
  std::uint32_t result;
};
struct RestoreBlock {
  Addr flattened;
  std::uint32_t a1;
  Addr userProc;
  std::uint32_t a3;
  Addr userParam;
  std::uint32_t zero;
  std::int32_t fifoIn, fifoOut;
  std::uint32_t context;  // out
  std::uint32_t a5, a6;
  std::uint32_t result;
};
struct FlattenedTypeBlock {
  std::uint32_t type;  // out
  Addr flattened;
};

// --- Group 2: MPEG headers ----------------------------------------------------------

struct HeaderBlock {
  std::uint32_t context;
  Addr record;
  std::uint32_t result;
};
struct TimestampsBlock {
  std::uint32_t context;
  std::uint32_t flag1, stamp1, flag2, stamp2;
  std::uint32_t result;
};

// --- Group 3 and 4: planes and placement --------------------------------------------

struct PlaneBlock {
  std::uint32_t unit, a1, a2, a3;
  Addr rect;  // QV_RECT or 0
  std::uint32_t a5, a6;
  std::uint32_t result;
};
struct AddToDisplayBlock {
  std::uint32_t context;
  Addr position, region, r3, r4;  // QV_RECT each
  std::uint32_t memoryFlags;
  std::uint32_t result;
};
struct MoveResizeBlock {
  std::uint32_t context;
  Addr position;  // QV_RECT or 0: keep
  Addr region;    // QV_RECT or 0: keep
  std::uint32_t flag;
  std::uint32_t result;
};
// Position, two display rectangles, region of interest, source.
struct RectanglesBlock {
  std::uint32_t context;
  Addr rect[5];
};
struct FrameRateBlock {
  std::uint32_t context;
  float rate;
};
struct UnitContextBlock {
  std::uint32_t unit;
  std::uint32_t context;
};
struct ReshuffleBlock {
  std::uint32_t a;
  std::uint32_t context;
  std::uint32_t b;
  std::uint32_t result;
};

// --- Group 7 ---------------------------------------------------------------------------

struct InformationBlock {
  std::uint32_t unit;
  std::uint32_t selector;
  std::uint32_t value;
};
struct SnapshotBlock {
  std::uint32_t context;
  Addr pixmap;  // QVPixMap the driver fills with device addresses
  std::uint32_t result;
};
struct PhaseBlock {
  std::uint32_t context;
  std::uint8_t flag;
  std::uint8_t pad[3];
  std::uint32_t w1, w2;
};
struct DelayBlock {
  std::uint32_t a, b, d1, d2, d3, result;
};
struct FilterBlock {
  std::uint32_t a;
  std::uint8_t byte;
  std::uint8_t pad[3];
  float value;
  std::uint32_t d;
  std::uint32_t result;
};
struct ChannelBufferBlock {
  std::uint32_t a;
  Addr header;
  std::uint32_t size;
  std::uint32_t result;
};
struct KLMDataBlock {
  std::uint32_t a;
  Addr data;
  std::uint32_t length;
  std::uint32_t reply;
  std::uint32_t b;
  std::uint32_t ok;
};
struct ContextUnitBlock {  // GetQVVideoContextDisplayUnit: unit first
  std::uint32_t unit;
  std::uint32_t context;
};

// --- Group 9: animations ----------------------------------------------------------------

struct CreateAnimationBlock {
  std::uint32_t count;
  std::uint32_t animation;  // out
  std::uint32_t result;
};
struct AddZoomBlock {
  std::uint32_t animation;
  Addr position, region;  // QV_RECT each
  std::uint32_t result;
};
struct StartAnimationBlock {
  std::uint32_t context;
  std::uint32_t animation;
  std::uint32_t loops;  // times the steps run again after the first pass
  std::uint32_t result;
};
// Replaces step `step`'s rectangles (0: keep) and sets the frames per step.
struct UpdateZoomBlock {
  std::uint32_t animation;
  std::uint32_t step;
  Addr position, region;
  std::uint32_t framesPerStep;  // 0: keep
  std::uint32_t result;
};

// --- Board side -------------------------------------------------------------------------

// What a flattened context carries of the context record itself.
struct ContextImage {
  std::uint32_t type, unit, transportUnit;
  std::uint16_t videoPid, pcrPid;
  std::uint32_t analogUnit, model, mask;
  std::uint32_t trickMode, trickSpeed;
  std::uint32_t run;  // VideoContextRunState
};
// The image of a context (0), or -1 when the driver does not know it.
int ReadContextImage(std::uint32_t context, ContextImage* image);
// A new context made from an image, reporting to FIFO `fifoIn`: the
// driver's result (0, or 3708 when all slots are taken) and the handle.
std::uint32_t MakeContextFromImage(const ContextImage& image, std::int32_t fifoIn, std::uint32_t* context);

struct Rect {
  std::int32_t x, y, w, h;
};
struct PlacementView {
  bool placed;     // on a display (single or multiple)
  bool single;     // the single-display context
  std::uint32_t unit;
  Rect position, region, window;
  std::uint32_t adjustment, aux, memoryFlags;
  std::uint32_t animationStep;  // steps done by a running animation
  bool animating;
  std::uint32_t level;     // stacking among the unit's contexts (reshuffle)
  std::uint32_t shuffled;  // order of the last reshuffle: the later lies above at one level
};
// Placement of a context as the driver keeps it; false when unknown.
bool Placement(std::uint32_t context, PlacementView* out);
// false while the unit's video plane is disabled or hidden (or no board).
bool VideoPlaneShown(std::uint32_t unit);
// The screen the placement clips to.
inline constexpr std::int32_t kScreenWidth = 1920, kScreenHeight = 1080;
// The colour the snapshot is filled with (RGB32).
inline constexpr std::uint32_t kSnapshotColour = 0xFF1080F0u;

}  // namespace halyard::board::video
