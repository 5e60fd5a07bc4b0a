#include "hlysdi.h"

#include <cerrno>
#include <cstdio>

#include "spi_library.h"

namespace {

constexpr std::uint8_t kSlave = 0;
constexpr std::uint8_t kWriteFlag = 0x80;
constexpr std::uint8_t kVersionReg = 0, kDetectReg = 1, kScratchReg = 7;
constexpr std::uint8_t kProbe = 0x42;

// Notes the first SPI request of the current access that failed.
void Check(int result) {
  if (result < 0 && hlysdi_access_errno == 0) hlysdi_access_errno = errno != 0 ? errno : EIO;
}

// The controller is set up again before every access: whoever used the
// bus last may have left it in another mode.
void Begin() {
  hlysdi_access_errno = 0;
  Check(SPIInit());
  Check(SPIInitMaster(0, 0, 0, 8, 500));
  Check(SPISelectSlave(kSlave));
}

}  // namespace

extern "C" {

int hlysdi_activated = 0;
int hlysdi_access_errno = 0;

void Write_SDI_Board_Reg(std::uint8_t address, std::uint8_t reg_value) {
  Begin();
  std::uint8_t byte = address | kWriteFlag;
  Check(SPIWrite(kSlave, &byte, 1));
  byte = reg_value;
  Check(SPIWrite(kSlave, &byte, 1));
  Check(SPIUnSelectSlave(kSlave));
}

std::uint8_t Read_SDI_Board_Reg(std::uint8_t address) {
  Begin();
  std::uint8_t byte = address & static_cast<std::uint8_t>(~kWriteFlag);
  Check(SPIWrite(kSlave, &byte, 1));
  Check(SPIRead(kSlave, &byte, 1));  // a failed read leaves the address byte
  Check(SPIUnSelectSlave(kSlave));
  return byte;
}

void init_hlysdi(void) {
  hlysdi_activated = 1;
  Write_SDI_Board_Reg(kDetectReg, 0xFF);
  Write_SDI_Board_Reg(kDetectReg, 0x00);
  std::uint8_t kept = Read_SDI_Board_Reg(kScratchReg);
  Write_SDI_Board_Reg(kScratchReg, kProbe);
  bool present = Read_SDI_Board_Reg(kScratchReg) == kProbe;
  Write_SDI_Board_Reg(kScratchReg, kept);
  present = Read_SDI_Board_Reg(kScratchReg) == kept && present;
  if (present) {
    std::printf("HlySdi version %x\n", Read_SDI_Board_Reg(kVersionReg));
  } else {
    std::printf("Failure to detect hlysdi board - features deactivated\n");
    hlysdi_activated = 0;
  }
}

void destroy_hlysdi(void) {
  if (hlysdi_activated) hlysdi_activated = 0;
}

}  // extern "C"
