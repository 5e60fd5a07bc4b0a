// The ARIB still picture: one YCbCr 4:2:2 pixmap in device memory attached
// to an ARIB plane, drawn by copy, blit and fill; and the switching plane,
// which shows the still picture (opaque) or the video beneath it
// (transparent) rectangle by rectangle. Process data without a lock: one
// task of a process at a time; processes bracket their work with
// Arib_StillImage_Lock/Unlock.
#pragma once

#include <cstdint>

#include "QVPixMap.h"
#include "QVRegion.h"
#include "qv_errors.h"
#include "qv_rect.h"

extern "C" {

extern uint32_t STILLIMAGE_PLANE;
extern QVPixMap* stillImagePixmap;
extern QV_RECT stillImageRect;
extern QV_RECT displayRect;
extern QVRegion* switchingPlane;
extern int32_t Arib_StillImage_Initialize_done;
extern uint8_t useVideoBuffer;
// Debug prints: 0x1 set-up, 0x2 copies, 0x4 blits, 0x8 fills, 0x10 switching.
extern uint32_t ShowAribStillPictureInfo;

ErrCode Arib_StillImage_SetStillPlane(uint32_t plane);
ErrCode Arib_StillImage_Initialize(int32_t width, int32_t height, uint8_t wide, uint8_t useVideoBuffer);
void Arib_StillImage_Shutdown(void);
void Arib_StillImage_SetParameters(uint8_t flag);
ErrCode Arib_StillImage_GetInfo(uint32_t* width, uint32_t* rowBytes, uint32_t* height, uint32_t* bits0,
                                uint32_t* pos0, uint32_t* bits1, uint32_t* pos1, uint32_t* bits2, uint32_t* pos2,
                                uint32_t* bits3, uint32_t* pos3);
void Arib_StillImage_Lock(void);
void Arib_StillImage_Unlock(void);
ErrCode Arib_StillImage_CopyArea(int32_t x, int32_t y, int32_t w, int32_t h, int32_t dx, int32_t dy);
ErrCode Arib_StillImage_BitBlt(int32_t in_dest_x, int32_t in_dest_y, int32_t in_src_x, int32_t in_src_y,
                               int32_t in_width, int32_t in_height, uintptr_t in_pixelmap, int32_t in_pixelmap_width,
                               int32_t in_pixelmap_rowbytes, int32_t in_pixelmap_height);
ErrCode Arib_StillImage_FillRect(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour);
// kind 0: still picture, 1: video.
ErrCode Arib_SwitchingPlane_Set(int32_t x, int32_t y, int32_t w, int32_t h, int32_t kind);

}  // extern "C"
