// Video control: the event queue, its senders, the task that serves it and
// the video user proc that turns library video events into decode events.
#include "video.h"

#include <cstdio>

#include "std_assert.h"
#include "video_neighbours.h"

extern "C" {

// Zero means video control is not running: sendDecodeEvent then queues nothing and VideoTerminate
// returns at once. VideoInit fills it and VideoTerminate sets it back to 0.
OS_MESSAGEQUEUE_ID eventQ = 0;
OS_MESSAGEQUEUE_ID PictureUserDataQ = 0;
OS_SEMAPHORE_ID ClosedCaptionTaskKillSema4 = 0;
// Given by the video task as it ends and taken by VideoTerminate, which must not delete the event
// queue while the task may still read it.
OS_SEMAPHORE_ID deleteSema4 = 0;
OS_TASK_ID VideoTaskID = 0;
// Nonzero limits the wait for the video task's end to five seconds; 0 waits without a limit.
int KillTimeout = 1;

// Packs both values into one event word: the input in bits 0 to 7, the option in bits 8 to 11.
// Input 5 with option 2 gives 0x205. Higher bits of either are cut off without notice, so option
// 16 arrives as 0.
std::uint32_t makeVideoStartPara(std::uint32_t input, std::uint32_t option) {
  return (input & 0xFF) | ((option & 0xF) << 8);
}

void parseVideoStartPara(std::uint32_t word, std::uint32_t* input, std::uint32_t* option) {
  *input = word & 0xFF;
  *option = (word >> 8) & 0xF;
}

// Shared by the Video... senders below. The result is the kernel's send result, or the event code
// itself when there is no queue, for example 202 for a stop before VideoInit.
std::uint32_t sendDecodeEvent(std::uint32_t code, std::uintptr_t param) {
  if (eventQ == 0) return code;
  DecodeEventMessage m{};
  // The message is cleared first, so monitor and table go out as 0. Events 200 and 201 are handled
  // through table and therefore need a sender that fills it.
  m.code = code;
  m.param = param;
  return OS_SendKernelMessage(eventQ, &m, sizeof m);
}

std::uint32_t VideoStart(std::uint32_t input, std::uint32_t option) {
  return sendDecodeEvent(decodeEventStart, makeVideoStartPara(input, option));
}
std::uint32_t VideoStop(void) { return sendDecodeEvent(decodeEventStop, 0); }
std::uint32_t VideoInfoUpdate(std::uint32_t force) {
  // An unforced update is dropped while the program information is switched off; the result is
  // then 0, the setting's own value.
  if (force == 0 && g_vrn_settings.showProgramInformation == 0) return g_vrn_settings.showProgramInformation;
  return sendDecodeEvent(decodeEventInfoUpdate, 0);
}
std::uint32_t VideoNewChannel(std::uint32_t index) { return sendDecodeEvent(decodeEventNewChannel, index); }
std::uint32_t VideoNextOutputFormat(void) { return sendDecodeEvent(decodeEventNextOutputFormat, 0); }
std::uint32_t VideoAuxChange(std::uint32_t newAux) {
  // The new setting is stored before the event is queued, since the event carries no value and
  // handleAuxChange can find it nowhere but in the global.
  aux = newAux;
  return sendDecodeEvent(decodeEventAuxChange, 0);
}
std::uint32_t VideoNextDisplay(void) { return sendDecodeEvent(decodeEventNextDisplay, 0); }
std::uint32_t VideoNextAspectRatio(std::uint32_t x) { return sendDecodeEvent(decodeEventNextAspectRatio, x); }
std::uint32_t VideoForceBitRate(std::int32_t mode) {
  // The signed mode travels as its 32-bit pattern and dispatch casts it back: -1 is sent as
  // 0xFFFFFFFF and reaches handleForceBitrate as -1 again.
  return sendDecodeEvent(decodeEventForceBitRate, static_cast<std::uint32_t>(mode));
}
std::uint32_t VideoSetMultiContext(std::int32_t mode) {
  return sendDecodeEvent(decodeEventSetMultiContext, static_cast<std::uint32_t>(mode));
}
std::uint32_t VideoSetAnalogSource(std::uint32_t x) { return sendDecodeEvent(decodeEventSetAnalogSource, x); }
std::uint32_t VideoDisableOutput(void) { return sendDecodeEvent(decodeEventDisableOutput, 0); }
std::uint32_t VideoSetProgramIndex(std::uint32_t index) { return sendDecodeEvent(decodeEventSetProgramIndex, index); }
std::uint32_t VideoMove(std::int32_t* point) {
  return sendDecodeEvent(decodeEventMovePIP, reinterpret_cast<std::uintptr_t>(point));
}
std::uint32_t VideoFlip(void) { return sendDecodeEvent(decodeEventFlipPIP, 0); }
std::uint32_t VideoToggleTSD(void) { return sendDecodeEvent(decodeEventToggleTSD, 0); }
std::uint32_t PartialTransportToggle(std::int8_t on) {
  return sendDecodeEvent(decodeEventPartialTransport, static_cast<std::uint32_t>(static_cast<std::int32_t>(on)));
}
std::uint32_t ChangeVideoParams(void) {
  // The flag is raised before the event so that the task finds it set. The change itself takes the
  // path of an asynchronous error, which dispatch serves as a major change with fatal 1; without a
  // master program the serial number sent is 0.
  VideoParamsChanged = 1;
  return sendDecodeEvent(decodeEventAsyncError, MasterProgram != nullptr ? MasterProgram->serialNumber : 0);
}

void VideoSetAMR(std::uint32_t amr) {
  VideoStop();
  AMR = amr;
  // Stop and start are both just queued here, so the caller does not wait for either. srcTypes has
  // 13 entries, hence the bound; a larger input is started with option 0.
  VideoStart(currentInput, currentInput < 13 ? srcTypes[currentInput] : 0);
}

// Called from the library's callback, so the display work is not done here but queued for the
// video task. param is the program's serial number and is passed on unchanged; the task looks the
// program up again when it serves the event.
std::uint32_t VideoUserProcAnswer(QVVideoContext context, VideoUserProcEvent event, std::uintptr_t param) {
  switch (event) {
    case sequenceLevelUserData:
    case groupOfPicturesLevelUserData:
    case pictureLevelUserData:
      UserData(context, event, param);
      return 0;
    case importantChange: return importantVideoChangeEvent(context, param);
    case majorChange: sendDecodeEvent(decodeEventMajorChange, param); return 1;
    case fatalVideoError: sendDecodeEvent(decodeEventFatalError, param); return 1;
    case videoFreezeEnd: sendDecodeEvent(decodeEventFreezeEnd, param); return 0;
    case asyncVideoCreated: sendDecodeEvent(decodeEventAsyncCreated, param); return 1;
    case asyncVideoBufferError:
      LogPrint("Warning: %s %s\n", "MyVideoUserProc: Reallocating Channel buffer", "asyncVideoBufferError");
      return 1;
    case asyncVideoError: sendDecodeEvent(decodeEventAsyncError, param); return 1;
    // Nothing is queued for caption data; the answer is 1 just when the context is 0.
    case closedCaptionData: return context == 0 ? 1 : 0;
    default:
      std::printf("Unexpected VideoUserProc event: %d\n", static_cast<int>(event));
      return 0;
  }
}

void MyVideoUserProc(QVVideoContext context, VideoUserProcEvent event, std::uintptr_t param) {
  VideoUserProcAnswer(context, event, param);
}

ErrCode VideoInit(void) {
  // The display set-up runs before any kernel object exists, so a failure here leaves nothing to
  // give back.
  ErrCode r = doFirstTimeSetup();
  if (r >= generalError) return r;
  eventQ = OS_CreateMessageQueue("DecodeEventQ", 1, 10, sizeof(DecodeEventMessage));
  PictureUserDataQ = OS_CreateMessageQueue("PictureUserDataQ", 1, 32, 16);
  ClosedCaptionTaskKillSema4 = OS_CreateCountingSemaphore("ClosedCaptionTaskKillSema4", 1, 0);
  deleteSema4 = OS_CreateCountingSemaphore("DemoDeleteSema4", 1, 0);
  // These two are what the task and its shutdown stand on: without eventQ no event can be sent,
  // and without deleteSema4 the task's end cannot be awaited.
  if (eventQ == 0 || deleteSema4 == 0) {
    std::printf("OS_CreateMessageQueue failed");
    // Nothing runs yet: give back what was made so a later start begins clean.
    if (eventQ != 0) OS_DeleteMessageQueue(eventQ);
    if (PictureUserDataQ != 0) OS_DeleteMessageQueue(PictureUserDataQ);
    if (ClosedCaptionTaskKillSema4 != 0) OS_DeleteSemaphore(ClosedCaptionTaskKillSema4);
    if (deleteSema4 != 0) OS_DeleteSemaphore(deleteSema4);
    eventQ = PictureUserDataQ = 0;
    ClosedCaptionTaskKillSema4 = deleteSema4 = 0;
    return outOfOSResourcesError;
  }
  // Queued before the task exists; the queue keeps it, so starting the configured input is waiting
  // for the task's first receive.
  sendDecodeEvent(decodeEventStart, inputSources[0]);
  VideoTaskID = OS_SpawnTask(VideoTask, "tVideoControl", 110, 8192, 0);
  r = InitCC();
  if (r >= generalError) return r;
  ShowClosedCaption();
  return noError;
}

void VideoTerminate(void) {
  // Covers both a start that never happened and a second call, since the first one clears eventQ
  // below.
  if (eventQ == 0) return;
  // Captions go first because HideClosedCaption reads the context from MasterProgram, which has to
  // be there still; the stop that ends the programs is queued afterwards.
  if (CCregistered) HideClosedCaption(1);
  StopCC();
  VideoStop();
  // Queued behind the stop, so the task has shut the video down before it reports its own end.
  sendDecodeEvent(decodeEventTerminate, 0);
  int r = KillTimeout == 0 ? OS_TakeSemaphore(deleteSema4)
                           : OS_TakeSemaphore_Wait(deleteSema4, 5 * OS_GetTicksPerSecond());
  // A negative or error result means the semaphore was not obtained. The task is then deleted by
  // force, because the queue it reads is deleted next.
  if (r >= static_cast<int>(generalError) || r < 0) {
    std::printf("VideoControlTask didn't die");
    OS_DeleteTask(VideoTaskID);
  }
  OS_DeleteSemaphore(deleteSema4);
  OS_DeleteMessageQueue(eventQ);
  eventQ = 0;
  // 0xDEAD in the first word is the end mark UserDataClosedCaptionTask looks for; the four words
  // fill the queue's 16-byte message.
  std::uint32_t stop[4] = {0xDEAD, 0, 0, 0};
  OS_SendUrgentKernelMessage(PictureUserDataQ, stop, sizeof stop);
  OS_DeleteMessageQueue(PictureUserDataQ);
  PictureUserDataQ = 0;
  if (ClosedCaptionTaskKillSema4 != 0) OS_DeleteSemaphore(ClosedCaptionTaskKillSema4);
  ClosedCaptionTaskKillSema4 = 0;
  // Left until the video task is gone, as its handlers take this semaphore around their use of the
  // audio stream.
  if (openaudsem != 0) OS_DeleteSemaphore(openaudsem);
  openaudsem = 0;
  auxChangedCalled = 0;
  VideoTaskID = 0;
  deleteSema4 = 0;
}

namespace {

void periodicTask() {
  DoARIBHeirarchicalBackoff();
  HandleMissingVideoStreams();
}

// Runs in the video task, one event at a time, so the handlers do not overlap one another.
void dispatch(const DecodeEventMessage& m) {
  if (m.code < decodeEventFirst || m.code > decodeEventLast) AssertPrint(__FILE__, __LINE__, "Bad event");
  // Serial numbers, indices and modes fit in 32 bits. Addresses do not on a 64-bit host, which is
  // why the table and move events use m.table and m.param directly.
  const std::uint32_t p32 = static_cast<std::uint32_t>(m.param);
  switch (m.code) {
    case decodeEventPATChange:
      handlePATChange(reinterpret_cast<MPEG_PAT*>(m.table));
      // Comes after the handler, so that the partial output is brought up to date from the program
      // list as the new PAT left it.
      handleChangePartial();
      break;
    case decodeEventPMTChange:
      handlePMTChange(p32, reinterpret_cast<MPEG_PMT*>(m.table), 0);
      handleChangePartial();
      break;
    case decodeEventStop:
      // The argument 0 marks this as a side effect of stopping, in contrast to the 1 passed when
      // PartialTransportToggle asked for it.
      handleDisablePartial(0);
      handleStopVideo();
      break;
    case decodeEventStart:
      handleDisablePartial(0);
      handleVideoInit(p32);
      break;
    case decodeEventImportantChange: handleImportantVideoChange(p32); break;
    case decodeEventInfoUpdate: doInfoUpdate(1); break;
    case decodeEventMajorChange: handleMajorVideoChange(p32, 0); break;
    case decodeEventFatalError:
    case decodeEventAsyncError:
      handleDisablePartial(0);
      handleMajorVideoChange(p32, 1);
      break;
    case decodeEventAsyncCreated: handleAsyncContextCreate(p32); break;
    case decodeEventSetProgramIndex:
      handleSetProgramIndex(p32);
      handleChangePartial();
      break;
    case decodeEventNextOutputFormat: handleNextOutputFormat(); break;
    case decodeEventAuxChange: handleAuxChange(); break;
    case decodeEventNextAspectRatio: handleSetAspectRatio(p32); break;
    case decodeEventDisableOutput: handleDisableOutput(); break;
    case decodeEventSetMultiContext: handleSetMultiContext(static_cast<std::int32_t>(p32)); break;
    case decodeEventNewChannel: handleNewChannelWarning(p32); break;
    case decodeEventForceBitRate: handleForceBitrate(static_cast<std::int32_t>(p32)); break;
    case decodeEventMovePIP: handleMovePIP(m.param); break;
    case decodeEventFlipPIP: handleFlipPIP(); break;
    case decodeEventTerminate:
      DeleteAllFlattenedInfo();
      // This releases VideoTerminate, which goes on to delete the queue and the semaphore, so the
      // task must touch neither from here on.
      OS_GiveSemaphore(deleteSema4);
      OS_SelfDeleteTask();
    case decodeEventPartialTransport:
      if (p32 != 0) handleEnablePartial(1);
      else handleDisablePartial(1);
      std::printf("Partial Transport: %s\n", partialEnabled ? "ENABLED" : "DISABLED");
      break;
    default:  // 213, 217, 222, 223, 225: nothing to do
      break;
  }
}

}  // namespace

void VideoTask(std::uintptr_t) {
  for (;;) {
    DecodeEventMessage m{};
    std::uint32_t received = 0;
    // The wait lasts one second at most. The periodic work therefore runs when a second passes
    // without an event, and is put off while events keep coming faster than that.
    std::uint32_t r = OS_ReceiveKernelMessage_Wait(eventQ, &m, sizeof m, &received, OS_GetTicksPerSecond());
    if (r != 0) {
      periodicTask();
      continue;
    }
    dispatch(m);
  }
}

}  // extern "C"
