#include "video_fixture.h"

#include <cstdio>

#include "halyard/board/transport_fifo.h"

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
  for (int waited = 0; waited < ms; waited += 5) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

}  // namespace halyard::testing
