// A loaded board with the library brought up, so that VideoDeviceHandle is
// open; and helpers to read what the library prints.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "library_fixture.h"

namespace halyard::testing {

class VideoTest : public LibraryTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // FIFOs the library itself holds once it is up (its print relay).
  int fifos0 = 0;
};

// Standard output of `body`.
std::string Printed(const std::function<void()>& body);

// Polls `done` every 5 ms for at most `ms`.
bool Eventually(const std::function<bool()>& done, int ms = 3000);

}  // namespace halyard::testing
