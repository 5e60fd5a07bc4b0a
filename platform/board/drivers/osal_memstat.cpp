// Device memory statistics on the OS node (0x10007, 0x10008). The pools
// are the graphics driver's; until it reports them these say "none".
#include <cstdio>

#include "halyard/board/driver.h"
#include "halyard/board/osal.h"

namespace halyard::board::osal {
namespace {

int MemoryFreeStatistics(Call& c) {
  auto* b = static_cast<MemoryStatisticsBlock*>(c.block);
  if (b == nullptr) return Fail(EFAULT);
  if (b->pool > 2) return Fail(EINVAL);
  for (std::uint32_t& s : b->stat) s = 0;
  return 0;
}

int PrintMemoryUsage(Call& c) {
  if (c.block == nullptr) return Fail(EFAULT);
  std::printf("QVPhysMemory: no pools\n");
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
