/*
 * Runs each scenario in a child process whose standard output goes to a log file, and gives
 * scenarios the means to drive the player and wait for it. The child's exit status is what tells
 * the parent about failures, and on a nonzero status the parent adds the log to its own failure.
 * Video control works in its own task, so the helpers poll shared globals, the board's placement
 * or the log instead of expecting results at once. StartPlaying comes first in a playing scenario
 * and StopPlayer last, with Restream, PlayUntil and Restart in between.
 */
#include "video_fixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "halyard/board/transport.h"
#include "halyard/board/transport_blocks.h"
#include "halyard/board/video_ops.h"
#include "displaylist.h"
#include "menu_audio.h"
#include "pes_library.h"
#include "settings_files.h"
#include "sysinit.h"
#include "video_display.h"
#include "halyard/testing/wait_until.h"

namespace fs = std::filesystem;

namespace videotest {
namespace {

// Set in the child only, so Printed and the helpers built on it work inside a scenario body; the
// parent reads the log through its own local path.
std::string logPath;

// In the child, failures are written into the log the parent shows.
class LogFailures : public ::testing::EmptyTestEventListener {
  void OnTestPartResult(const ::testing::TestPartResult& r) override {
    if (r.failed()) std::printf("%s:%d: %s\n", r.file_name() ? r.file_name() : "?", r.line_number(), r.message());
  }
};

}  // namespace

void VideoControlTest::SetUp() {
  BoardTest::SetUp();
  // tests/data beside this file's folder (the build gives full source paths).
  const fs::path data = fs::path(__FILE__).parent_path().parent_path() / "data";
  fs::create_directories(root().Host("/udma/streams"));
  for (const char* name : {"mpeg2_mp2_480i", "mpeg2_ac3_1080i", "multi_program"}) {
    fs::copy_file(data / "transport" / (std::string(name) + ".ts"), root().Host(std::string("/udma/streams/") + name + ".trp"));
  }
}

void VideoControlTest::InPlayer(const std::function<void()>& body, int timeout_s) {
  const std::string log = root().Host("/player.log");
  int status = halyard::testing::RunInChild(
      [&]() -> int {
        logPath = log;
        int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) return 2;
        // Text still buffered from before the redirection would otherwise end up in the log.
        std::fflush(stdout);
        ::dup2(fd, 1);
        ::close(fd);
        // Unbuffered, so Printed sees each line as soon as it is written, while the scenario is
        // still running.
        std::setvbuf(stdout, nullptr, _IONBF, 0);
        Ravelin_Init();
        // The display lists exist before video control starts, as at start-up.
        DLCreate(3);
        GetStandardQVVideoDisplay(AllFormatsDisplay, &display);
        timing = nullptr;
        openaudsem = OS_CreateBinarySemaphore("openaudevent", 1, 1);
        g_vrn_settings.showProgramInformation = 0;
        g_vrn_settings.showInputInformation = 0;
        g_vrn_settings.showErrorInformation = 0;
        ::testing::UnitTest::GetInstance()->listeners().Append(new LogFailures);
        body();
        // A failed ASSERT in the body leaves only the function it stands in, so control still gets
        // here and the failure becomes exit status 1.
        if (::testing::Test::HasFailure()) {
          // The failures themselves went to this log with everything else.
          std::printf("(the player scenario failed)\n");
          return 1;
        }
        return 0;
      },
      timeout_s);
  if (status != 0) {
    std::ifstream in(log);
    std::stringstream s;
    s << in.rdbuf();
    ADD_FAILURE() << "player child ended with status " << status << "; it printed:\n" << s.str();
  }
}

std::string Printed() {
  std::ifstream in(logPath);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Eventually(const std::function<bool()>& done, int ms) {
  return halyard::testing::WaitUntil(done, ms, 10);
}

bool PrintedEventually(const std::string& text, int ms) {
  return Eventually([&] { return Printed().find(text) != std::string::npos; }, ms);
}

int CountPrinted(const std::string& text) {
  std::string all = Printed();
  int n = 0;
  // The search resumes behind each match, so overlaps are not counted: "aa" occurs twice in
  // "aaaa". The text must not be empty, or the position would never advance.
  for (std::size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + text.size())) ++n;
  return n;
}

bool MasterShown() {
  // The pointer is read once, so the null test and the later uses see the same entry even if the
  // control task changes MasterProgram meanwhile.
  ProgramEntry* m = MasterProgram;
  if (m == nullptr || m->context == 0) return false;
  halyard::board::video::PlacementView v{};
  return halyard::board::video::Placement(m->context, &v) && v.placed;
}

void StartPlaying(std::uint32_t input, const char* file) {
  inputSources[0] = input;
  ASSERT_EQ(VideoInit(), noError);
  // The start event is served first: the PAT monitor runs before the data.
  ASSERT_TRUE(Eventually([] { return patPsiCtl != nullptr; }));
  ASSERT_TRUE(PlayUntil(file, MasterShown)) << Printed();
}

void Restream(const char* file) {
  CancelDiskStream();
  halyard::board::transport::WaitStreamerIdle(5000);
  ASSERT_EQ(StreamTransportFromDisk(file, halyard::board::transport::kStreamPaced), noError);
}

bool PlayUntil(const char* file, const std::function<bool()>& done, int ms) {
  // Rounds of 2500 ms are not cut short: 6000 gives three rounds, up to 7500 ms of polling, plus
  // the time the restreams take.
  for (int waited = 0; waited < ms; waited += 2500) {
    Restream(file);
    if (Eventually(done, 2500)) return true;
  }
  return done();
}

void Restart(std::uint32_t input) {
  VideoStop();
  // Waiting for both to go null matters: otherwise the old monitor could satisfy the wait after
  // the new start.
  ASSERT_TRUE(Eventually([] { return pat == nullptr && patPsiCtl == nullptr; }));
  VideoStart(input, 0);
  ASSERT_TRUE(Eventually([] { return patPsiCtl != nullptr; }));
}

void StopPlayer() {
  CancelDiskStream();
  VideoTerminate();
}

}  // namespace videotest
