// Board defaults and the tuner-module bays.
#include "QVPlatform.h"

#include <cstdio>

#include "gpio_library.h"
#include "qv_errors.h"

namespace {

// Supplies fixed board defaults for video output and drives the GPIO pins of two tuner bays. A
// reset leaves the bay's bus switch pin low and does not touch ravelinActiveNIMBay, so connecting
// comes after resetting. Connecting sets that pin and records the bay number, which the input
// selectors then read to choose their pins.
constexpr std::uint8_t kNoBay = 255;
// Luma 0x10 (16) is in the high byte and both chroma bytes are 0x80 (128), the neutral midpoint.
constexpr std::uint32_t kBlackYCbCr = 0x108080;

// Pins of one bay: reset, the bus switch, and the two input selects (the
// last two also take part in the reset sequence).
struct Bay {
  const char* reset_message;
  std::uint32_t reset, bus_switch, select1, select2;
};
constexpr Bay kBays[2] = {
    {"PVR NIM: Resetting PVR NIM in Bay #1.\n", 30, 31, 32, 33},
    {"PVR NIM: Resetting PVR NIM in Bay #2.\n", 3, 4, 5, 6},
};

// Shared so that the busy wait cannot be dropped.
volatile std::uint32_t sleepCounter;

// The other three lines go low, high, low while the reset pin is held low; only then is it raised.
// The result is that of the last pin call alone.
int ResetBay(const Bay& bay) {
  std::printf("%s", bay.reset_message);
  qv_ResetGPIO(bay.reset);
  RavelinG9_SleepMicroSec(10);
  const std::uint32_t lines[3] = {bay.bus_switch, bay.select1, bay.select2};
  for (std::uint32_t p : lines) qv_ResetGPIO(p);
  RavelinG9_SleepMicroSec(10);
  for (std::uint32_t p : lines) qv_SetGPIO(p);
  RavelinG9_SleepMicroSec(10);
  for (std::uint32_t p : lines) qv_ResetGPIO(p);
  RavelinG9_SleepMicroSec(200);
  qv_SetGPIO(bay.reset);
  RavelinG9_SleepMicroSec(100);
  return qv_ResetGPIO(bay.select2);
}

const Bay* ActiveBay() {
  // Bay numbers start at 1 and the table at 0: bay 2 gives kBays[1], whose select pins are 5 and
  // 6.
  if (ravelinActiveNIMBay == 1 || ravelinActiveNIMBay == 2) return &kBays[ravelinActiveNIMBay - 1];
  std::printf("PVR NIM: No NIM Bay is active\n");
  return nullptr;
}

// Levels of the two select pins; `second_first` lowers the second pin
// before the first is raised.
void SelectInput(int first, int second, bool second_first) {
  const Bay* bay = ActiveBay();
  if (bay == nullptr) return;
  auto drive = [](std::uint32_t pin, int level) { level ? qv_SetGPIO(pin) : qv_ResetGPIO(pin); };
  if (second_first) {
    drive(bay->select2, second);
    drive(bay->select1, first);
  } else {
    drive(bay->select1, first);
    drive(bay->select2, second);
  }
}

}  // namespace

extern "C" {

std::uint8_t ravelinActiveNIMBay = kNoBay;

// A failed lookup is only printed; the caller gets whatever the lookup left in the pointer, which
// starts as null.
QVVideoDisplay* Ravelin_DefaultQVVideoDisplay(void) {
  QVVideoDisplay* display = nullptr;
  ErrCode rc = GetStandardQVVideoDisplay(AllFormatsDisplay, &display);
  if (rc != noError) std::printf("GetStandardQV20MainVideoDisplay returned %s\n", ErrorString(rc));
  return display;
}

ForceColorSpace Ravelin_DefaultForce(void) { return ForcePCMonitor; }

DetailedVideoTiming* Ravelin_DefaultQVDetailedVideoTiming(void) {
  DetailedVideoTiming* timing = nullptr;
  QVVideoDisplay* display = Ravelin_DefaultQVVideoDisplay();
  if (display == nullptr) return nullptr;  // nothing to look the timing up on
  ErrCode rc = GetStandardSupportedVideoTiming(FORMAT_1920_1080_30x_I_16x9, display, &timing);
  if (rc != noError) std::printf("GetStandardSupportedVideoTiming returned %s\n", ErrorString(rc));
  return timing;
}

AuxVideoSetting Ravelin_DefaultQVAuxVideoSetting(void) { return showAuxVideoAndGraphicsWide; }

std::uint32_t Ravelin_DefaultbackgroundColor(void) { return kBlackYCbCr; }

const char* Ravelin_getRootDir(void) { return "/udma/"; }

// Zero or a negative count returns at once; 10 runs 500 passes of the inner loop, so the real time
// depends on processor speed.
void RavelinG9_SleepMicroSec(std::int32_t n) {
  for (std::int32_t unit = 0; unit < n; ++unit)
    for (std::uint32_t pass = 0; pass < 50; ++pass) sleepCounter = sleepCounter + pass;
}

int RavelinG9_PVR_NIM_ModuleResetBay1(void) { return ResetBay(kBays[0]); }
int RavelinG9_PVR_NIM_ModuleResetBay2(void) { return ResetBay(kBays[1]); }

int RavelinG9_PVR_NIM_ConnectNIMBay1(void) {
  std::printf("PVR NIM: Connecting I2C/SPI buses for NIM Bay1.\n");
  qv_SetGPIO(kBays[0].bus_switch);
  ravelinActiveNIMBay = 1;
  return 1;
}

int RavelinG9_PVR_NIM_ConnectNIMBay2(void) {
  std::printf("PVR NIM: Connecting I2C/SPI buses for NIM Bay2.\n");
  qv_SetGPIO(kBays[1].bus_switch);
  ravelinActiveNIMBay = 2;
  return 2;
}

int RavelinG9_PVR_NIM_Disconnect(void) {
  std::printf("PVR NIM: Disconnecting I2C/SPI buses for NIM Bays.\n");
  ravelinActiveNIMBay = kNoBay;
  return kNoBay;
}

// Coming from the tuner levels (0, 1), lowering the second pin first passes through (0, 0); the
// other order would briefly hold both pins high.
void RavelinG9_PVR_NIM_PVR_SDSelectAuxIn(void) { SelectInput(1, 0, true); }
void RavelinG9_PVR_NIM_PVR_SDSelectSVideoIn(void) { SelectInput(0, 0, false); }
void RavelinG9_PVR_NIM_PVR_SDSelectYUVIn(void) { SelectInput(0, 0, false); }
// Here the first pin is the one to fall, so it is driven first: from (1, 0) through (0, 0) to (0,
// 1).
void RavelinG9_PVR_NIM_PVR_SDSelectTunerIn(void) { SelectInput(0, 1, false); }

}  // extern "C"
