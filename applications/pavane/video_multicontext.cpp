// Several programs at once: the grid of programs, picture-in-picture with
// its moves and swaps, and the mode switch between them.
#include <cstdio>

#include "QVRect.h"
#include "video.h"
#include "video_context_ops.h"
#include "video_internal.h"

extern "C" {

// Keeps the layout of several simultaneous programs: multiContext switches from one picture to
// many, and pip then picks a big picture with a small one on top instead of the grid.
// handleSetMultiContext chooses the layout, PositionMultiContextProgram gives a program its
// rectangle, and the move and flip handlers edit those rectangles in place. A value of 0 in
// pop_context or pip_context marks a free place.
std::uint8_t multiContext = 0;
std::uint8_t pip = 0;
std::uint8_t analogContext = 0;
std::uint32_t NumRows = 0;
QVVideoContext pop_context = 0;
// Points at the position field inside a program's entry, not at a copy, so a write through it
// changes the entry too. It is set and cleared together with pop_context.
QV_RECT* pop_position = nullptr;
QVVideoContext pip_context = 0;
QV_RECT* pip_position = nullptr;

}  // extern "C"

namespace {

// Last pointer position of handleMovePIP.
std::int32_t lastX = 0;
std::int32_t lastY = 0;

// Keeps the small picture above the others.
ErrCode raisePip() { return ReshuffleQVVideoContext(0xFFFFFFFFu, pip_context, 0); }

}  // namespace

