// A loaded board in a scratch root, and the SDI tools run in it as real
// processes; helpers to look at the simulated SDI board.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "halyard/board/board.h"
#include "halyard/board/driver.h"
#include "halyard/board/gpio.h"
#include "halyard/board/sdi.h"
#include "halyard/testing/board_fixture.h"
#include "toolrun.h"

namespace halyard::testing {

class SdiToolTest : public BoardTest {
 protected:
  test::RunResult Run(const std::string& tool, const std::vector<std::string>& args,
                      int timeout_s = 120) {
    return test::RunTool(tool, args, root().path(), "", timeout_s);
  }

  static std::string FlashPath() { return board::BoardFilePath(board::sdi::kFlashFile); }
  static std::string Flash() { return test::ReadFile(FlashPath()); }
  static void FillFlash(char byte) {
    test::WriteFile(FlashPath(), std::string(board::sdi::kFlashSize, byte));
  }

  // Reproducible bytes covering every value, 0x00 and 0xFF included.
  static std::string Image(std::size_t size, std::uint32_t seed = 1) {
    std::string s(size, '\0');
    std::uint32_t x = seed * 2654435761u + 1;
    for (std::size_t i = 0; i < size; ++i) {
      x = x * 1103515245u + 12345u;
      s[i] = static_cast<char>(x >> 16);
    }
    return s;
  }

  // An image file under the root (outside the board's directory).
  std::string ImageFile(const std::string& bytes, const std::string& name = "image.rbf") {
    std::string path = root().Host("/" + name);
    test::WriteFile(path, bytes);
    return path;
  }

  static int CountLines(const std::string& log, const std::string& prefix) {
    int n = 0;
    std::size_t at = 0;
    while (at < log.size()) {
      std::size_t end = log.find('\n', at);
      if (end == std::string::npos) end = log.size();
      if (log.compare(at, prefix.size(), prefix) == 0) ++n;
      at = end + 1;
    }
    return n;
  }
  static bool HasLine(const std::string& log, const std::string& line) {
    return ("\n" + log).find("\n" + line + "\n") != std::string::npos;
  }
};

}  // namespace halyard::testing
