// The SDI output board: register transactions over SPI slave 0, detection
// and set-up at start-up, the genlock offsets, the genlock control step
// and the VCXO centring through the decoder driver's registry entry.
#include "genlock.h"

#include <fcntl.h>

#include <atomic>
#include <bit>
#include <cstdio>

#include "display_unit.h"
#include "halyard/board/board.h"
#include "spi_library.h"
#include "transport_library.h"
#include "video.h"

namespace {

constexpr std::uint8_t kSlave = 0;
constexpr std::uint8_t kWriteFlag = 0x80;

enum Register : std::uint8_t {
  kRegReset = 1,
  kRegControl = 2,
  kRegPhaseHigh = 18,  // bit 7: the reference's rate flag
  kRegPhaseMid = 19,
  kRegPhaseLow = 20,
  kRegGenlockEnable = 25,
  kRegVerticalOffset = 26,
  kRegHorizontalHigh = 27,
  kRegHorizontalLow = 28,
  kRegLockStatus = 29,  // bit 7: locked
};

// Phase differences (in the board's counts) that decide the state.
constexpr std::uint32_t kLockBelow = 4000;
constexpr std::uint32_t kHoldLockBelow = 6000;
constexpr std::uint32_t kFarAbove = 119999;
constexpr std::uint32_t kNoPhase = 0xFFFFFF;
constexpr std::uint32_t kPhaseAfterOff = 0xFFFFF;

constexpr float kClock = 74.25f;
const float kClock1001 = std::bit_cast<float>(0x42945A06u);  // 74.25 / 1.001
constexpr float kClockSearching = 77.625f;

constexpr const char* kVcxoCentre = "32768";
constexpr int kVcxoCentreIndex = 37;
constexpr std::size_t kVcxoReadBytes = 50;

// Written by the genlock task only; the information display reads the state.
std::atomic<std::int32_t> genlockState{GENLOCK_STATE_OFF};
std::uint32_t previousPhase = kNoPhase;
bool pcrLockOn = true;

// Each access is one select-to-unselect transaction with its own set-up.
void BeginTransaction() {
  SPIInit();
  SPIInitMaster(0, 0, 0, 8, 500);
  SPISelectSlave(kSlave);
}

const char* StateName(std::int32_t state) {
  switch (state) {
    case GENLOCK_STATE_NOT_LOCKED: return "GENLOCK_STATE_NOT_LOCKED";
    case GENLOCK_STATE_PSEUDO_LOCKED: return "GENLOCK_STATE_PSEUDO_LOCKED";
    case GENLOCK_STATE_LOCKED: return "GENLOCK_STATE_LOCKED";
    default: return "GENLOCK_STATE_OFF";
  }
}

float ClockFor(std::int32_t state, bool is1001) {
  switch (state) {
    case GENLOCK_STATE_NOT_LOCKED: return kClockSearching;
    case GENLOCK_STATE_PSEUDO_LOCKED: return is1001 ? kClock : kClock1001;
    default: return is1001 ? kClock1001 : kClock;
  }
}

std::int32_t NextState(std::int32_t state, std::uint32_t phase, std::uint8_t r18, bool is1001) {
  if (phase < kLockBelow) return GENLOCK_STATE_LOCKED;
  if (state == GENLOCK_STATE_LOCKED && previousPhase < kHoldLockBelow) return GENLOCK_STATE_LOCKED;
  if (phase > kFarAbove) return GENLOCK_STATE_NOT_LOCKED;
  if (((r18 & 0x80) != 0) != is1001) return GENLOCK_STATE_PSEUDO_LOCKED;
  return GENLOCK_STATE_NOT_LOCKED;
}

}  // namespace

