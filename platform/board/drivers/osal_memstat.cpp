// Device memory statistics on the OS node (0x10007, 0x10008): the pools
// are the graphics driver's, so both ask it.
#include <cstdio>
#include <string>

#include "halyard/board/driver.h"
#include "halyard/board/gfx.h"
#include "halyard/board/osal.h"

namespace halyard::board::osal {
namespace {

int MemoryFreeStatistics(Call& c) {
  auto* b = static_cast<MemoryStatisticsBlock*>(c.block);
  if (b == nullptr) return Fail(EFAULT);
  if (b->pool > 2) return Fail(EINVAL);
  // Free bytes, largest free block, bytes in use, blocks in use.
  if (!gfx::PoolStatistics(b->pool, b->stat)) return Fail(ENODEV);
  return 0;
}

int PrintMemoryUsage(Call& c) {
  if (c.block == nullptr) return Fail(EFAULT);
  const std::string report = gfx::MemoryReport();
  std::fputs(report.c_str(), stdout);
  std::fflush(stdout);
  return 0;
}

const RequestHandler kRequests[] = {
    {kMemoryFreeStatistics, MemoryFreeStatistics},
    {kPrintMemoryUsage, PrintMemoryUsage},
};

}  // namespace
}  // namespace halyard::board::osal

HALYARD_BOARD_DRIVER(osal_memstat,
                     ::halyard::board::Driver{
                         .name = "osal.memstat",
                         .node = ::halyard::board::osal::kNode,
                         .state_size = 0,
                         .load = nullptr,
                         .unload = nullptr,
                         .status = nullptr,
                         .requests = ::halyard::board::osal::kRequests,
                         .request_count = std::size(::halyard::board::osal::kRequests),
                         .map = nullptr,
                     })
