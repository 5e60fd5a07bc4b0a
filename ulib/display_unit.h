// The chip's two display units: applying or checking a display and timing,
// disabling a unit, the current display and timing, blanking waits, and the
// background, colour, filter, port and clock settings of the units.
#pragma once

#include <cstdint>

#include "qv_errors.h"
#include "video_context.h"
#include "video_display.h"

extern "C" {

// The fixed 32-bit type gives the value a known width in the request block. The numbers reach the
// driver unchanged, so they are part of its interface and must not be renumbered.
enum ForceColorSpace : std::uint32_t { noForceColorSpace = 0, ForceRGB = 1, ForceYPbPr = 2, ForcePCMonitor = 3 };

// EnableQVDisplayAnalogOutputState passes the state on without a range check.
enum DisplayOutputState : std::uint32_t {
  DisplayOut_Normal = 0, DisplayOut_Standby = 1, DisplayOut_Suspend = 2, DisplayOut_Sleep = 3,
  DisplayOut_blankOutVenc = 4, DisplayOut_unblankOutVenc = 5,
};

// Selects which setting SetDisplayColorParameter and GetDisplayColorParameter act on; the same
// number is used in both directions.
enum DisplayColorParameter : std::uint32_t {
  display_Contrast = 0, display_Brightness = 1, display_Color = 2, display_Tint = 3,
};

// Eight 32-bit words, 32 bytes without padding, the four luma words before the four chroma words.
// The driver is given addresses rather than single values, so the order and width of the fields
// are part of the interface.
struct DPCFilterRegLCTapValues {
  std::uint32_t lumaOutside03, lumaOutside47, lumaInside03, lumaInside47;
  std::uint32_t chromaOutside03, chromaOutside47, chromaInside03, chromaInside47;
};

// The layout depends on the pointer size: with one-byte bools, 8-byte pointers give 24 + 5 = 29
// bytes, padded to 32, and 4-byte pointers give 12 + 5 = 17, padded to 20.
struct DPCFilterRegValues {
  // This table and the two below stay the caller's property; the library does not free them.
  DPCFilterRegLCTapValues* horizontal;
  DPCFilterRegLCTapValues* vertical2Tap;
  DPCFilterRegLCTapValues* vertical3Tap;
  bool updateBgConfigReg;
  bool dpcBvdoHflrEn;
  bool dpcBvdoVflrEn;
  bool dpcBvdoVlumOff;
  std::uint8_t dpcBvdoVflrTap;
};

ErrCode InitializeMainQVDisplay(QVVideoDisplay* display, DetailedVideoTiming* timing, std::uint32_t background,
                                ForceColorSpace force, std::uint8_t apply);
ErrCode InitializeAuxQVDisplay(QVVideoDisplay* display, DetailedVideoTiming* timing, AuxVideoSetting aux,
                               std::uint8_t apply);
// Neither disable call returns a status; a failure is only printed.
void DisableMainQVDisplay(void);
void DisableAuxQVDisplay(void);
// The unit's current display (the library's cache record) and timing, or
// two nulls when the unit shows nothing.
void GetCurrentQVVideoInformation(std::uint32_t unit, QVVideoDisplay** display, DetailedVideoTiming** timing);
// Set both values before the call, since they are sent to the driver as well as overwritten.
void GetCurrentAuxVideoInformation(std::uint32_t* word, std::uint8_t* flag);
// On success the timing points into the given display, so the caller must not free it separately.
ErrCode GetBestVideoTimingForContext(QVVideoDisplay* display, QVVideoContext context, std::uint32_t word,
                                     DetailedVideoTiming** timing);
void QVWaitForVBI(std::uint32_t unit);
void QVWaitForVBIBottom(std::uint32_t unit);
void QVWaitForVBIField(std::uint32_t field);
std::uint32_t GetQVDisplayBackgroundColor(std::uint32_t unit);
// Returns noError or illegalOperationError, never a result word from the driver.
ErrCode SetQVDisplayBackgroundColor(std::uint32_t unit, std::uint32_t colour);
void SetQVDefaultLegacyVideoColorimetry(std::uint32_t w1, std::uint32_t w2, std::uint32_t w3);
ErrCode EnableQVDisplayAnalogOutputState(std::uint32_t unit, DisplayOutputState state);
ErrCode SetDisplayColorParameter(std::uint32_t unit, DisplayColorParameter parameter, float value, std::uint8_t flag);
float GetDisplayColorParameter(std::uint32_t unit, DisplayColorParameter parameter);
ErrCode SetDPCFilterRegisters(std::uint32_t unit, DPCFilterRegValues* filter);
void SetQVDpcBlendMode(std::uint32_t mode);
void ConfigureQVDigitalVideoPort(std::uint32_t w1, std::uint32_t w2);
ErrCode SetQVDpcOverlayAntiFlickerFilter(std::uint8_t b1, std::uint8_t b2, std::uint8_t b3, std::uint8_t b4,
                                         std::uint8_t b5, std::uint32_t w);
// The first five bytes have counterparts among the setter's parameters; the sixth is only read
// back.
void GetQVDpcOverlayAntiFlickerFilter(std::uint8_t* b1, std::uint8_t* b2, std::uint8_t* b3, std::uint8_t* b4,
                                      std::uint8_t* b5, std::uint8_t* b6, std::uint32_t* w);
void ARGBEnable(std::uint32_t flag);
void QVSetVideoClock(float frequency);

}  // extern "C"
