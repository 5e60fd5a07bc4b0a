// The command line shared by spictl and sdiflash: one option as the first
// argument, then its operands.
#pragma once

#include <cstddef>

namespace hlysdi {

struct SdiTool;

struct SdiCommand {
  const char* option;  // compared as a whole string
  int operands;        // required operands
  int (*run)(const SdiTool& tool, char** operands);  // exit status
};

struct SdiTool {
  const SdiCommand* commands;
  std::size_t command_count;
  const char* const* usage;  // lines, each with its line feed
  std::size_t usage_count;
};

int RunSdiTool(const SdiTool& tool, int argc, char** argv);

// Commands both tools carry.
int PrintUsage(const SdiTool& tool, char** operands);  // exit status 255
int UpdateWithSectorErase(const SdiTool& tool, char** operands);
int UpdateWithBulkErase(const SdiTool& tool, char** operands);

}  // namespace hlysdi
