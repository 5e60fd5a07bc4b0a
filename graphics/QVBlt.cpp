/*
 * Turns each drawing call into one request to the graphics driver: the arguments are packed into a
 * zeroed block, sent through do_graphics_ioctl, and the block's result byte is handed back.
 * Pixmaps and rectangles travel as addresses, so they must stay valid while the driver uses them.
 * Most blits share one helper that prints a failure and returns 0, while the alpha fill and the
 * batch calls report through AssertPrint. The wait and batch requests carry no block.
 */
#include "QVBlt.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "graphics_library.h"
#include "halyard/board/gfx_blitter.h"

// The driver reads the library's pixmap and rectangle records in place.
static_assert(sizeof(QVPixMap) == sizeof(QVGfxPixMap) && offsetof(QVPixMap, pitch) == offsetof(QVGfxPixMap, pitch) &&
              offsetof(QVPixMap, fmt) == offsetof(QVGfxPixMap, fmt) &&
              offsetof(QVPixMap, psize) == offsetof(QVGfxPixMap, psize) &&
              offsetof(QVPixMap, baseAddr) == offsetof(QVGfxPixMap, baseAddr) &&
              offsetof(QVPixMap, baseAddr2) == offsetof(QVGfxPixMap, baseAddr2) &&
              offsetof(QVPixMap, clut) == offsetof(QVGfxPixMap, clut) &&
              offsetof(QVPixMap, ext) == offsetof(QVGfxPixMap, ext));
// Only the total size and the place of w are compared, so reordering other fields of either record
// would still compile.
static_assert(sizeof(QV_RECT) == sizeof(QVGfxRect) && offsetof(QV_RECT, w) == offsetof(QVGfxRect, w));

namespace {

constexpr const char* kFile = "Linux/ulib/QVGraphics";

using halyard::board::A;

// A blit: the driver's answer, or FALSE after the message when the request
// fails, so that the caller does not wait.
template <typename Block>
uint8_t Blit(uint32_t request, Block* b, const char* failure) {
  // Cleared before the request, so a nonzero answer can only come from the driver.
  b->result = 0;
  if (do_graphics_ioctl(request, b) != 0) {
    // The message is used as the printf format itself, so each caller's text must hold exactly one
    // %s, for the error string.
    std::printf(failure, std::strerror(errno));
    return 0;
  }
  return b->result;
}

// Takes the line from its caller, so that the report points to the failing wrapper and not to this
// helper.
void MustRun(uint32_t request, int line, const char* message) {
  if (do_graphics_ioctl(request, nullptr) != 0) AssertPrint(kFile, line, message);
}

}  // namespace

extern "C" {

uint8_t QVBLT(QVPixMap* source, QVPixMap* destination, QV_RECT* sourceRect, QV_RECT* destinationRect) {
  QVBLT_t b{};
  b.source = A(source), b.destination = A(destination);
  b.sourceRect = A(sourceRect), b.destinationRect = A(destinationRect);
  return Blit(QVGFX_BLT, &b, "QVBLT: ioctl failed\n: %s\n");
}

// A null pixmap is refused before any request is made, with the same 0 as a failed one. The
// rectangle is not checked here and goes on as given.
uint8_t QVBLTFill(uint32_t colour, uint8_t rop, uint32_t word2, QVPixMap* pixmap, QV_RECT* rect, uint32_t word5) {
  if (pixmap == nullptr) {
    std::printf("QVBLTFill called with a NULL pixmap!!\n");
    return 0;
  }
  QVBLTFill_t b{};
  b.colour = colour, b.rop = rop, b.word2 = word2, b.pixmap = A(pixmap), b.rect = A(rect), b.word5 = word5;
  return Blit(QVGFX_BLT_FILL, &b, "QVBLTFill: ioctl failed\n: %s\n");
}

uint8_t QVAlphaBLT(void* word0, void* word1, void* word2, void* word3, uint32_t word4, uint32_t word5,
                   uint32_t word6, uint32_t word7, uint8_t flag, uint8_t alpha, uint32_t word8) {
  QVAlphaBLT_t b{};
  // The first four words have fixed roles here: source, destination, source rectangle, destination
  // rectangle. Swapping two of them would compile unnoticed, as all are void pointers.
  b.source = A(word0), b.destination = A(word1), b.sourceRect = A(word2), b.destinationRect = A(word3);
  b.word4 = word4, b.word5 = word5, b.word6 = word6, b.word7 = word7;
  b.flag = flag, b.alpha = alpha, b.word8 = word8;
  return Blit(QVGFX_ALPHA_BLT, &b, "QVAlphaBLT: ioctl failed\n: %s\n");
}

uint8_t QVMaskBLT3(uintptr_t word0, uintptr_t word1, uintptr_t word2, uintptr_t word3, uintptr_t word4,
                   uintptr_t word5, uint8_t byte6, uint32_t word7) {
  QVMaskBLT3_t b{};
  const uintptr_t words[6] = {word0, word1, word2, word3, word4, word5};
  // Copies six pointer-sized values as raw bytes, so the block's words must have the same width
  // and order as the parameters.
  std::memcpy(b.words, words, sizeof words);
  b.byte6 = byte6, b.word7 = word7;
  return Blit(QVGFX_MASK_BLT3, &b, "QVMaskBLT3: ioctl failed\n: %s\n");
}

uint8_t QVAlphaBLTFill(uintptr_t word0, uintptr_t word1, uintptr_t word2, uintptr_t word3, uintptr_t word4,
                       uintptr_t word5, uintptr_t word6, uint8_t byte7, uint8_t byte8, uint32_t word9) {
  QVAlphaBLTFill_t b{};
  const uintptr_t words[7] = {word0, word1, word2, word3, word4, word5, word6};
  std::memcpy(b.words, words, sizeof words);
  b.byte7 = byte7, b.byte8 = byte8, b.word9 = word9;
  b.result = 0;
  // Unlike the blits that go through Blit, a failure here goes to AssertPrint without the errno
  // text. If that returns, the caller gets the block's result, which is 0 unless the driver
  // changed it.
  if (do_graphics_ioctl(QVGFX_ALPHA_BLT_FILL, &b) != 0) AssertPrint(kFile, __LINE__, "QVAlphaBLTFill: ioctl failed\n");
  return b.result;
}

// A failed wait is only printed; the function returns nothing, so the caller cannot tell it from a
// finished one.
void WaitForQVBLTDone(void) {
  if (do_graphics_ioctl(QVGFX_BLT_WAIT, nullptr) != 0)
    std::printf("WaitForQVBLTDone: ioctl failed\n: %s\n", std::strerror(errno));
}

// __LINE__ is expanded here and not inside MustRun, which gives each batch call its own line in
// the report.
void QVBLTBatchStart(void) { MustRun(QVGFX_BLT_BATCH_START, __LINE__, "QVBLTBatchStart: ioctl failed\n"); }

void QVBLTBatchEnd(void) { MustRun(QVGFX_BLT_BATCH_END, __LINE__, "QVBatchEnd: ioctl failed\n"); }

}  // extern "C"
