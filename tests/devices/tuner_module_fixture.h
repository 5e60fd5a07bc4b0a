// A loaded board with the tuner module's models, and the bus traffic the
// driver made, as messages.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "gpio_library.h"
#include "halyard/board/board.h"
#include "halyard/board/i2c.h"
#include "halyard/board/tuner_module.h"
#include "halyard/testing/board_fixture.h"
#include "spi_library.h"

namespace tuner_testing {

namespace i2c = halyard::board::i2c;
namespace tm = halyard::board::tuner_module;
using Bytes = std::vector<int>;

// One bus transfer: address word, sub-address and the bytes (the first
// kLogData of them) as the bus saw them.
struct Message {
  bool read;
  int address;
  int mode;
  int subaddress;
  std::uint32_t count;
  Bytes data;
  bool failed;
};

// What the call printed on standard output.
inline std::string Printed(const std::function<void()>& call) {
  std::fflush(stdout);
  ::testing::internal::CaptureStdout();
  call();
  std::fflush(stdout);
  return ::testing::internal::GetCapturedStdout();
}

inline std::vector<Message> Traffic() {
  std::vector<Message> out;
  for (const i2c::LogEntry& e : i2c::Log()) {
    std::size_t n = std::min<std::size_t>(e.count, i2c::kLogData);
    out.push_back(Message{e.read != 0, e.address, static_cast<int>(e.mode),
                          static_cast<int>(e.subaddress), e.count, Bytes(e.data, e.data + n),
                          e.error != 0});
  }
  return out;
}

// A demodulator write as its sub-address followed by the data.
inline Bytes DemodWrite(const Message& m) {
  Bytes b{m.subaddress};
  b.insert(b.end(), m.data.begin(), m.data.end());
  return b;
}

// The demodulator writes of the traffic, each as sub-address and data.
inline std::vector<Bytes> DemodWrites() {
  std::vector<Bytes> out;
  for (const Message& m : Traffic())
    if (!m.read && m.address == 0x42A && !m.failed) out.push_back(DemodWrite(m));
  return out;
}

inline std::vector<Bytes> TunerWrites() {
  tm::Tuner t;
  EXPECT_TRUE(tm::ReadTuner(&t));
  std::vector<Bytes> out;
  for (const auto& w : t.writes) out.emplace_back(w.begin(), w.end());
  return out;
}

inline tm::Demodulator Demod() {
  tm::Demodulator d{};
  EXPECT_TRUE(tm::ReadDemodulator(&d));
  return d;
}

// Each test starts as a fresh process would: no GPIO or SPI node open yet.
class TunerModuleTest : public halyard::testing::BoardTest {
 protected:
  void SetUp() override {
    ForgetNodes();
    BoardTest::SetUp();
    i2c::ClearLog();
  }
  void TearDown() override {
    ForgetNodes();
    BoardTest::TearDown();
  }
  static void ForgetNodes() {
    if (gpioFd >= 0) halyard::board::Close(gpioFd);
    gpioFd = -1;
    SpiTerminate();
  }
};

}  // namespace tuner_testing
