// Test support for the menus: a brought-up library with the player's fonts,
// the menus started (their remote-control task stopped again, so that the
// test itself reads the keys it presses), the video control queue made so
// that the requests the menus post can be read back, and the keys pressed
// on the simulated receiver.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <thread>
#include <vector>

#include "UtilText.h"
#include "audio_stream.h"
#include "core_fonts.h"
#include "graphics_fixture.h"
#include "halyard/board/audio_setup.h"
#include "halyard/board/ir.h"
#include "halyard/board/transport_blocks.h"
#include "ir_library.h"
#include "mpeg_si.h"
#include "menu_audio.h"
#include "menus.h"
#include "os_kernel.h"
#include "remote.h"
#include "settings_files.h"
#include "video.h"
#include "halyard/testing/wait_until.h"

namespace menus_testing {

using halyard::testing::NowMs;

// Waits (bounded) until `done` holds.
inline bool WaitFor(const std::function<bool()>& done, int timeout_ms = 15000) {
  return halyard::testing::WaitUntil(done, timeout_ms, 5);
}

// A parsed PMT, as the library makes it from a section, for code that
// frees PMTs with FreePMT. Streams: (stream_type, elementary PID).
inline MPEG_PMT* ParsedPmt(std::uint16_t program, std::uint16_t pcrPid,
                           const std::vector<std::pair<std::uint8_t, std::uint16_t>>& streams) {
  std::vector<std::uint8_t> s = {0x02, 0, 0, static_cast<std::uint8_t>(program >> 8),
                                 static_cast<std::uint8_t>(program), 0xC1, 0, 0,
                                 static_cast<std::uint8_t>(0xE0 | pcrPid >> 8), static_cast<std::uint8_t>(pcrPid),
                                 0xF0, 0};
  for (const auto& [type, pid] : streams)
    for (std::uint8_t b : {type, static_cast<std::uint8_t>(0xE0 | pid >> 8), static_cast<std::uint8_t>(pid),
                           std::uint8_t{0xF0}, std::uint8_t{0}})
      s.push_back(b);
  const std::size_t length = s.size() - 3 + 4;
  s[1] = static_cast<std::uint8_t>(0xB0 | length >> 8);
  s[2] = static_cast<std::uint8_t>(length);
  std::uint32_t crc = 0xFFFFFFFF;
  for (std::uint8_t b : s) {
    crc ^= static_cast<std::uint32_t>(b) << 24;
    for (int i = 0; i < 8; ++i) crc = crc & 0x80000000u ? crc << 1 ^ 0x04C11DB7u : crc << 1;
  }
  for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<std::uint8_t>(crc >> shift));
  std::vector<std::uint8_t> raw(halyard::board::transport::PSIDataArrayBytes(1) + 8);
  auto* array = reinterpret_cast<PSIDataArray*>(raw.data());
  array->pid = 0x100;
  array->numSections = 1;
  array->maxSections = 1;
  array->sectPtr[0] = reinterpret_cast<std::uintptr_t>(s.data());
  MPEG_PMT* pmt = nullptr;
  EXPECT_EQ(ParsePMT(array, &pmt), 0u);
  return pmt;
}

struct Posted {
  std::uint32_t code;
  std::uintptr_t param;
  bool operator==(const Posted&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Posted& p) {
  return os << "{" << p.code << ", " << p.param << "}";
}

class MenusTest : public halyard::testing::GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    core_testing::WritePlayerFonts(root());
    utilFontHelperInit();
    ASSERT_NE(fontCourierBold18, nullptr);
    g_vrn_settings = VrnSettings{1, 1, 1, 0, 1};
    for (std::uint32_t& w : inputs_) w = 0;
    inputs_[0] = INPUT_SPI;
    inputs_[INPUT_SPI] = 1;
    inputs_[INPUT_DISK] = 1;
    for (std::uint32_t& w : sources_) w = 0;
    eventQ = OS_CreateMessageQueue("DecodeEventQ", 1, 10, sizeof(DecodeEventMessage));
    ASSERT_NE(eventQ, 0u);
    StartMenus();
  }

  void TearDown() override {
    CloseAudio();
    stopTask = 1;
    halyard::board::ir::PressKey(256);
    UITerminate();
    openaudsem = 0;
    OS_DeleteMessageQueue(eventQ);
    eventQ = 0;
    utilFontHelperDestroy();
    GraphicsTest::TearDown();
  }

  // The menus as the player starts them; their remote task is ended at
  // once, so the keys a test presses reach the menu it runs.
  void StartMenus() {
    UIInit(nullptr, nullptr, nullptr, nullptr, nullptr, inputs_, sources_);
    stopTask = 1;
    halyard::board::ir::PressKey(256);  // wakes the task from its key wait
    ASSERT_EQ(RemoteTerminate(), 0);
    ASSERT_EQ(remoteTaskID, 0u);
    // The test thread runs the menus as a task that was not asked to end.
    stopTask = 0;
    kbdFlush();
    Drain();
  }

  void OpenAudio() {
    ASSERT_EQ(UIOpenAudioStream(AudioInput_TRANSPORT, 0), 0u);
    ASSERT_NE(hAudioStream, nullptr);
  }

  void CloseAudio() {
    UIAudioLock();
    if (hAudioStream != nullptr) AUDIO_CloseStream(hAudioStream);
    hAudioStream = nullptr;
    UIAudioUnlock();
    AudioTerminate();
  }

  // The requests posted to video control since the last call.
  std::vector<Posted> Drain() {
    std::vector<Posted> out;
    DecodeEventMessage m{};
    std::uint32_t got = 0;
    while (OS_ReceiveKernelMessage_NoWait(eventQ, &m, sizeof m, &got) == 0 && got == sizeof m)
      out.push_back({m.code, m.param});
    return out;
  }

  static void Press(std::initializer_list<int> keys) {
    for (int k : keys) ASSERT_EQ(halyard::board::ir::PressKey(static_cast<std::uint16_t>(k)), 0);
  }

  // A pointer move to height y, to a menu waiting for keys on another
  // thread; returns once the menu has handled it and dropped what piled up
  // meanwhile (it reports the empty poll that ends that drain to the key
  // click), so that the next key reaches it.
  static void Move(std::uint32_t y) {
    mousekey = 0;
    ASSERT_EQ(halyard::board::ir::PointerEvent(MENU_KEY_POINTER_MOVED, 100, y), 0);
    ASSERT_TRUE(WaitFor([] { return mousekey == MENU_KEY_NONE; }));
  }

  std::uint32_t inputs_[kInputWords];
  std::uint32_t sources_[kInputWords];
};

}  // namespace menus_testing
