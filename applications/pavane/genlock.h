// The SDI output board behind SPI slave 0: register access, start-up
// detection and initialisation, the genlock offsets, the genlock control
// step that the genlock task runs, the VCXO centring and the lock status.
#pragma once

#include <cstdint>

#include "video_display.h"

extern "C" {

enum GenlockState : std::int32_t {
  GENLOCK_STATE_OFF = 0,
  GENLOCK_STATE_NOT_LOCKED = 1,
  GENLOCK_STATE_PSEUDO_LOCKED = 2,
  GENLOCK_STATE_LOCKED = 3,
};

// The registry entry of the decoder driver that holds the VCXO control.
inline constexpr const char* kVcxoRegistryPath = "/proc/qv3/Registry/TSD_CON_VCXO";

// True when a byte can be sent to the board (the SPI write did not fail).
bool isHlysdiBoardInstalled(void);
// Returns 0 (callers ignore it).
int Write_SDI_Board_Reg(std::uint8_t reg, std::uint8_t value);
std::uint8_t Read_SDI_Board_Reg(std::uint8_t reg);
// Registers 1 = 255, 1 = 0, 2 = 0, then both offsets 0. Returns 0.
int init_hlysdi(void);
// Sign-magnitude: register 26 (vertical); registers 27, 28 (horizontal).
void set_genlock_v_offset(std::int32_t v);
void set_genlock_h_offset(std::int32_t h);
// 1 only in the locked state and while the board reports lock.
int isGenlocked(void);
// One step of the genlock control; returns the polls per second (1 or 50).
// `formats` is the current main display's format list (may be null).
int genlock(std::int8_t active, const VideoFormat* formats);
bool vcxo_centered(void);
void center_vcxo(void);

}  // extern "C"
