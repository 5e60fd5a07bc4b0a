#include "video_fixture.h"

#include <cstdio>

#include "halyard/board/transport_fifo.h"
#include "halyard/testing/wait_until.h"

namespace halyard::testing {

void VideoTest::SetUp() {
  LibraryTest::SetUp();
  Ravelin_Init();
  ASSERT_GE(VideoDeviceHandle, 0);
  fifos0 = halyard::board::transport::FifosInUse();
}

void VideoTest::TearDown() {
  // The contexts' user tasks end after their deletes: they give their FIFOs
  // back before the board goes, or the next test would meet them.
  Eventually([this] { return halyard::board::transport::FifosInUse() <= fifos0; });
  Ravelin_Terminate();
  LibraryTest::TearDown();
}

std::string Printed(const std::function<void()>& body) {
  std::fflush(stdout);
  ::testing::internal::CaptureStdout();
  body();
  std::fflush(stdout);
  return ::testing::internal::GetCapturedStdout();
}

bool Eventually(const std::function<bool()>& done, int ms) {
  return halyard::testing::WaitUntil(done, ms, 5);
}

}  // namespace halyard::testing
