// Closed captions: caption data from the input through the driver's decoder
// (EIA-608 byte pairs of line 21, or CEA-708 service blocks) into caption
// events, and each event through the library's caption decoder into window
// operations, drawn with the caption fonts. The events are taken from the
// caption FIFO and handed to the decoder here, not through the control
// task, so that one input is one run; every input starts with the caption
// memory empty.
#include <poll.h>

#include <chrono>
#include <thread>

#include "CCGraphics.h"
#include "CCGraphicsControlTask.h"
#include "display_unit.h"
#include "halyard/board/captions.h"
#include "support.h"
#include "video_display.h"

namespace {

namespace cap = halyard::board::captions;

#ifndef CAPTIONS_708
#define CAPTIONS_708 0
#endif
constexpr ClosedCaptionType kType = CAPTIONS_708 ? native708CC : native608CC;
constexpr ServiceType kService = CAPTIONS_708 ? ServiceType(1) : primaryLine21DataService1;

int fifoFd = -1;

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
  return 0;
}
