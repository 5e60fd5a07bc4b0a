// Every request every driver serves, issued without an argument block, as a
// caller that passes a null pointer would: refused with an errno or served,
// never a crash or a hang of the caller.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "board_state.h"
#include "driver_testing.h"
#include "halyard/board/board.h"
#include "halyard/board/driver.h"
#include "halyard/testing/board_fixture.h"

namespace {

namespace board = halyard::board;
using halyard::testing::RunInChild;

TEST(NullBlockEveryDriver, NoRequestCrashes) {
  halyard::testing::ScratchRoot root;
  ASSERT_EQ(board::Load(), 0);
  int requests = 0;
  std::string crashed;
  for (const board::Driver& d : board::detail::Drivers()) {
    for (std::size_t i = 0; i < d.request_count; ++i) {
      const std::uint32_t request = d.requests[i].request;
      ++requests;
      // In a child each, so that one that blocks or crashes shows as such.
      int rc = RunInChild(
          [&] {
            halyard::testing::NodeFd node(d.node);
            if (node.fd() < 0) return 2;
            int err = 0;
            return node.Request(request, nullptr, &err) == 0 || err != 0 ? 0 : 3;
          },
          5);
      if (rc != 0) {
        char what[96];
        std::snprintf(what, sizeof what, " %s:0x%05x (%d)", d.name, request, rc);
        crashed += what;
      }
    }
  }
  EXPECT_GT(requests, 200);
  EXPECT_EQ(crashed, "");
  ASSERT_EQ(board::Unload(), 0);
}

}  // namespace