extern "C" {

// Programs are removed before the layout variables change. 999 and 998 choose the grid and
// picture-in-picture with analog, and other values except -1 give a digital grid with that pLim.
// -1 steps on from the current state: off goes to digital picture-in-picture, a layout with analog
// just loses analog, and one without it goes off.
void handleSetMultiContext(std::int32_t mode) {
  removePrograms();
  if (mode == 999) {
    multiContext = 1;
    pip = 0;
    analogContext = 1;
    pLim = 9;
  } else if (mode == 998) {
    multiContext = 1;
    pip = 1;
    analogContext = 1;
    pLim = 2;
  } else if (mode != -1) {
    multiContext = 1;
    pip = 0;
    analogContext = 0;
    pLim = static_cast<std::uint32_t>(mode);
  } else if (!multiContext) {
    multiContext = 1;
    pip = 1;
    analogContext = 0;
    pLim = 2;
  } else if (analogContext) {
    analogContext = 0;
  } else {
    multiContext = 0;
  }
  // A null timing means the output follows the input. On return to a single picture the first
  // enumerated timing is taken instead, and the follow mode is cleared to match.
  if (timing == nullptr && !multiContext) {
    timingEnumerator = 1;
    ErrCode r = EnumerateSupportedVideoTimings(1, display, static_cast<AuxVideoSetting>(aux), &timing);
    if (r >= generalError) {
      timing = nullptr;
      timingEnumerator = 0;
      std::printf("handleSetMultiContext: EnumerateSupportedVideoTimings returned %s\n", ErrorString(r));
      return;
    }
    outputEqualsInputTimingMode = 0;
  }
  videoRestartPAT("handleSetMultiContext");
}

// Returns noError when there is nothing to place, so a caller can carry on with the next program.
// In the grid, centre and cell are stored before the readiness check and stay in the entry even
// when illegalOperationError is returned.
ErrCode PositionMultiContextProgram(ProgramEntry* entry) {
  if (entry == nullptr || entry->context == 0 || NumActivePrograms == 0 || NumRows == 0) return noError;
  const std::int32_t width = screenRect.w, height = screenRect.h;
  if (!pip) {
    std::uint32_t n = NumActivePrograms, r = NumRows;
    // Rounds up, so 5 programs in 2 rows give 3 columns. Slots 0 to 2 fill row 0, and the last row
    // is split into 5 - 3 = 2 wider cells.
    std::uint32_t c = (n + r - 1) / r;
    std::uint32_t row = entry->slot / c;
    std::uint32_t columns = c;
    if (row >= r - 1) {  // the last row holds what is left
      columns = n - c * (r - 1);
      // With 4 programs in 3 rows the upper rows already take 2 * 2, leaving 0; the 1 keeps the
      // divisions below valid.
      if (columns == 0) columns = 1;
    }
    std::uint32_t column = entry->slot % columns;
    // The centre lies at an odd multiple of half a cell: on a width of 1920 with 2 columns, 480
    // and 1440.
    entry->centerX = static_cast<std::int32_t>((2 * column + 1) * width) / static_cast<std::int32_t>(2 * columns);
    entry->centerY = static_cast<std::int32_t>((2 * row + 1) * height) / static_cast<std::int32_t>(2 * r);
    entry->cellWidth = width / static_cast<std::int32_t>(columns);
    entry->cellHeight = height / static_cast<std::int32_t>(r);
    entry->scale = 1.0f;
  }
  if (videoContextNotReady(entry->context)) return illegalOperationError;
  GetVideoContextRectangles(entry->context, nullptr, nullptr, nullptr, nullptr, &entry->naturalRect);
  const std::int32_t w = entry->naturalRect.w, h = entry->naturalRect.h;
  if (!pip) {
    // Pictures are only shrunk, never enlarged, and the smaller factor serves both directions so
    // the shape is kept. A 1920x1080 picture in a 960x540 cell gets 0.5.
    float sx = (w <= entry->cellWidth || w <= 0) ? 1.0f : static_cast<float>(entry->cellWidth) / static_cast<float>(w);
    float sy =
        (h <= entry->cellHeight || h <= 0) ? 1.0f : static_cast<float>(entry->cellHeight) / static_cast<float>(h);
    entry->scale = sx < sy ? sx : sy;
    const float s = entry->scale;
    entry->position = QV_RECT{static_cast<std::int32_t>(static_cast<float>(entry->centerX) - (w / 2) * s),
                              static_cast<std::int32_t>(static_cast<float>(entry->centerY) - (h / 2) * s),
                              static_cast<std::int32_t>(w * s), static_cast<std::int32_t>(h * s)};
  } else if (pop_context == 0 || pop_context == entry->context) {
    ErrCode r = SetQVVideoPlaneParameters(0, 0x1000, 0, 0, &entry->naturalRect, 0, 0);
    if (r != noError) std::printf("PositionMultiContextProgram : SetVideoPlaneParameters returned %s\n", ErrorString(r));
    pop_context = entry->context;
    pop_position = &entry->position;
    entry->position = QV_RECT{0, 0, w, h};
  } else if (pip_context == 0 || pip_context == entry->context) {
    // The small picture is a third of its own natural size, starting at its middle: 720x480 gives
    // x 360, y 240, 240 wide and 160 high.
    pip_context = entry->context;
    pip_position = &entry->position;
    entry->position = QV_RECT{w / 2, h / 2, w / 3, h / 3};
  } else {
    return noError;  // a third picture has no place
  }
  MakeRectEven(&entry->position, 16, 2);
  constrainRectToRect(&entry->position, &screenRect);
  ErrCode r = AddQVVideoContextToDisplay(entry->context, &entry->position, &entry->naturalRect, &entry->naturalRect,
                                         &entry->naturalRect, AMR);
  // The context just added could cover the small picture, so that one is raised again after each
  // add.
  if (pip_context != 0) raisePip();
  if (r != noError) std::printf("PositionMultiContextProgram : AddQVVideoContextToDisplay returned %s\n", ErrorString(r));
  return r;
}

void videoForgetLayoutContext(QVVideoContext context) {
  if (context == 0) return;
  if (pop_context == context) {
    pop_context = 0;
    pop_position = nullptr;
  }
  if (pip_context == context) {
    pip_context = 0;
    pip_position = nullptr;
  }
}

// The argument is the address of two 32-bit integers, x then y. A call moves the picture by at
// most 16 per axis however far the pointer went: from 100 to 300 is one step.
void handleMovePIP(std::uintptr_t point) {
  if (pip_context == 0 || pip_position == nullptr || point == 0) return;
  const std::int32_t* p = reinterpret_cast<const std::int32_t*>(point);
  const std::int32_t x = p[0], y = p[1];
  std::int32_t dx = 0, dy = 0;
  if (x < lastX) {
    dx = -16;
    lastX = x;
  } else if (x > lastX) {
    dx = 16;
    lastX = x;
  } else if (x == 0) {
    // A pointer resting at the edge of the 1920x1080 range can report no further change, so each
    // call there counts as another step.
    dx = -16;
  } else if (x == 1919) {
    dx = 16;
  }
  if (y < lastY) {
    // The vertical direction is inverted: a falling pointer y moves the picture to a larger y.
    dy = 16;
    lastY = y;
  } else if (y > lastY) {
    dy = -16;
    lastY = y;
  } else if (y == 0) {
    dy = 16;
  } else if (y == 1079) {
    dy = -16;
  }
  pip_position->x += dx;
  pip_position->y += dy;
  if (pop_position != nullptr) constrainRectToRect(pip_position, pop_position);
  if (!videoContextNotReady(pip_context)) MoveOrResizeQVVideoContext(pip_context, pip_position, nullptr, 0);
}

void handleFlipPIP(void) {
  if (!multiContext || !pip || pip_context == 0 || pop_context == 0 || pip_position == nullptr ||
      pop_position == nullptr)
    return;
  // The rectangle contents are exchanged first because each lives in its program's entry and must
  // keep describing that program. The pointers and contexts change roles only after both moves, so
  // pip_position again refers to the small rectangle.
  QV_RECT t = *pip_position;
  *pip_position = *pop_position;
  *pop_position = t;
  QVWaitForVBI(0);
  if (videoContextNotReady(pip_context)) return;
  if (MoveOrResizeQVVideoContext(pip_context, pip_position, nullptr, 0) != noError)
    std::printf("warning: error from MoveOrResize 1\n");
  if (MoveOrResizeQVVideoContext(pop_context, pop_position, nullptr, 0) != noError)
    std::printf("warning: error from MoveOrResize 2\n");
  QV_RECT* position = pip_position;
  pip_position = pop_position;
  pop_position = position;
  QVVideoContext context = pip_context;
  pip_context = pop_context;
  pop_context = context;
  // Must follow the exchange of roles, as raisePip acts on the current pip_context.
  if (raisePip() != noError) std::printf("warning: error from Reshuffle\n");
}

ErrCode move(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::uint32_t flag) {
  if (MasterProgram == nullptr || MasterProgram->context == 0 || videoContextNotReady(MasterProgram->context))
    return noError;
  // Only the window rectangle is passed; setROI fills the other argument instead. Both print the
  // rectangle read back afterwards, which can differ from the request.
  QV_RECT r{x, y, w, h};
  ErrCode e = MoveOrResizeQVVideoContext(MasterProgram->context, &r, nullptr, flag);
  QV_RECT now{};
  GetVideoContextRectangles(MasterProgram->context, &now, nullptr, nullptr, nullptr, nullptr);
  std::printf("err=%s. new position: x=%d y=%d w=%d h=%d\n", ErrorString(e), now.x, now.y, now.w, now.h);
  return e;
}

ErrCode setROI(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
  if (MasterProgram == nullptr || MasterProgram->context == 0 || videoContextNotReady(MasterProgram->context))
    return noError;
  QV_RECT r{x, y, w, h};
  ErrCode e = MoveOrResizeQVVideoContext(MasterProgram->context, nullptr, &r, 0);
  QV_RECT now{};
  GetVideoContextRectangles(MasterProgram->context, nullptr, nullptr, &now, nullptr, nullptr);
  std::printf("err=%s. new ROI: x=%d y=%d w=%d h=%d\n", ErrorString(e), now.x, now.y, now.w, now.h);
  return e;
}

}  // extern "C"
