// A loaded board, a fresh audio node and helpers that read back what the
// audio driver was sent.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "audio_stream.h"
#include "halyard/board/audio.h"
#include "halyard/board/audio_setup.h"
#include "library_fixture.h"
#include "os_kernel.h"
#include "transport_gateway.h"

namespace halyard::testing {

// What `body` prints on standard output.
inline std::string Captured(const std::function<void()>& body) {
  ::testing::internal::CaptureStdout();
  body();
  std::fflush(stdout);
  return ::testing::internal::GetCapturedStdout();
}

class AudioStreamTest : public LibraryTest {
 protected:
  void SetUp() override {
    Forget();
    LibraryTest::SetUp();
    AudioDebugLevel = 0;
  }
  void TearDown() override {
    AudioDebugLevel = 0;
    // Closed streams end their callback services; let those tasks give
    // their FIFOs back before the board goes.
    EXPECT_TRUE(ServicesEnded());
    Forget();
    LibraryTest::TearDown();
  }
  static void Forget() {
    AudioTerminate();
    TransportTerminate();
  }

  static bool ServicesEnded() {
    const char* names[] = {"tAudioUserTask", "tAdditionalAudioTask", "tEventNotifierTask",
                           "tGetInfoUserTask"};
    long long end = NowMs() + 10000;
    for (const char* name : names) {
      while (OS_FindTaskByName(name, nullptr) == noError) {
        if (NowMs() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
    return true;
  }

  HAStream Open(AudioInput input = AudioInput_TRANSPORT) {
    HAStream h = nullptr;
    EXPECT_EQ(AUDIO_OpenStream(&h, input, nullptr), noError);
    EXPECT_NE(h, nullptr);
    return h;
  }
  static board::audio::StreamView View(HAStream h) {
    board::audio::StreamView v{};
    EXPECT_TRUE(board::audio::ViewStream(h->streamId, &v));
    return v;
  }
  static std::vector<std::uint32_t> Codes(HAStream h) {
    return board::audio::SentCodes(h->streamId);
  }
  // The codes sent after the first `skip`.
  static std::vector<std::uint32_t> CodesAfter(HAStream h, std::size_t skip) {
    std::vector<std::uint32_t> all = Codes(h);
    return {all.begin() + static_cast<long>(std::min(skip, all.size())), all.end()};
  }
  static board::audio::IoctlParam Sent(HAStream h, std::uint32_t code) {
    board::audio::IoctlParam p{};
    EXPECT_TRUE(board::audio::SentRecord(h->streamId, code, &p)) << "code " << code;
    return p;
  }
  // True when the parameter record carries `record` word for word after
  // its code, each 32-bit word zero-extended.
  static bool CarriesCopy(const board::audio::IoctlParam& p, const void* record, std::size_t size) {
    for (std::size_t i = 0; i < size / 4; ++i) {
      std::uint32_t w;
      std::memcpy(&w, static_cast<const char*>(record) + 4 * i, sizeof w);
      if (p.word[i + 1] != w) return false;
    }
    return true;
  }
};

}  // namespace halyard::testing
