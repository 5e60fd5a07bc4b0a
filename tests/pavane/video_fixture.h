// Test support for video control: each scenario runs in a forked child with
// the library brought up on the scratch root's board, the stream fixtures
// under /udma/streams as .trp files, and the child's standard output kept
// in a file the scenario can read while it runs.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "halyard/testing/board_fixture.h"
#include "video.h"

namespace videotest {

// Stream fixtures copied into every scratch root.
inline constexpr const char* kOneProgram = "/udma/streams/mpeg2_mp2_480i.trp";  // PMT 0x100, video 0x101
inline constexpr const char* kHdProgram = "/udma/streams/mpeg2_ac3_1080i.trp";
inline constexpr const char* kThreePrograms = "/udma/streams/multi_program.trp";

class VideoControlTest : public halyard::testing::BoardTest {
 protected:
  void SetUp() override;
  // Runs `body` in a child with the library up and video control's
  // neighbours prepared (display, audio semaphore, settings words), but
  // video control not started. Fails the test when the child fails.
  void InPlayer(const std::function<void()>& body, int timeout_s = 90);
};

// What the child printed so far.
std::string Printed();
// Polls `done` every 10 ms for at most `ms`.
bool Eventually(const std::function<bool()>& done, int ms = 15000);
// Waits until the child printed `text` (bounded).
bool PrintedEventually(const std::string& text, int ms = 15000);
// Occurrences of `text` in what the child printed.
int CountPrinted(const std::string& text);

// Starts video control on `input` and streams `file` from disk (paced),
// waiting until the master program is shown with a context.
void StartPlaying(std::uint32_t input, const char* file);
// Plays `file` again from its start (the disk streamer ends with the file).
void Restream(const char* file);
// Plays `file` from its start, again whenever it ends, until `done` holds
// (at most `ms`): tables are announced only once per monitor, so a change
// that restarts a monitor needs the stream's tables again.
bool PlayUntil(const char* file, const std::function<bool()>& done, int ms = 20000);
// Stops video control's programs and starts `input` again, waiting until
// the new PAT monitor runs.
void Restart(std::uint32_t input);
// True once the master program has a context on the main display.
bool MasterShown();
// Stops video control and waits for its task to end.
void StopPlayer();

}  // namespace videotest
