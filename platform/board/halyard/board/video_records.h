// The display and timing records that the library and the video driver
// share: the driver reads them through the display requests and copies a
// unit's current display into the library's record. Fields in order with
// natural alignment; the board's sizes are checked on a 32-bit build.
#pragma once

#include <cstdint>

extern "C" {

struct DetailedVideoTiming {
  std::uint16_t horizontalActivePixels;
  std::uint16_t verticalActiveLines;
  float horizontalFrequency;  // kHz
  float frameRate;            // frames (not fields) per second
  float pixelClock;           // MHz
  bool progressive;
  bool horizontalSyncPolarity;
  bool verticalSyncPolarity;
  std::uint16_t horizontalBlankingPixels;
  std::uint16_t rightBorder;
  std::uint16_t horizontalFrontPorch;
  std::uint16_t horizontalSyncPulseWidth;
  std::uint16_t horizontalBackPorch;
  std::uint16_t leftBorder;
  std::uint16_t verticalBlankingLines;
  std::uint16_t verticalSyncPulseWidth0;
  std::uint16_t verticalBackPorch0;
  std::uint16_t topBorder0;
  std::uint16_t verticalActive0;
  std::uint16_t bottomBorder0;
  std::uint16_t verticalFrontPorch0;
  std::uint16_t verticalSyncPulseWidth1;
  std::uint16_t verticalBackPorch1;
  std::uint16_t topBorder1;
  std::uint16_t verticalActive1;
  std::uint16_t bottomBorder1;
  std::uint16_t verticalFrontPorch1;
  std::uint32_t atsc;            // StandardTiming
  std::uint32_t detailedSource;  // videoSpecSource
  bool pedestal;
  std::uint32_t compSyncType;    // compositeSyncType
  float gamma;
  float redX, redY, greenX, greenY, blueX, blueY, whiteX, whiteY;
  std::uint32_t colorType;
  bool sincFix;
};
static_assert(sizeof(DetailedVideoTiming) == 120, "DetailedVideoTiming is 120 bytes");

struct VideoFormat {
  std::uint16_t horizontalActivePixels;
  std::uint16_t verticalActiveLines;
  std::uint8_t frameRate;  // whole Hz
  bool tweak1001;
  bool progressive;
  bool wideScreen;
  std::uint32_t source;  // videoSpecSource
  std::uint32_t atsc;    // StandardTiming
};
static_assert(sizeof(VideoFormat) == 16, "VideoFormat is 16 bytes");

struct QVVideoDisplay {
  char monitorName[21];
  float aspectRatio;
  bool wide_4_3;
  bool externalSidebar240;
  bool analogOut;
  std::uint8_t digitalOut;
  bool syncCodes;
  bool compositeSync;
  bool syncOnGreen;
  std::uint32_t separateSync;  // separateSyncType
  bool extSync;
  std::uint32_t pclk;          // pclkSelect
  bool mainClip;
  bool auxClip;
  std::uint32_t numFormats;
  VideoFormat* formats;
  std::uint32_t numDetailedTimings;
  DetailedVideoTiming* detailedTimings;
  std::uint32_t standard;      // StandardVideoDisplay
  bool RGB;
};
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(QVVideoDisplay) == 76, "QVVideoDisplay is 76 bytes on the board");
static_assert(__builtin_offsetof(QVVideoDisplay, formats) == 56, "formats at 56");
static_assert(__builtin_offsetof(QVVideoDisplay, standard) == 68, "standard at 68");
#endif

// How a context is shown on a unit. User code only hands its address back
// to the driver; the two magic words frame a record that is valid.
struct QVVideoSettings {
  std::uint32_t magic1;  // 123456789
  std::uint32_t unit;
  QVVideoDisplay* display;
  DetailedVideoTiming* timing;
  std::uint32_t backgroundColor;
  std::uint32_t auxSetting;
  std::uint32_t context;
  std::int32_t windowLeft, windowTop, windowRight, windowBottom;
  std::uint32_t magic2;  // 987654321
};
inline constexpr std::uint32_t kSettingsMagic1 = 123456789u;
inline constexpr std::uint32_t kSettingsMagic2 = 987654321u;

}  // extern "C"
