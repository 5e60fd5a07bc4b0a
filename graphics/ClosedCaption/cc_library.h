// The caption service of the library: the requests of the graphics driver's
// caption group, the caption event FIFO, the service entry points the player
// calls, and the public switches of the caption display.
#pragma once

#include <cstdint>

#include "halyard/board/captions.h"
#include "qv_errors.h"
#include "video_context.h"

extern "C" {

// Fill opacity codes of caption windows and pens.
enum CCFillOpacity : uint32_t { solid = 0, flash = 1, translucent = 2, transparent = 3 };
enum CCPenSize : uint32_t { smallPen = 0, standardPen = 1, largePen = 2 };
// CEA-708 font styles; 0 is the default.
enum CCFontStyle : uint32_t {
  defaultFont = 0, monoSpacedWithSerifs = 1, propSpacedWithSerifs = 2, monoSpacedWithoutSerifs = 3,
  propSpacedWithoutSerifs = 4, casualFont = 5, cursiveFont = 6, smallCapitals = 7,
};
enum CCTextEdgeType : uint32_t {
  noneEdge = 0, raisedEdge = 1, depressedEdge = 2, uniformEdge = 3, leftDropShadow = 4, rightDropShadow = 5,
};

// The user's overrides of pen attributes: each value is used only while its
// change flag is set.
struct CCAttributeSettings {
  uint32_t penFgColor;  // 0xRRGGBB
  bool changePenFgColor;
  uint32_t penBgColor;
  bool changePenBgColor;
  uint32_t penFgOpacity;  // CCFillOpacity
  bool changePenFgOpacity;
  uint32_t penBgOpacity;
  bool changePenBgOpacity;
  uint32_t penSize;  // CCPenSize
  bool changePenSize;
  uint32_t penFont;  // CCFontStyle
  bool changePenFont;
  uint32_t penEdge;
  bool changePenEdge;
  bool restoreDefaults;
};

// --- Service entry points -------------------------------------------------
ErrCode InitializeClosedCaptionServices(uint8_t buildGraphics, uint8_t aribPlane, uint32_t level,
                                        uint32_t displayUnit);
ErrCode RegisterCCDecodeForContext(ClosedCaptionType ccType, ServiceType service, QVVideoContext videoContext);
ErrCode UnregisterCCDecodeForContext(QVVideoContext videoContext);
ErrCode TerminateClosedCaptionServices(uint32_t argument);

// --- The caption display (graphics library) -------------------------------
ErrCode SwitchClosedCaption(bool on, QVVideoContext videoContext);
ErrCode ChangeClosedCaptionAttributes(const CCAttributeSettings* settings);
void GetClosedCaptionGraphicsParameters(uint32_t displayUnit, uint32_t* width, uint32_t* height);

// --- Driver requests ------------------------------------------------------
// The service decoded now; 3700 when the request fails.
uint32_t GetCurrentServiceType(void);
// The bound video context (0 when none or on failure) and its caption type.
QVVideoContext GetClosedCaptionType(uint32_t* ccType);
void UpdateGraphicsLibraryStatus(uint32_t state, uint32_t aspect);
void UpdateCCContext(uint32_t analog, uint32_t digital, uint32_t line21);
void UpdateCurrentLineEvent(uint32_t service);
void EnableDecoderSendEvents(uint32_t enable);
void TerminateClosedCaptionServicesOnError(void);
ErrCode CCSendMessage(const CCMsg* msg);
ErrCode CCSendUrgentMessage(const CCMsg* msg);

// The caption event FIFO: its id (0 on failure) with the open descriptor.
int CCCreateFifo(int* fd);
void CCDeleteFifo(int id, int* fd);
void CCFlushMessageQueue(void);
// Blocks until one record arrives; 3704 when the FIFO cannot be read.
ErrCode CCReceiveMessage(CCMsg* buffer, int fd);

// Set once the first registration has started the caption control task.
extern bool firstRegistered;

}  // extern "C"
