// The ARIB still-picture plane and its switching plane (see the header).
#include "AribStillPictureDisplay.h"

#include <cstdio>

#include "QVBlt.h"
#include "QVPixMapCreate.h"
#include "arib_library.h"
#include "display_unit.h"
#include "trace.h"

extern "C" {

uint32_t STILLIMAGE_PLANE = 1;
QVPixMap* stillImagePixmap = nullptr;
QV_RECT stillImageRect = {0, 0, 0, 0};
QV_RECT displayRect = {0, 0, 0, 0};
QVRegion* switchingPlane = nullptr;
int32_t Arib_StillImage_Initialize_done = 0;
uint8_t useVideoBuffer = 0;
uint32_t ShowAribStillPictureInfo = 0;

}  // extern "C"

namespace {

constexpr const char* kFile = "graphics/aribLegacyModel/AribStillPictureDisplay";
constexpr uint32_t kBlackPair = 0x80108010;  // Cb 0x80, Y 0x10, Cr 0x80, Y 0x10
constexpr uint8_t kRopCopy = 0xF0;

const char* Bool(uint8_t b) { return b ? "TRUE" : "FALSE"; }

// The drawing operations need an initialised module in graphics-buffer mode.
void CheckDrawable(const char* notInitialised, const char* videoBuffer, int line) {
  if (!Arib_StillImage_Initialize_done) AssertPrint(kFile, line, notInitialised);
  if (useVideoBuffer) AssertPrint(kFile, line + 2, videoBuffer);
}

// A blit or fill the blitter accepted is waited for; a refused one is not
// reported. The area is marked modified either way.
void Finish(uint8_t accepted, const QV_RECT* area) {
  if (accepted) WaitForQVBLTDone();
  ARIB5Plane_RectModifiedIfVisible(area, STILLIMAGE_PLANE);
}

}  // namespace

