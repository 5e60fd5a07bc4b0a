// Caption control: whether captions are wanted, which type, service and pen
// are used, attaching the caption service to the master context; and the
// line-21 output task fed through PictureUserDataQ.
#include <cstdio>
#include <cstring>

#include "cc_library.h"
#include "os_kernel.h"
#include "video.h"
#include "video_display.h"
#include "display_unit.h"

extern "C" {

// Holds the user's wish, whereas CCregistered tells whether the service is attached to a context.
// The two can differ: captions may be wanted while no program is there to attach them to.
std::uint32_t CCactive = 0;
std::uint32_t CCregistered = 0;
std::uint32_t currentCCType = 3;        // transcoded608CC
std::uint32_t currentServiceType = 64;  // primaryLine21DataService1

}  // extern "C"

namespace {

// The pen font 4 is the service's arial entry.
constexpr std::uint32_t kArial = 4;
constexpr std::uint32_t kCaptionControl = 0x1500C0;
constexpr std::uint32_t kCaptionData = 0x1500DC;

}  // namespace

extern "C" {

ErrCode InitCC(void) {
  return InitializeClosedCaptionServices(1, 0, 1, 0);
}

void StopCC(void) {
  TerminateClosedCaptionServices(0);
}

// Returns 1 when there was nothing to do: already attached, not wanted, or no master program.
// After an attempt it returns 0 even if that failed, so CCregistered is the place to look for
// success.
std::uint32_t ShowClosedCaption(void) {
  if (CCregistered || CCactive != 1 || MasterProgram == nullptr) return 1;
  CCAttributeSettings a{};
  a.penFgColor = 0x00F5F5F5;
  a.changePenFgColor = 1;
  a.penFgOpacity = solid;
  a.penBgOpacity = translucent;
  a.changePenBgOpacity = 1;
  a.penFont = kArial;
  a.changePenFont = 1;
  ChangeClosedCaptionAttributes(&a);
  if (currentCCType < 1 || currentCCType > 3) {
    std::printf("\nInvalid CCType");
    return 0;
  }
  ErrCode r = RegisterCCDecodeForContext(static_cast<ClosedCaptionType>(currentCCType),
                                         static_cast<ServiceType>(currentServiceType), MasterProgram->context);
  // The service is switched on after it has been registered for the context. CCregistered stays 0
  // on failure, which lets a later call try again.
  if (r < generalError) {
    CCregistered = 1;
    SwitchClosedCaption(true, MasterProgram->context);
    std::printf("CC is now ON\n");
  } else {
    std::printf("\n RegisterCCDecodeForContext returned %s\n", ErrorString(r));
  }
  return 0;
}

void HideClosedCaption(std::uint32_t wait) {
  if (!CCregistered) return;
  // The context is read from the master program at this moment, so captions have to be hidden
  // before the master changes, or a different context would be unregistered.
  QVVideoContext context = MasterProgram != nullptr ? MasterProgram->context : 0;
  ErrCode r = SwitchClosedCaption(false, context);
  if (r >= generalError) std::printf("SwitchClosedCaption returned %s\n", ErrorString(r));
  r = UnregisterCCDecodeForContext(context);
  // If unregistering fails, CCregistered stays set: ShowClosedCaption keeps refusing and the next
  // call here tries again.
  if (r >= generalError) std::printf("UnregisterCCDecodeForContext returned %s\n", ErrorString(r));
  else CCregistered = 0;
  std::printf("CC is now OFF\n");
  if (wait & 0xFF) {
    // Time for the caption task to clear the screen.
    OS_Delay(OS_GetTicksPerSecond());
    OS_Delay(OS_GetTicksPerSecond() * 3 / 4);
  }
}

// Changes the wish and nothing else; attaching or detaching is left to ShowClosedCaption and
// HideClosedCaption.
void ToggleClosedCaption(void) { CCactive = CCactive ? 0 : 1; }

std::uint32_t isCCactive(void) { return CCactive == 1 ? 1 : 0; }

// t is a position in the table, not the library's type: 1 selects type 3. Positions above 2 are
// ignored, and a new type takes effect at the next registration.
void SetCCType(std::uint32_t t) {
  static const std::uint32_t types[3] = {1, 3, 2};  // native608CC, transcoded608CC, native708CC
  if (t < 3) currentCCType = types[t];
}

void SetServiceType(std::uint32_t s) {
  // Positions 0 to 3 give the services 64 to 67, positions 4 and 5 give 1 and 2; anything higher
  // leaves the current service.
  static const std::uint32_t services[6] = {64, 65, 66, 67, 1, 2};
  if (s < 6) currentServiceType = services[s];
}

std::uint32_t UserData(QVVideoContext, VideoUserProcEvent, std::uintptr_t serialNumber) {
  searchForProgramSerialNumber(static_cast<std::uint32_t>(serialNumber));
  return 0;
}

// Sends at most one pair of caption bytes in each video field. In a message, word 0 may be the end
// mark, word 1 names the field, and bytes 12 and 13 are the pair.
void UserDataClosedCaptionTask(std::uintptr_t) {
  QVWaitForVBIBottom(0);
  bool parity = false;
  bool idle = true;
  for (;;) {
    QVWaitForVBIField(0);
    std::uint8_t message[16] = {};
    std::uint32_t received = 0;
    // Must not block: the loop is paced by the field wait above, and parity is right only if every
    // field is counted, including those without a message.
    std::uint32_t r = OS_ReceiveKernelMessage_NoWait(PictureUserDataQ, message, sizeof message, &received);
    parity = !parity;
    if (r != 0) {
      // The enable bit is cleared once, at the first field without data, and not written again
      // until a message has set it.
      if (!idle) {
        idle = true;
        WriteDPCRegBits(kCaptionControl, 30, 30, 0, 3);
      }
      continue;
    }
    std::uint32_t word[2];  // native words, as the senders wrote them
    std::memcpy(word, message, sizeof word);
    if (word[0] == 0xDEAD) {
      OS_GiveSemaphore(ClosedCaptionTaskKillSema4);
      OS_SelfDeleteTask();
    }
    idle = false;
    // Lines the output up with the wanted field. A message for field 1 that finds parity true
    // waits for the bottom field and leaves parity false; one for the other field that finds it
    // false waits for the next blanking and leaves it true. A match goes out without a further
    // wait.
    if (word[1] == 1 && parity) {
      QVWaitForVBIBottom(0);
      parity = !parity;
    } else if (word[1] != 1 && !parity) {
      QVWaitForVBI(0);
      parity = true;
    }
    WriteDPCRegBits2(kCaptionControl, 30, 30, 1, kCaptionControl, 29, 28, 3, 3);
    WriteDPCRegBits2(kCaptionData, 7, 0, message[12], kCaptionData, 15, 8, message[13], 3);
  }
}

}  // extern "C"
