/*
 * Shows a one-line text box on a display-list entry that the caller owns. MessageCreate allocates
 * the record, fills the shared colour table, creates the pixmap and hands over to MessageChange,
 * which draws the text and places the box. MessageChange can then be called again for new text
 * until MessageDestroy frees pixmap and record. Size, position and colours are file-wide, so they
 * apply to every box.
 */
#include "message.h"

#include <cstdlib>

#include "QVBlt.h"
#include "QVPixMapCreate.h"
#include "video.h"
#include "os_task.h"

namespace {

int32_t messageTextHeight = 28;
int32_t messageTextDescent = 8;
int32_t messageTextXMargin = 8;
int32_t messageX = 200;
int32_t messageY = 72;
int32_t messageW = 616;
int32_t messageH = 376;
uint32_t messageGlobalAlpha = 0;
uint32_t messageColorBackground = 0x30000000u;
uint32_t messageColorForeground = 0x4000FF00u;

// One table for every message box: blue, green and red ramps, then the
// text and box colours.
uint32_t clut[256];

// The ramps start at different strengths: entry 64 gives 0x60008000, entry 127 gives 0x6000FE00,
// and red begins at 0x80 in entry 128.
void FillClut() {
  clut[255] = messageColorBackground;
  clut[254] = messageColorForeground;
  for (uint32_t i = 0; i < 64; ++i) clut[i] = 0x60000000u | (i * 4);
  for (uint32_t i = 64; i < 128; ++i) clut[i] = 0x60000000u | (i << 9);
  for (uint32_t i = 128; i < 254; ++i) clut[i] = 0x60000000u | (i << 16);
}

// The condition describes the failure, so the message prints when it is true.
#define MSG_ASSERT(cond, line, text) \
  do {                               \
    if (cond) AssertPrint("message", line, text); \
  } while (0)

}  // namespace

extern "C" {

Message* MessageCreate(DLE* dle, const char* str) {
  MSG_ASSERT(dle == nullptr, 43, "dle = (DLE *)0");
  MSG_ASSERT(str == nullptr, 44, "str = (char *)0");
  auto* m = static_cast<Message*>(std::calloc(1, sizeof(Message)));
  MSG_ASSERT(m == nullptr, 45, "out of memory for the message");
  m->messageDLE = dle;
  // Only the pointer is kept, so the text stays the caller's.
  m->messageStr = str;
  m->messageFont = fontCourierBold18;
  // The box is one text line high, which makes the pixmap 616 by 28.
  messageH = messageTextHeight;
  FillClut();
  CreateQVPixMap(0, 0, messageW, messageH, INDEX8, clut, 1, 0, kQVPixMapInDeviceMemory, &dle->pixmap,
                 "RVP Message", 0);
  // Needs the pixmap and the record's fields in place, because it checks them and draws at once.
  MessageChange(m, str);
  dle->globalAlpha = messageGlobalAlpha;
  dle->hFactor = 2;
  dle->vFactor = 2;
  dle->depth = 5;
  return m;
}

void MessageChange(Message* message, const char* str) {
  uint32_t auxMode = 0;
  DetailedVideoTiming* timing = nullptr;
  GetAuxTimingAndDisplayInfo(&auxMode, &timing, nullptr);
  MSG_ASSERT(message == nullptr, 99, "message = (Message *)0");
  MSG_ASSERT(message->messageDLE == nullptr, 100, "message->messageDLE = (DLE *)0");
  MSG_ASSERT(message->messageStr == nullptr, 101, "message->messageStr = (char *)0");
  MSG_ASSERT(message->messageFont == nullptr, 102, "message->messageFont = (utilFont *)0");
  MSG_ASSERT(str == nullptr, 103, "str = (char *)0");
  QVPixMap* pixmap = message->messageDLE->pixmap;
  MSG_ASSERT(pixmap == nullptr, 104, "message->messageDLE->pixmap = NULL");
  message->messageStr = str;
  pixmap->x = 0;
  pixmap->y = 0;
  // The fill has to finish before the text is drawn, or it could paint over it.
  if (QVBLTFill(255, 240, 2, pixmap, QVPixMapRect(pixmap), 3)) WaitForQVBLTDone();
  // The vertical text position is 28 - 8 = 20.
  utilFontPrint(message->messageFont, messageTextXMargin, messageTextHeight - messageTextDescent, pixmap,
                message->messageStr, 254, nullptr);
  // Without timing the width counts as 0, so the last branch puts the box at x = 50. A 1280 mode
  // gives 210, and 1920 gives 200, or 340 in aux mode 3.
  const int width = timing != nullptr ? timing->horizontalActivePixels : 0;
  if (width >= 1920)
    pixmap->x = auxMode == 3 ? messageX + 140 : messageX;
  else if (width >= 1280)
    pixmap->x = messageX + 10;
  else
    pixmap->x = messageX - 150;
  pixmap->y = messageY;
}

// The display-list entry and the text are left to the caller.
int MessageDestroy(Message* message) {
  MSG_ASSERT(message == nullptr, 80, "message = ( Message *)0");
  MSG_ASSERT(message->messageDLE == nullptr, 81, "message->messageDLE = (DLE *)0");
  MSG_ASSERT(message->messageStr == nullptr, 82, "message->messageStr = (char *)0");
  MSG_ASSERT(message->messageFont == nullptr, 83, "message->messageFont = (utilFont *)0");
  MSG_ASSERT(message->messageDLE->pixmap == nullptr, 84, "message->messageDLE->pixmap = NULL");
  FreeQVPixMap(message->messageDLE->pixmap);
  Message* local = message;
  OS_Free(&local);
  return 0;
}

}  // extern "C"
