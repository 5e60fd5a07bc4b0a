#include "sdi_tool.h"

#include <cstdio>
#include <cstring>

#include "EPCS_flash.h"

namespace hlysdi {
namespace {

constexpr int kUsageStatus = 255;

int NotEnough(const SdiTool& tool) {
  std::printf("Not enough arguments.\n");
  return PrintUsage(tool, nullptr);
}

constexpr int kFailedStatus = 1;

// A failed update has printed why; it must not be reported as done.
int Update(int (*update)(const char*), char** operands) {
  std::printf("Start to update FPGA Firmware.\n");
  // A missing name counts as a file that cannot be opened.
  if (update(operands[0]) != 0) return kFailedStatus;
  std::printf("FPGA Firmware Update done.\n");
  return 0;
}

}  // namespace

int PrintUsage(const SdiTool& tool, char**) {
  for (std::size_t i = 0; i < tool.usage_count; ++i) std::fputs(tool.usage[i], stdout);
  return kUsageStatus;
}

int UpdateWithSectorErase(const SdiTool&, char** operands) {
  return Update(Update_FPGA_Flash, operands);
}

int UpdateWithBulkErase(const SdiTool&, char** operands) {
  return Update(Update_FPGA_Flash_Bulk, operands);
}

int RunSdiTool(const SdiTool& tool, int argc, char** argv) {
  if (argc < 2) return NotEnough(tool);
  for (std::size_t i = 0; i < tool.command_count; ++i) {
    const SdiCommand& c = tool.commands[i];
    if (std::strcmp(argv[1], c.option) != 0) continue;
    // Operands missing would be read past the arguments.
    if (argc - 2 < c.operands) return NotEnough(tool);
    return c.run(tool, argv + 2);
  }
  std::printf("Wrong Argument !\nType spictl -h for the help\n");
  return kUsageStatus;
}

}  // namespace hlysdi
