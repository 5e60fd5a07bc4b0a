// A handle on a datagram link to a playout stand-in that answers with its
// own service, or with a script of exact answers a test gives.
#pragma once

#include <cstdio>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "k4handler.h"
#include "playout_fixture.h"

namespace autotest {

using Bytes = std::vector<std::uint8_t>;

inline std::string HexText(const Bytes& b) {
  std::string s;
  char t[4];
  for (std::uint8_t v : b) {
    std::snprintf(t, sizeof t, "%02X ", v);
    s += t;
  }
  return s;
}

// A 9-pin answer: the bytes and their checksum.
inline Bytes WithSum(Bytes b) {
  unsigned sum = 0;
  for (std::uint8_t v : b) sum += v;
  b.push_back(static_cast<std::uint8_t>(sum));
  return b;
}

// What a call printed on standard output.
inline std::string Printed(const std::function<void()>& call) {
  std::fflush(stdout);
  ::testing::internal::CaptureStdout();
  call();
  std::fflush(stdout);
  return ::testing::internal::GetCapturedStdout();
}

// A stand-in set up to answer wrongly (script lines, fault switches), and
// the result code every operation must then report.
struct FaultCase {
  const char* name;
  std::vector<std::string> script;
  std::vector<std::string> args;
  std::int32_t err;
};

// An operation and the request the stand-in must log for it.
struct SentCase {
  const char* name;
  std::function<int(k4handler_handle)> op;
  const char* logged;
};

class StandInTest : public ::testing::Test {
 protected:
  // Generous for loaded machines; "no answer" cases wait this long.
  static constexpr std::uint32_t kTimeoutMs = 300;

  void TearDown() override {
    k4handler_delete(h_);
    RemoveTree(dir_);
  }

  // (Re)starts the stand-in with script lines and extra arguments, and
  // connects a fresh handle to it.
  void Serve(const std::vector<std::string>& script = {}, std::vector<std::string> args = {}) {
    sim_.Stop();
    k4handler_delete(h_);
    h_ = nullptr;
    if (dir_.empty()) dir_ = MakeScratchDir();
    if (!script.empty()) {
      const std::string path = dir_ + "/script";
      std::ofstream f(path);
      for (const std::string& l : script) f << l << "\n";
      args.insert(args.end(), {"--script", path});
    }
    ASSERT_TRUE(sim_.Start(args, "127.0.0.1", false));
    h_ = k4handler_create();
    ASSERT_EQ(k4handler_connect_eth(h_, "127.0.0.1", sim_.udp_port().c_str()), 0);
    k4handler_set_timeout(h_, kTimeoutMs);
  }

  // Runs each operation: it succeeds and the stand-in logged its request
  // ("udp s9p 20 01 21") as a line or a line's beginning.
  void ExpectSent(const std::string& kind, const std::vector<SentCase>& table) {
    for (const SentCase& s : table) {
      SCOPED_TRACE(s.name);
      EXPECT_EQ(s.op(h_), 0);
      EXPECT_NE(sim_.Log().find(kind + " " + s.logged), std::string::npos) << sim_.Log();
    }
  }

  // The stand-in's log lines for requests of one kind ("udp s9p", "udp louth").
  int Requests(const std::string& kind) const {
    const std::string log = sim_.Log();
    int n = 0;
    for (std::size_t at = log.find(kind); at != std::string::npos; at = log.find(kind, at + 1)) ++n;
    return n;
  }

  Playout sim_;
  k4handler_handle h_ = nullptr;
  std::string dir_;
};

}  // namespace autotest
