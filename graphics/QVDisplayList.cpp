#include "QVDisplayList.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "graphics_library.h"
#include "halyard/board/gfx_blitter.h"

namespace {

using halyard::board::A;

// A display-list request: the driver's result word, or generalError after
// the caller's message when the request itself fails.
template <typename Block>
ErrCode Listed(uint32_t request, Block* b, const char* failure) {
  b->result = 0;
  if (do_graphics_ioctl(request, b) != 0) {
    std::printf(failure, std::strerror(errno));
    return generalError;
  }
  return static_cast<ErrCode>(b->result);
}

QVGDL_entryArgs_t Args(uint32_t unit, uint32_t hScale, uint32_t vScale, uint32_t word5, uint32_t word6,
                       uint32_t alpha, uint32_t word8, uint8_t flag, uint32_t level) {
  QVGDL_entryArgs_t a{};
  a.displayUnit = unit, a.hScale = hScale, a.vScale = vScale, a.word5 = word5, a.word6 = word6;
  a.alpha = alpha, a.word8 = word8, a.flag = flag, a.level = level;
  return a;
}

// A request without a result: prints the failure and goes on.
template <typename Block>
bool Told(uint32_t request, Block* b, const char* failure) {
  if (do_graphics_ioctl(request, b) == 0) return true;
  std::printf(failure, std::strerror(errno));
  return false;
}

}  // namespace

extern "C" {

ErrCode QVGDL_insertPixMap(QVPixMap* pixmap, uint32_t word1, uint32_t word2) {
  QVGDL_insertPixMap_t b{};
  b.pixmap = A(pixmap), b.word1 = word1, b.word2 = word2;
  return Listed(QVGFX_GDL_INSERT, &b, "QVGDL_insertPixMap: ioctl failed\n: %s\n");
}

ErrCode QVGDL_deletePixMap(QVPixMap* pixmap) {
  QVGDL_deletePixMap_t b{};
  b.pixmap = A(pixmap);
  return Listed(QVGFX_GDL_DELETE, &b, "QVGDL_deletePixMap: ioctl failed\n: %s\n");
}

ErrCode QVGDL_insertPixMapExtended(QVPixMap* pixmap, uint32_t displayUnit, uint32_t hScale, uint32_t vScale,
                                   uint32_t word5, uint32_t word6, uint32_t alpha, uint32_t word8, uint8_t flag,
                                   uint32_t level) {
  QVGDL_insertPixMapExtended_t b{};
  b.pixmap = A(pixmap);
  b.args = Args(displayUnit, hScale, vScale, word5, word6, alpha, word8, flag, level);
  return Listed(QVGFX_GDL_INSERT_EXT, &b, "QVGDL_insertPixMapExtended: ioctl failed\n: %s\n");
}

ErrCode QVGDL_replacePixMapExtended(QVPixMap* newPixmap, uint32_t displayUnit, uint32_t hScale, uint32_t vScale,
                                    uint32_t word5, uint32_t word6, uint32_t alpha, uint32_t word8, uint8_t flag,
                                    uint32_t level, QVPixMap* oldPixmap) {
  QVGDL_replacePixMapExtended_t b{};
  b.newPixmap = A(newPixmap);
  b.args = Args(displayUnit, hScale, vScale, word5, word6, alpha, word8, flag, level);
  b.oldPixmap = A(oldPixmap);
  return Listed(QVGFX_GDL_REPLACE_EXT, &b, "QVGDL_replacePixMapExtended: ioctl failed\n: %s\n");
}

ErrCode QVGDL_deletePixMapExtended(QVPixMap* pixmap, uint32_t displayUnit, uint8_t flag) {
  QVGDL_deletePixMapExtended_t b{};
  b.pixmap = A(pixmap), b.displayUnit = displayUnit, b.flag = flag;
  return Listed(QVGFX_GDL_DELETE_EXT, &b, "QVGDL_deletePixMapExtended: ioctl failed\n: %s\n");
}

ErrCode SetMaxGDLBufferSize(uint32_t size) {
  QVSetMaxGDLBufferSize_t b{};
  b.size = size;
  return Listed(QVGFX_SET_MAX_GDL_BUFFER, &b, "SetMaxGDLBufferSize:  ioctl failed: %s\n");
}

void GetMaxGDLBufferSize(uint32_t* first, uint32_t* second) {
  QVGetMaxGDLBufferSize_t b{};
  if (!Told(QVGFX_GET_MAX_GDL_BUFFER, &b, "GetMaxGDLBufferSize: ioctl failed: %s\n")) return;
  if (first != nullptr) *first = b.first;
  if (second != nullptr) *second = b.second;
}

void LinuxBusDriverChangeAlpha(uint32_t alpha) {
  QVGDL_changeAlpha_t b{alpha};
  Told(QVGFX_GDL_CHANGE_ALPHA, &b, "Device Ioctl Failure \n: %s\n");
}

void SetQVCursorPosition(int32_t x, int32_t y) {
  QVCursorPosition_t b{x, y};
  Told(QVGFX_CURSOR_POSITION, &b, "SetQVCursorPosition: ioctl failed: %s\n");
}

void ShowQVCursor(uint8_t show) {
  QVCursorShow_t b{};
  b.show = show;
  Told(QVGFX_CURSOR_SHOW, &b, "ShoeQVCursor:  ioctl failed: %s\n");
}

void SetQVCursorShape(uint32_t word0, uint32_t word1, uint32_t word2) {
  QVCursorShape_t b{word0, word1, word2};
  Told(QVGFX_CURSOR_SHAPE, &b, "SetQVCursorShape: ioctl failed: %s\n");
}

uint32_t GetMinimumGraphicsHeight(void) {
  QVMinimumGraphicsHeight_t b{};
  if (!Told(QVGFX_MIN_GRAPHICS_HEIGHT, &b, "Device Ioctl Failure: %s\n")) return generalError;
  return b.height;
}

uint32_t GetBltVariables(uintptr_t* first, uintptr_t* second, uintptr_t* third, uint32_t* fourth,
                         uint32_t* fifth) {
  QVBltVariables_t b{};
  if (!Told(QVGFX_BLT_VARIABLES, &b, "GetBltVariables: Device Ioctl Failure: %s\n")) return generalError;
  const uintptr_t base = b.status == 0 ? Reserved_memory_offset : 0;
  *first = base + b.buffer[0];
  *second = base + b.buffer[1];
  *third = base + b.buffer[2];
  *fourth = b.word[0];
  *fifth = b.word[1];
  return b.status;
}

}  // extern "C"