extern "C" {

ErrCode Arib_StillImage_SetStillPlane(uint32_t plane) {
  QVTRACE_IN(TRACE_ARIB_TOPOLOGY, TRACE_P1, "Arib_StillImage_SetStillPlane(%d)", plane);
  if (ShowAribStillPictureInfo & 0x1)
    std::printf("Arib_StillImage_SetStillPlane:  STILLIMAGE_PLANE is set to %d\n", plane);
  ErrCode r = noError;
  if (plane == 0 || plane == 100) {
    std::printf("Arib_StillImage_SetStillPlane: stillPlane is %d, base plane for a display unit\n", plane);
    r = illegalOperationError;
  } else if ((plane >= 1 && plane <= 31) || (plane >= 101 && plane <= 131)) {
    STILLIMAGE_PLANE = plane;
  } else {
    std::printf("Arib_StillImage_SetStillPlane: stillPlane is %d, out of range error\n", plane);
    r = illegalOperationError;
  }
  QVTRACE_OUT(TRACE_ARIB_TOPOLOGY, TRACE_P1, "Arib_StillImage_SetStillPlane", "%s", ErrorString(r));
  return r;
}

ErrCode Arib_StillImage_Initialize(int32_t width, int32_t height, uint8_t wide, uint8_t videoBuffer) {
  QVTRACE_IN(TRACE_ARIB_TOPOLOGY, TRACE_P1, "Arib_StillImage_Initialize(%d,%d,%s,%s)", width, height, Bool(wide),
             Bool(videoBuffer));
  useVideoBuffer = videoBuffer;
  if (useVideoBuffer)
    AssertPrint(kFile, 212, "Arib_StillImage_Initialize: the parameter UseVideoBuffer must be FALSE always\n");
  Arib_StillImage_Initialize_done = 1;
  const char* aspect = wide ? "16x9" : "4x3";
  if (ShowAribStillPictureInfo & 0x1)
    std::printf("  -- Arib_StillImage_Initialize: w,h =(%d,%d) aspect ratio=%s buffer=%s.\n", width, height, aspect,
                "graphics");
  stillImageRect = QV_RECT{0, 0, width, height};
  // The main display's active picture; a display without a timing gives an
  // empty rectangle rather than reading a missing record.
  QVVideoDisplay* display = nullptr;
  DetailedVideoTiming* timing = nullptr;
  GetCurrentQVVideoInformation(0, &display, &timing);
  displayRect = timing != nullptr ? QV_RECT{0, 0, timing->horizontalActivePixels, timing->verticalActiveLines}
                                  : QV_RECT{0, 0, 0, 0};
  if (ShowAribStillPictureInfo & 0x1) {
    std::printf("  -- Arib_StillImage_Initialize: using GRAPHICS buffer\n");
    std::printf("              display w,h =(%d,%d) aspect ratio=%s\n", displayRect.w, displayRect.h, aspect);
    std::printf("  -- Arib_StillImage_Initialize: actual size is width:%d, height:%d\n", width, height);
  }
  switchingPlane = NewQVRegion();
  ErrCode r = CreateQVPixMap(0, 0, width, height, YCbCr, nullptr, 0, 0, 1, &stillImagePixmap, "StillImagePixMap %d",
                             static_cast<int>(STILLIMAGE_PLANE));
  if (r >= generalError) {
    std::printf("  -- after CreateQVPixMap=%s\n", ErrorString(r));
    stillImagePixmap = nullptr;
    QVTRACE_OUT(TRACE_ARIB_TOPOLOGY, TRACE_P1, "Arib_StillImage_Initialize", "%s", ErrorString(r));
    return r;
  }
  ARIB5Plane_SetPlane(STILLIMAGE_PLANE, stillImagePixmap, nullptr, wide);
  Arib_SwitchingPlane_Set(0, 0, width, height, 1);
  r = Arib_StillImage_FillRect(0, 0, width, height, kBlackPair);
  if (r >= generalError) {
    std::printf("  -- after Arib_StillImage_FillRect=%s\n", ErrorString(r));
    QVTRACE_OUT(TRACE_ARIB_TOPOLOGY, TRACE_P1, "Arib_StillImage_Initialize", "%s", ErrorString(r));
    return r;
  }
  QVTRACE_OUT(TRACE_ARIB_TOPOLOGY, TRACE_P1, "Arib_StillImage_Initialize", "%s", ErrorString(noError));
  return noError;
}

void Arib_StillImage_Shutdown(void) {
  QVTRACE_IN(TRACE_ARIB_TOPOLOGY, TRACE_P1, "Arib_StillImage_Shutdown(%s)", "void");
  if (useVideoBuffer) AssertPrint(kFile, 280, "Arib_StillImage_Shutdown: useVideoBuffer must not be set\n");
  ARIB5Plane_SetPlane(STILLIMAGE_PLANE, nullptr, nullptr, 0);
  if (stillImagePixmap != nullptr) FreeQVPixMap(stillImagePixmap);
  stillImagePixmap = nullptr;
  DeleteQVRegion(&switchingPlane);
  Arib_StillImage_Initialize_done = 0;
  if (ShowAribStillPictureInfo & 0x1) std::printf("Arib_StillImage_Shutdown successful.\n");
  QVTRACE_OUT(TRACE_ARIB_TOPOLOGY, TRACE_P1, "Arib_StillImage_Shutdown", "%s", "void");
}

void Arib_StillImage_SetParameters(uint8_t flag) {
  QVTRACE_IN(TRACE_ARIB_TOPOLOGY, TRACE_P1, "Arib_StillImage_SetParameters(%s)", Bool(flag));
  QVTRACE_OUT(TRACE_ARIB_TOPOLOGY, TRACE_P1, "Arib_StillImage_SetParameters", "%s", "void");
}

ErrCode Arib_StillImage_GetInfo(uint32_t* width, uint32_t* rowBytes, uint32_t* height, uint32_t* bits0,
                                uint32_t* pos0, uint32_t* bits1, uint32_t* pos1, uint32_t* bits2, uint32_t* pos2,
                                uint32_t* bits3, uint32_t* pos3) {
  QVTRACE_IN(TRACE_ARIB_TOPOLOGY, TRACE_P1,
             "Arib_StillImage_GetInfo(0x%08X,0x%08X,0x%08X,0x%08X,0x%08X,0x%08X,0x%08X,0x%08X,0x%08X,0x%08X,0x%08X)",
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(width)),
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(rowBytes)),
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(height)),
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(bits0)),
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(pos0)),
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(bits1)),
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(pos1)),
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(bits2)),
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(pos2)),
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(bits3)),
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(pos3)));
  uint32_t* out[11] = {width, rowBytes, height, bits0, pos0, bits1, pos1, bits2, pos2, bits3, pos3};
  const uint32_t w = static_cast<uint32_t>(stillImageRect.w);
  // Bytes of a pixel pair from the most significant: Cb, Y, Cr, Y.
  const uint32_t values[11] = {w, w * 2, static_cast<uint32_t>(stillImageRect.h), 8, 24, 8, 16, 8, 8, 8, 0};
  for (int i = 0; i < 11; ++i)
    if (out[i] != nullptr) *out[i] = values[i];
  QVTRACE_OUT(TRACE_ARIB_TOPOLOGY, TRACE_P1, "Arib_StillImage_GetInfo", "%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%s",
              values[0], values[1], values[2], values[3], values[4], values[5], values[6], values[7], values[8],
              values[9], values[10], ErrorString(noError));
  return noError;
}

