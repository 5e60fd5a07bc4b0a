// Device memory statistics on the OS node (0x10007, 0x10008): the pools
// are the graphics driver's, so both ask it.
#include <cstdio>
#include <string>

#include "halyard/board/driver.h"
#include "halyard/board/gfx.h"
#include "halyard/board/osal.h"

namespace halyard::board::osal {
namespace {

int MemoryFreeStatistics(Call&, MemoryStatisticsBlock* b) {
  if (b->pool > 2) return Fail(EINVAL);
  // Free bytes, largest free block, bytes in use, blocks in use.
  if (!gfx::PoolStatistics(b->pool, b->stat)) return Fail(ENODEV);
  return 0;
}

int PrintMemoryUsage(Call&, void*) {
  const std::string report = gfx::MemoryReport();
  std::fputs(report.c_str(), stdout);
  std::fflush(stdout);
  return 0;
}

const RequestHandler kRequests[] = {
    {kMemoryFreeStatistics, WithBlock<MemoryFreeStatistics>},
    {kPrintMemoryUsage, WithBlock<PrintMemoryUsage>},
};

}  // namespace
HALYARD_DRIVER(osal_memstat, kRequests, .name = "osal.memstat", .node = kNode)

}  // namespace halyard::board::osal
