// The screen's cost with the player running as a user runs it: halyardd on
// a board in a scratch root, the 1080i sample (sixty times over) playing
// from disk on a 1920 x 1080 output, the media of scripts/run-player.
//   player CPU while playing: the player's user and system time over ten
//     seconds of playing in which nobody takes a screenshot, in percent of
//     one core (counter "cpu_percent").
//   screenshot: the CPU time (this process) of one screenshot of the main
//     unit, decoding the stored pictures, composing and writing the PNG.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "halyard/board/board.h"
#include "halyard/board/screen.h"
#include "settings_files.h"
#include "video_display.h"

namespace {

namespace fs = std::filesystem;
namespace screen = halyard::board::screen;

double CpuSeconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return double(t.tv_sec) + t.tv_nsec / 1e9;
}

// User plus system seconds of a process.
double ProcessCpu(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream fields(all.substr(all.rfind(')') + 2));
  std::string f;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> f; ++i) {
    if (i == 14) utime = std::stoull(f);
    if (i == 15) stime = std::stoull(f);
  }
  return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

class PlayingPlayer {
 public:
  static PlayingPlayer& Get() {
    static PlayingPlayer p;
    return p;
  }
  pid_t pid() const { return pid_; }
  bool ok() const { return ok_; }
  std::string Log() const {
    std::ifstream in(root_ + "/halyardd.log");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

 private:
  PlayingPlayer() {
    char tmpl[] = "/tmp/halyard-screen-bench-XXXXXX";
    root_ = mkdtemp(tmpl);
    setenv("HALYARD_ROOT", root_.c_str(), 1);
    setenv("HALYARD_NO_RT", "1", 1);
    if (halyard::board::Load() != 0) return;
    fs::create_directories(root_ + "/udma/streams");
    fs::create_directories(root_ + "/udma/settings");
    {
      std::ifstream in(std::string(HALYARD_SOURCE_DIR) + "/tests/data/transport/mpeg2_ac3_1080i.ts", std::ios::binary);
      const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      std::ofstream out(root_ + "/udma/streams/mpeg2_ac3_1080i.trp", std::ios::binary);
      for (int i = 0; i < 60; ++i) out << data;
    }
    // The fonts, logo and colour bars that scripts/run-player gives it.
    const std::string scripts = std::string(HALYARD_SOURCE_DIR) + "/scripts/";
    const std::string media = scripts + "make-fonts " + root_ + "/udma/fonts >/dev/null && " + scripts +
                              "make-player-media " + root_ + "/udma >/dev/null";
    if (std::system(media.c_str()) != 0) return;
    QVVideoDisplay* display = nullptr;
    if (GetStandardQVVideoDisplay(SMPTE_274M_StandardDisplay, &display) != noError) return;
    DetailedVideoTiming* timing = nullptr;
    for (std::uint32_t i = 0; i < display->numDetailedTimings; ++i)
      if (display->detailedTimings[i].atsc == FORMAT_1920_1080_30x_I_16x9) timing = &display->detailedTimings[i];
    const std::uint32_t inputs[13] = {1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    DOLBYAC3Param* ac3 = nullptr;
    AACParam* aac = nullptr;
    MPEGParam* mpg = nullptr;
    PROLOGICParams* pl = nullptr;
    BASSParams* bass = nullptr;
    ReadRVPAudioSelFile(&ac3, &aac, &mpg, &pl, &bass);
    if (WriteRVPDisplayFile(display, timing, 0, 0, 0x108080, 1, inputs) != noError || WriteRVPInputFile(5) != noError ||
        WriteRVPAudioSelFile(ac3, aac, mpg, pl, bass) != noError)
      return;
    pid_ = fork();
    if (pid_ == 0) {
      std::freopen((root_ + "/halyardd.log").c_str(), "w", stdout);
      dup2(1, 2);
      execl(HALYARD_BIN_DIR "/halyardd", "halyardd", static_cast<char*>(nullptr));
      _exit(127);
    }
    // Playing once the main unit shows the decoded bars.
    screen::Picture p;
    for (int i = 0; i < 600 && !ok_; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      ok_ = screen::Compose(0, &p) == screen::Status::kComposed && p.width == 1920 && p.At(1500, 300) != 0;
    }
  }
  ~PlayingPlayer() {
    if (pid_ > 0) {
      kill(pid_, SIGINT);
      int status = 0;
      for (int i = 0; i < 300 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    halyard::board::Unload();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  std::string root_;
  pid_t pid_ = -1;
  bool ok_ = false;
};

void PlayerCpuWhilePlaying(benchmark::State& state) {
  PlayingPlayer& p = PlayingPlayer::Get();
  if (!p.ok()) {
    std::fprintf(stderr, "%s\n", p.Log().c_str());
    state.SkipWithError("the player does not play");
    return;
  }
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    const double c0 = ProcessCpu(p.pid()), w0 = CpuSeconds(CLOCK_MONOTONIC);
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const double c1 = ProcessCpu(p.pid()), w1 = CpuSeconds(CLOCK_MONOTONIC);
    cpu += c1 - c0;
    wall += w1 - w0;
    state.SetIterationTime(c1 - c0);
  }
  state.counters["cpu_percent"] = wall > 0 ? 100 * cpu / wall : 0;
}
BENCHMARK(PlayerCpuWhilePlaying)->Name("player CPU while playing")->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void Screenshot(benchmark::State& state) {
  PlayingPlayer& p = PlayingPlayer::Get();
  if (!p.ok()) {
    state.SkipWithError("the player does not play");
    return;
  }
  const std::string file = std::string(getenv("HALYARD_ROOT")) + "/shot.png";
  for (auto _ : state) {
    // New pictures arrive thirty times a second: every shot decodes afresh.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const double c0 = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    screen::Picture picture;
    std::string error;
    if (screen::Compose(0, &picture) != screen::Status::kComposed || !screen::WritePng(picture, file, &error)) {
      state.SkipWithError("no screenshot");
      return;
    }
    state.SetIterationTime(CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - c0);
  }
}
BENCHMARK(Screenshot)->Name("screenshot 1920x1080 CPU")->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