void Arib_StillImage_Lock(void) {
  QVTRACE_IN(TRACE_ARIB_TOPOLOGY, TRACE_P1, "Arib_StillImage_Lock(%s)", "void");
  ARIB5Plane_TakePlane(STILLIMAGE_PLANE);
  QVTRACE_OUT(TRACE_ARIB_TOPOLOGY, TRACE_P1, "Arib_StillImage_Lock", "%s", "void");
}

void Arib_StillImage_Unlock(void) {
  QVTRACE_IN(TRACE_ARIB_TOPOLOGY, TRACE_P1, "Arib_StillImage_Unlock(%s)", "void");
  ARIB5Plane_GivePlane(STILLIMAGE_PLANE);
  QVTRACE_OUT(TRACE_ARIB_TOPOLOGY, TRACE_P1, "Arib_StillImage_Unlock", "%s", "void");
}

ErrCode Arib_StillImage_CopyArea(int32_t x, int32_t y, int32_t w, int32_t h, int32_t dx, int32_t dy) {
  QVTRACE_IN(TRACE_ARIB_TOPOLOGY, TRACE_P1, "Arib_StillImage_CopyArea(%d,%d,%d,%d,%d,%d)", x, y, w, h, dx, dy);
  CheckDrawable("Arib_StillImage_CopyArea: ARIB still picture not initialized",
                "Arib_StillImage_CopyArea: useVideoBuffer must not be set\n", 330);
  QV_RECT src{x, y, w, h}, dst{x + dx, y + dy, w, h};
  if (ShowAribStillPictureInfo & 0x2) {
    std::printf("  \tsrcROI at:(%d,%d) size(%d,%d) \n", src.x, src.y, src.w, src.h);
    std::printf("  \tdstROI at:(%d,%d) size(%d,%d) \n", dst.x, dst.y, dst.w, dst.h);
  }
  // After a failed initialisation there is no pixmap to draw into.
  if (stillImagePixmap != nullptr) Finish(QVBLT(stillImagePixmap, stillImagePixmap, &src, &dst), &dst);
  QVTRACE_OUT(TRACE_ARIB_TOPOLOGY, TRACE_P1, "Arib_StillImage_CopyArea", "%s", ErrorString(noError));
  return noError;
}

