// Closed captions: caption data from the input through the driver's decoder
// (EIA-608 byte pairs of line 21, or CEA-708 service blocks) into caption
// events, and each event through the library's caption decoder into window
// operations, drawn with the caption fonts. The events are taken from the
// caption FIFO and handed to the decoder here, not through the control
// task; every input starts with the caption memory empty. The display task
// is this target's own: it takes every request waiting when it wakes and
// composes a run of updates once, as the last one leaves the screen, and
// an input ends when it waits again with nothing left, so that one input
// is one run.
#include <poll.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "CCGraphics.h"
#include "CCGraphicsControlTask.h"
#include "display_unit.h"
#include "halyard/board/captions.h"
#include "support.h"
#include "video_display.h"

// Set while a fade waits for the display task to show its step.
extern std::atomic<bool> ccFadeWaiting;

namespace {

namespace cap = halyard::board::captions;

#ifndef CAPTIONS_708
#define CAPTIONS_708 0
#endif
constexpr ClosedCaptionType kType = CAPTIONS_708 ? native708CC : native608CC;
constexpr ServiceType kService = CAPTIONS_708 ? ServiceType(1) : primaryLine21DataService1;

int fifoFd = -1;

bool IsUpdate(const CCDisplayRequest& r) { return r.event == updateDisplay || r.event == clearAndUpdateDisplay; }

// The display task's turns: the input is decoded (asked), or a fade waits
// for its step to be shown.
std::mutex turnLock;
std::condition_variable turnChanged;
bool asked = false, served = false;

// Has the library's display task serve every request waiting, a run of
// updates as one, up to an order to end put after them (that task gave up
// its removal when the first one ended).
void ServeWaiting() {
  std::vector<CCDisplayRequest> requests;
  CCDisplayRequest r{};
  std::uint32_t got = 0;
  while (OS_ReceiveKernelMessage_NoWait(displayQ, &r, sizeof r, &got) == 0) {
    if (IsUpdate(r) && !requests.empty() && IsUpdate(requests.back())) {
      if (requests.back().event == clearAndUpdateDisplay) r.event = clearAndUpdateDisplay;
      requests.back() = r;
    } else {
      requests.push_back(r);
    }
  }
  if (requests.empty()) return;
  requests.push_back({CCTaskDelete, 0});
  for (const CCDisplayRequest& q : requests) OS_SendKernelMessage(displayQ, &q, sizeof q);
  GraphicsTask(0);
}

void DisplayTask(std::uintptr_t) {
  for (;;) {
    std::unique_lock<std::mutex> lock(turnLock);
    // A fade is seen within a millisecond; an input's end at once.
    turnChanged.wait_for(lock, std::chrono::milliseconds(1), [] { return asked || ccFadeWaiting.load(); });
    const bool end = asked;
    lock.unlock();
    if (!end && !ccFadeWaiting.load()) continue;
    ServeWaiting();
    if (end) {
      lock.lock();
      asked = false;
      served = true;
      turnChanged.notify_all();
    }
  }
}

// What the input asked to be shown is shown.
void Displayed() {
  std::unique_lock<std::mutex> lock(turnLock);
  asked = true;
  served = false;
  turnChanged.notify_all();
  turnChanged.wait(lock, [] { return served; });
}

// Every event waiting in the FIFO, through the decoder.
void Decode() {
  for (;;) {
    pollfd p{fifoFd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return;
    CCMsg m{};
    if (CCReceiveMessage(&m, fifoFd) != noError) return;
    CCGraphicsControlEvent(m);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  using halyard::fuzz::Check;
  halyard::fuzz::QuietStdout();
  halyard::fuzz::BringUpLibrary();
  QVVideoDisplay* d = nullptr;
  Check(GetStandardQVVideoDisplay(SMPTE_170M_StandardDisplay, &d) == noError, "a 480i display");
  Check(InitializeMainQVDisplay(d, d->detailedTimings, 0, noForceColorSpace, 1) == noError, "the main display");
  Check(InitializeClosedCaptionServices(1, 0, 1, 0) == noError, "caption services");
  Check(RegisterCCDecodeForContext(kType, kService, 0x1234) == noError, "a caption registration");
  // The control task takes its FIFO; a FIFO of our own then replaces it,
  // and the task waits on its old one for good.
  cap::Status s{};
  for (int i = 0; i < 400 && !(cap::GetStatus(&s) && s.fifo != 0 && s.enabled); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  Check(s.fifo != 0 && s.enabled, "the control task registered its FIFO");
  Check(CCCreateFifo(&fifoFd) != 0, "a caption FIFO");
  EnableDecoderSendEvents(1);
  // The library's display task ends; this target's takes its place.
  Check(CCPostDisplayRequest(CCTaskDelete, 0) == noError, "the display task is told to end");
  OS_TASK_ID task = 0;
  for (int i = 0; i < 2000 && OS_FindTaskByName("tCCGraphics", &task) == noError; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  Check(OS_FindTaskByName("tCCGraphics", &task) != noError, "the display task ended");
  Check(OS_SpawnTask(DisplayTask, "tCCGraphics", 145, 8192, 0) != 0, "a display task of the target's own");
  Displayed();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
#if CAPTIONS_708
  // The re-initialisation of a new registration: the windows go.
  CCMsg reinit{};
  reinit.mainEvent = CCReinitDone;
  reinit.serviceType = kService;
  CCGraphicsControlEvent(reinit);
#else
  // Redrawing the line-21 window for every input would set the pace: the
  // caption memory starts over on the same window.
  CCGraphicsControlRestart608();
#endif
  Decode();
  halyard::fuzz::Input in(data, size);
#if CAPTIONS_708
  // Service blocks: a length byte, then that many bytes.
  while (in.Left() > 0) {
    const std::size_t n = in.U8() & 0x3F;
    const halyard::fuzz::Bytes block = in.Take(n);
    cap::Feed708(kService, block.data(), block.size());
    Decode();
  }
#else
  // Byte pairs as line 21 carries them, parity bits included.
  while (in.Left() > 0) {
    const std::uint8_t b1 = in.U8();
    const std::uint8_t b2 = in.U8();
    cap::Feed608(1, b1, b2);
    Decode();
  }
#endif
  Displayed();
  return 0;
}
