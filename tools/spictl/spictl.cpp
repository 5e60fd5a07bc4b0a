// spictl: reads and writes the SDI board's registers; can also update its
// flash with one bulk erase.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "hlysdi.h"
#include "os_task.h"
#include "sdi_tool.h"

namespace {

constexpr int kRegisterCount = 32;
constexpr int kPauseLoops = 32768;
volatile int pause_counter;  // keeps the pause loop from being optimised away

// Decimal, leading blanks and a sign allowed, stops at the first non-digit,
// 0 without digits; out-of-range text keeps the low bits instead of being
// undefined.
int Number(const char* text) { return static_cast<int>(std::strtoll(text, nullptr, 10)); }

constexpr int kFailedStatus = 1;

// An access whose SPI requests were refused never reached the board: it is
// reported as a failure, not confirmed.
bool Failed(const char* what, int reg) {
  if (hlysdi_access_errno == 0) return false;
  std::fprintf(stderr, "spictl: cannot %s register 0x%x: %s\n", what, static_cast<unsigned>(reg),
               std::strerror(hlysdi_access_errno));
  return true;
}

int WriteRegister(const hlysdi::SdiTool&, char** operands) {
  int a = Number(operands[0]), b = Number(operands[1]);
  Write_SDI_Board_Reg(static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b));
  if (Failed("write", a)) return kFailedStatus;
  std::printf("write 0x%x in Reg. 0x%x.\n", static_cast<unsigned>(b), static_cast<unsigned>(a));
  return 0;
}

int ReadRegister(const hlysdi::SdiTool&, char** operands) {
  int a = Number(operands[0]);
  unsigned value = Read_SDI_Board_Reg(static_cast<std::uint8_t>(a));
  if (Failed("read", a)) return kFailedStatus;
  std::printf("Read 0x%x in Reg. 0x%x.\n", value, static_cast<unsigned>(a));
  return 0;
}

int DumpRegisters(const hlysdi::SdiTool&, char**) {
  for (int reg = 0; reg < kRegisterCount; ++reg) {
    unsigned value = Read_SDI_Board_Reg(static_cast<std::uint8_t>(reg));
    if (Failed("read", reg)) return kFailedStatus;
    std::printf("0x%x\t=>\t0x%x.\n", static_cast<unsigned>(reg), value);
    OS_Delay(OS_GetTicksPerSecond() / 200);
    for (int i = 0; i < kPauseLoops; ++i) pause_counter = i;
  }
  return 0;
}

const char* const kUsage[] = {
    " -h     (Display this help).\n",
    " -w a b (Write a in register b).\n",
    " -r a   (read register a).\n",
    " -d     (read all registers).\n",
    " -u file(Update FPGA with 'file').\n",
};

const hlysdi::SdiCommand kCommands[] = {
    {"-w", 2, WriteRegister},
    {"-r", 1, ReadRegister},
    {"-d", 0, DumpRegisters},
    {"-u", 0, hlysdi::UpdateWithBulkErase},
    {"-h", 0, hlysdi::PrintUsage},
};

}  // namespace

int main(int argc, char** argv) {
  const hlysdi::SdiTool tool{kCommands, std::size(kCommands), kUsage, std::size(kUsage)};
  return hlysdi::RunSdiTool(tool, argc, argv);
}