ErrCode Arib_StillImage_BitBlt(int32_t in_dest_x, int32_t in_dest_y, int32_t in_src_x, int32_t in_src_y,
                               int32_t in_width, int32_t in_height, uintptr_t in_pixelmap, int32_t in_pixelmap_width,
                               int32_t in_pixelmap_rowbytes, int32_t in_pixelmap_height) {
  QVTRACE_IN(TRACE_ARIB_TOPOLOGY, TRACE_P1, "Arib_StillImage_BitBlt(%d,%d,%d,%d,%d,%d,0x%08X,%d,%d,%d)", in_dest_x,
             in_dest_y, in_src_x, in_src_y, in_width, in_height, static_cast<unsigned>(in_pixelmap),
             in_pixelmap_width, in_pixelmap_rowbytes, in_pixelmap_height);
  CheckDrawable("Arib_StillImage_BitBlt: ARIB still picture not initialized",
                "Arib_StillImage_BitBlt: useVideoBuffer must not be set\n", 370);
  if (ShowAribStillPictureInfo & 0x4) {
    std::printf("Arib_StillImage_BitBlt:\n");
    std::printf("  \tin_dest_x=%d, in_dest_y=%d, in_src_x=%d, in_src_y=%d,\n", in_dest_x, in_dest_y, in_src_x,
                in_src_y);
    std::printf("  \tin_width=%d, in_height=%d, \n", in_width, in_height);
    std::printf("  \tin_pixelmap_width=%d, in_pixelmap_rowbytes=%d, in_pixelmap_height=%d\n", in_pixelmap_width,
                in_pixelmap_rowbytes, in_pixelmap_height);
    std::printf("  \tstillImage_width=%d, stillImage_height=%d\n", stillImageRect.w, stillImageRect.h);
  }
  // Pixels travel in pairs.
  if ((in_src_x & 1) != (in_dest_x & 1)) AssertPrint(kFile, 388, "Arib_StillImage_BitBlt: src and dst x must be aligned");
  QVPixMap source{};
  source.w = in_pixelmap_width;
  source.h = in_pixelmap_height;
  source.pitch = static_cast<uint32_t>(in_pixelmap_rowbytes / 4);
  source.fmt = YCbCr;
  source.psize = 16;
  source.baseAddr = reinterpret_cast<void*>(in_pixelmap);
  QV_RECT src{in_src_x, in_src_y, in_width, in_height}, dst{in_dest_x, in_dest_y, in_width, in_height};
  if (stillImagePixmap != nullptr) Finish(QVBLT(&source, stillImagePixmap, &src, &dst), &dst);
  QVTRACE_OUT(TRACE_ARIB_TOPOLOGY, TRACE_P1, "Arib_StillImage_BitBlt", "%s", ErrorString(noError));
  return noError;
}

ErrCode Arib_StillImage_FillRect(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) {
  QVTRACE_IN(TRACE_ARIB_TOPOLOGY, TRACE_P1, "Arib_StillImage_FillRect(%d,%d,%d,%d,%d)", x, y, w, h,
             static_cast<int>(colour));
  CheckDrawable("Arib_StillImage_FillRect: ARIB still picture not initialized",
                "Arib_StillImage_FillRect: useVideoBuffer must not be set\n", 420);
  if (ShowAribStillPictureInfo & 0x8)
    std::printf("  -- Arib_StillImage_FillRect (%d, %d, %d, %d ) color=%08x\n", x, y, w, h, colour);
  QV_RECT r{x, y, w, h};
  if (stillImagePixmap != nullptr) Finish(QVBLTFill(colour, kRopCopy, 2, stillImagePixmap, &r, 3), &r);
  QVTRACE_OUT(TRACE_ARIB_TOPOLOGY, TRACE_P1, "Arib_StillImage_FillRect", "%s", ErrorString(noError));
  return noError;
}

ErrCode Arib_SwitchingPlane_Set(int32_t x, int32_t y, int32_t w, int32_t h, int32_t kind) {
  QVTRACE_IN(TRACE_ARIB_TOPOLOGY, TRACE_P1, "Arib_SwitchingPlane_Set(%d,%d,%d,%d,%d)", x, y, w, h, kind);
  CheckDrawable("Arib_SwitchingPlane_Set: ARIB still picture not initialized",
                "Arib_SwitchingPlane_Set: useVideoBuffer must not be set\n", 450);
  if (ShowAribStillPictureInfo & 0x10)
    std::printf("  -- Arib_SwitchingPlane_Set: (%d,%d,%d,%d) %s\n", x, y, w, h, kind ? "video" : "stillImage");
  QV_RECT r{x, y, w, h};
  if (kind == 0) {
    ARIB5Plane_AdjustRectSides(&r, STILLIMAGE_PLANE, 1);
    ARIB5Plane_RectOpaque(&r, STILLIMAGE_PLANE);
  } else if (kind == 1) {
    ARIB5Plane_AdjustRectSides(&r, STILLIMAGE_PLANE, 0);
    ARIB5Plane_RectTransparent(&r, STILLIMAGE_PLANE);
  } else {
    AssertPrint(kFile, 470, "Arib_SwitchingPlane_Set: neither still nor video - bad type");
  }
  QVTRACE_OUT(TRACE_ARIB_TOPOLOGY, TRACE_P1, "Arib_SwitchingPlane_Set", "%s", ErrorString(noError));
  return noError;
}

}  // extern "C"
