#include "startup.h"

#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "halyard/bringup.h"
#include "UtilText.h"
#include "UtilErrorService.h"
#include "audio_stream.h"
#include "graphics_library.h"
#include "menu_audio.h"
#include "saveconfiguration.h"
#include "genlock.h"
#include "menus.h"
#include "video.h"
#include "demo.h"
#include "genlock_task.h"
#include "logo.h"
#include "player_lock.h"
#include "Routines.h"
#include "pes_library.h"
#include "remote.h"
#include "sysinit.h"

extern "C" {
OS_SEMAPHORE_ID stopSema4RVP = 0;
volatile uint8_t demoInited = 0;
OS_TASK_ID MNGTask = 0;
OS_TASK_ID GLTask = 0;
}

namespace {

// The interrupt handler may only do what is safe in a handler: it posts
// this semaphore, and the relay thread gives the kernel stop semaphore.
sem_t interruptPosted;
pthread_t relayThread;
bool relayStarted = false;
volatile sig_atomic_t interrupted = 0;

void* StopRelay(void*) {
  for (;;) {
    while (sem_wait(&interruptPosted) != 0 && errno == EINTR) {
    }
    DemoGiveRVPStopSema4();
  }
  return nullptr;
}

void StartStopRelay() {
  if (sem_init(&interruptPosted, 0, 0) != 0) return;
  relayStarted = pthread_create(&relayThread, nullptr, StopRelay, nullptr) == 0;
}

void BlockSignals(int how, bool onlyInterrupt) {
  sigset_t set;
  if (onlyInterrupt) {
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
  } else {
    sigfillset(&set);
    sigdelset(&set, SIGKILL);
    sigdelset(&set, SIGSTOP);
  }
  pthread_sigmask(how, &set, nullptr);
}

void ShutDown();

}  // namespace

extern "C" {

void rvp_stop_sig_handler(int) {
  interrupted = 1;
  if (relayStarted)
    sem_post(&interruptPosted);
  else
    DemoGiveRVPStopSema4();
}

int DemoGiveRVPStopSema4(void) { return OS_GiveSemaphore(stopSema4RVP); }

std::uint8_t RVPStopRequested(void) {
  if (interrupted) return 1;
  sigset_t pending;
  return sigpending(&pending) == 0 && sigismember(&pending, SIGINT) == 1 ? 1 : 0;
}

int stop(void) {
  if (!demoInited) return 0;
  ShutDown();
  return 0;
}

}  // extern "C"

namespace {

// The steps of the shutdown; also what stops a start-up that was asked to
// stop before it completed (the parts not yet started are skipped).
void ShutDown() {
  // The remote task's screens use the error-statistics screen, the audio
  // stream, the disk streamer, the information screen and the display
  // lists that the steps below take down: it leaves them first.
  RemoteTerminate();
  if (bErrorServiceInited) {
    UtilErrServHandler(4);
    FreeErrServPixmap();
  }
  // The sampler is a process of its own: it would outlive the player.
  StopStartedErrorServices();
  demoInited = 0;
  OS_GiveSemaphore(stopSema4RVP);
  if (hAudioStream != nullptr) {
    AUDIO_stop(hAudioStream);
    AUDIO_CloseStream(hAudioStream);
    hAudioStream = nullptr;
  }
  CancelDiskStream();
  DemoTerminate();
  UITerminate();
  // The records and their entries: freeing the records alone would lose
  // the entry arrays.
  for (DL** list : {&infoscreen::dl, &infoscreen::dl2}) {
    if (*list != nullptr) OS_Free(&(*list)->dlList);
    OS_Free(list);
  }
  VideoTerminate();
  utilFontHelperDestroy();
  demoHide = 0;
  if (stopSema4RVP != 0) {
    OS_TakeSemaphore(stopSema4RVP);
    OS_DeleteSemaphore(stopSema4RVP);
    stopSema4RVP = 0;
  }
  Ravelin_Terminate();
}

// The genlock loop and the remote task told to end and their periods let
// pass, then the shutdown and the end of the process.
[[noreturn]] void EndInOrder() {
  bGLAlive = 0;
  stopTask = 1;
  OS_Delay(2 * OS_GetTicksPerSecond());
  ShutDown();
  GivePlayerLock();
  std::fflush(stdout);
  _exit(0);
}

}  // namespace

extern "C" {

int RavelinPavaneMain(void) {
  struct sigaction action {};
  action.sa_handler = rvp_stop_sig_handler;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  BlockSignals(SIG_BLOCK, false);
  StartStopRelay();

  if (!demoInited) {
    // Without the drivers every library call below ends in an assertion.
    if (!GraphicsInit()) {
      halyard::SayWhyBringUpFailed("halyardd", errno);
      return 1;
    }
    // A second player would drive the first one's display lists, contexts
    // and transport units.
    if (!TakePlayerLock()) {
      std::fprintf(stderr, "halyardd: another player is already running on this board\n");
      return 1;
    }
    Ravelin_Init();
    stopSema4RVP = OS_CreateBinarySemaphore("stopSema4RVP", 1, 0);
    if (stopSema4RVP == 0) {
      std::printf(" Creation of stopSema4RVP failed \n");
      Ravelin_Terminate();
      return outOfOSResourcesError;
    }
    // The name finds the semaphore of a player that died after a stop was
    // asked of it: that stop was not asked of this player.
    while (OS_TakeSemaphore_NoWait(stopSema4RVP) == noError) {
    }
    InitTuner();
    if (isHlysdiBoardInstalled()) {
      init_hlysdi();
      bGLPresent = 1;
    }
    utilFontHelperInit();
    uint32_t r = static_cast<uint32_t>(RVPConfigurationInit());
    if (r >= generalError) {
      std::printf("RavelinPavane:Error in RVPConfigurationInit:%s", ErrorString(r));
      Ravelin_Terminate();
      return static_cast<int>(r);
    }
    bMNGReady = 0;
    MNGTask = OS_SpawnTask(MNGDecodeTask, "tMNGTask", 100, 8192, 0);
    bGLAlive = 1;
    GLTask = OS_SpawnTask(GenlockTask, "tGLTask", 90, 8192, 0);
    r = static_cast<uint32_t>(handleInitOfUI());
    if (r >= generalError) {
      // An interrupt during the monitor set-up ends the set-up (it would
      // wait on the user for ever) and stops the player as a stop would;
      // let in, it is taken as one, and a second one ends the process.
      if (RVPStopRequested()) {
        BlockSignals(SIG_UNBLOCK, true);
        EndInOrder();
      }
      Ravelin_Terminate();
      return static_cast<int>(r);
    }
    r = static_cast<uint32_t>(VideoInit());
    if (r >= generalError) {
      utilFontHelperDestroy();
      Ravelin_Terminate();
      return static_cast<int>(r);
    }
    demoInited = 1;
  }
  std::fflush(stdout);
  BlockSignals(SIG_UNBLOCK, true);

  if (stopSema4RVP != 0) {
    OS_TakeSemaphore(stopSema4RVP);
    if (demoInited) EndInOrder();
    OS_GiveSemaphore(stopSema4RVP);
  }
  std::fflush(stdout);
  _exit(0);
}

}  // extern "C"
