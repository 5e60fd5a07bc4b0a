// sdiflash: writes a new FPGA configuration into the SDI board's flash.
#include <iterator>

#include "sdi_tool.h"

namespace {

const char* const kUsage[] = {
    " -h     (Display this help).\n",
    " -u file(Update FPGA with 'file').\n",
};

const hlysdi::SdiCommand kCommands[] = {
    {"-u", 0, hlysdi::UpdateWithSectorErase},
    {"-h", 0, hlysdi::PrintUsage},
};

}  // namespace

int main(int argc, char** argv) {
  const hlysdi::SdiTool tool{kCommands, std::size(kCommands), kUsage, std::size(kUsage)};
  return hlysdi::RunSdiTool(tool, argc, argv);
}
