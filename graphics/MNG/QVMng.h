// The MNG animation loader: an animation read whole into memory, decoded
// frame by frame onto a canvas pixmap, each frame handed out as a pixmap of
// its own (INDEX8 frames keep the file's palette indices, with the palette
// of the same ordinal as their colour table).
#pragma once

#include <cstdio>  // libmng.h includes jpeglib.h, which needs FILE

#include <libmng.h>

#include <cstdint>

#include "QVPixMap.h"
#include "qv_errors.h"

extern "C" {

struct MngFrameEntry {
  QVPixMap* pixmap;     // 0 when empty or detached
  uint32_t delayTicks;  // timerTicks just after the frame was decoded
};

struct MngFrameNode {
  QVPixMap* pixmap;
  MngFrameNode* next;
};

struct MngHandle {
  uint32_t frameCount;  // 0: not counted (or more than 50)
  uint32_t framesDecoded;
  uint32_t timerTicks;  // the decoder's last delay, in OS ticks
  uint32_t walkFrames;
  uint32_t walkLoops;
  uint32_t walkLoopEnds;
  QVPixMap* canvas;
  uint8_t pixelFormat;
  MngFrameEntry* frameList;  // counted mode
  MngFrameNode* chainHead;   // uncounted mode
  uint8_t heapFrames;
  uint8_t canvasCreated;
  uint8_t* fileData;
  uint8_t* readPos;
  uint8_t* dataEnd;
  mng_handle mng;
  uint32_t walkHeaderFrames;  // the MHDR frame count met by the walk
};

ErrCode OpenMNG(const char* path, uint8_t bPreload, uint8_t bHeapMemory, uint8_t format, uint32_t* frameCount,
                MngHandle** handle);
ErrCode GetMNGPixMap(MngHandle* handle, uint32_t frame, QVPixMap** pixmap, uint32_t* delayTicks);
ErrCode DetachMNGPixMap(MngHandle* handle, QVPixMap* pixmap, uint32_t frame);
ErrCode ReleaseMNGPixMap(MngHandle* handle, QVPixMap* pixmap, uint32_t frame);
ErrCode CloseMNG(MngHandle* handle);
ErrCode GetMNGFrameCount(MngHandle* handle, uint32_t* count);
ErrCode GetMNGFrameDelayInTicks(MngHandle* handle, uint32_t frame, uint32_t* ticks);
ErrCode copyMNGPixMap(MngHandle* handle, QVPixMap* framePixmap, const uint8_t* palette);

// The decoder's callbacks.
mng_ptr MNG_DECL mymngalloc(mng_size_t size);
void MNG_DECL mymngfree(mng_ptr block, mng_size_t size);
mng_bool MNG_DECL mymngopenstream(mng_handle mng);
mng_bool MNG_DECL mymngclosestream(mng_handle mng);
mng_bool MNG_DECL mymngreadstream(mng_handle mng, mng_ptr buffer, mng_uint32 wanted, mng_uint32p read);
mng_bool MNG_DECL mymngprocessheader(mng_handle mng, mng_uint32 width, mng_uint32 height);
mng_ptr MNG_DECL mymnggetcanvasline(mng_handle mng, mng_uint32 line);
mng_uint32 MNG_DECL mymnggetticks(mng_handle mng);
mng_bool MNG_DECL mymngsettimer(mng_handle mng, mng_uint32 msecs);
mng_bool MNG_DECL mymngrefresh(mng_handle mng, mng_uint32 x, mng_uint32 y, mng_uint32 w, mng_uint32 h);
mng_bool MNG_DECL myiterchunk(mng_handle mng, mng_handle chunk, mng_chunkid name, mng_uint32 sequence);

}  // extern "C"