extern "C" {

bool isHlysdiBoardInstalled(void) {
  BeginTransaction();
  std::uint8_t byte = 0;
  int written = SPIWrite(kSlave, &byte, 1);
  SPIUnSelectSlave(kSlave);
  return written != -1;
}

int Write_SDI_Board_Reg(std::uint8_t reg, std::uint8_t value) {
  BeginTransaction();
  std::uint8_t byte = static_cast<std::uint8_t>((reg & 0x7F) | kWriteFlag);
  SPIWrite(kSlave, &byte, 1);
  byte = value;
  SPIWrite(kSlave, &byte, 1);
  SPIUnSelectSlave(kSlave);
  return 0;
}

std::uint8_t Read_SDI_Board_Reg(std::uint8_t reg) {
  BeginTransaction();
  std::uint8_t byte = reg & 0x7F;
  SPIWrite(kSlave, &byte, 1);
  SPIRead(kSlave, &byte, 1);
  SPIUnSelectSlave(kSlave);
  return byte;
}

int init_hlysdi(void) {
  Write_SDI_Board_Reg(kRegReset, 255);
  Write_SDI_Board_Reg(kRegReset, 0);
  Write_SDI_Board_Reg(kRegControl, 0);
  set_genlock_h_offset(0);
  set_genlock_v_offset(0);
  return 0;
}

void set_genlock_v_offset(std::int32_t v) {
  std::uint32_t magnitude = v < 0 ? 0u - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
  Write_SDI_Board_Reg(kRegVerticalOffset, static_cast<std::uint8_t>((v < 0 ? 0x80u : 0u) | magnitude));
}

void set_genlock_h_offset(std::int32_t h) {
  std::uint32_t magnitude = h < 0 ? 0u - static_cast<std::uint32_t>(h) : static_cast<std::uint32_t>(h);
  auto word = static_cast<std::uint16_t>((h < 0 ? 0x8000u : 0u) | magnitude);
  Write_SDI_Board_Reg(kRegHorizontalHigh, static_cast<std::uint8_t>(word >> 8));
  Write_SDI_Board_Reg(kRegHorizontalLow, static_cast<std::uint8_t>(word));
}

int isGenlocked(void) {
  if (genlockState.load() != GENLOCK_STATE_LOCKED) return 0;
  return (Read_SDI_Board_Reg(kRegLockStatus) & 0x80) ? 1 : 0;
}

int genlock(std::int8_t active, const VideoFormat* formats) {
  if (active) {
    if (!vcxo_centered()) {
      Demux_disablePcrLock(0);
      center_vcxo();
      pcrLockOn = false;
    }
  } else if (!pcrLockOn) {
    restartPCR();
    pcrLockOn = true;
  }

  bool is1001 = formats != nullptr && formats[0].tweak1001;
  std::int32_t state = genlockState.load();

  if (!active) {
    if (state != GENLOCK_STATE_OFF) {
      if (Read_SDI_Board_Reg(kRegGenlockEnable) != 0) Write_SDI_Board_Reg(kRegGenlockEnable, 0);
      QVSetVideoClock(is1001 ? kClock1001 : kClock);
      genlockState.store(GENLOCK_STATE_OFF);
    }
    previousPhase = kPhaseAfterOff;
    return 1;
  }

  if (Read_SDI_Board_Reg(kRegGenlockEnable) == 0) Write_SDI_Board_Reg(kRegGenlockEnable, 1);
  std::uint8_t r18 = Read_SDI_Board_Reg(kRegPhaseHigh);
  std::uint8_t r19 = Read_SDI_Board_Reg(kRegPhaseMid);
  std::uint8_t r20 = Read_SDI_Board_Reg(kRegPhaseLow);
  std::uint32_t phase = (std::uint32_t{r18 & 0x7Fu} << 16) | (std::uint32_t{r19} << 8) | r20;

  std::int32_t next = NextState(state, phase, r18, is1001);
  if (next != state) {
    std::printf("%s\n", StateName(next));
    QVSetVideoClock(ClockFor(next, is1001));
  }
  genlockState.store(next);
  previousPhase = phase;
  return next == GENLOCK_STATE_LOCKED ? 1 : 50;
}

bool vcxo_centered(void) {
  int fd = halyard::board::Open(kVcxoRegistryPath, O_RDWR);
  if (fd < 0) return true;
  char text[kVcxoReadBytes];
  ssize_t got = halyard::board::Read(fd, text, sizeof text);
  halyard::board::Close(fd);
  // Only a text that shows another value counts as off-centre; a short or
  // unreadable entry never stops the PCR lock.
  if (got <= 0) return true;
  return got <= kVcxoCentreIndex || text[kVcxoCentreIndex] == '8';
}

void center_vcxo(void) {
  int fd = halyard::board::Open(kVcxoRegistryPath, O_RDWR);
  if (fd < 0) return;
  halyard::board::Write(fd, kVcxoCentre, 5);
  halyard::board::Close(fd);
}

}  // extern "C"
