// The audio gateway: libqvapi's only door to the audio driver
// ("/dev/QVAudio"). Its seven requests, the stream handle, the sub-requests
// of QVA_Ioctl and the user tasks that serve the four callback
// registrations (the driver writes a message into a FIFO, the task calls
// the callback and writes its answer into a second FIFO).
#pragma once

#include <cstdint>

#include "halyard/board/audio.h"
#include "qv_errors.h"

struct AUDIOPortsParam;

extern "C" {

// The stream handle's record. Word 0 is the driver's stream id; words 1 to
// 3 hold the callback contexts (pointer-sized on the host), 0 when none.
struct QVAStreamRecord {
  std::uint32_t streamId;
  std::uintptr_t getInfoContext;
  std::uintptr_t eventContext;
  std::uintptr_t sharedContext;  // direct PES or additional audio
};
typedef QVAStreamRecord* HAStream;
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(QVAStreamRecord) == 16);
#endif

// The parameter record of QVA_Ioctl: word 0 the sub-request code
// (QVA_IOCTL_CODE), then its arguments, one pointer-sized word each (see
// halyard/board/audio.h for how a record is laid into them).
typedef halyard::board::audio::IoctlParam QVA_IOCTL_PARAM;

// Callbacks; each answer goes back to the driver.
typedef ErrCode (*GetInfoProc)(AUDIOInfoParam* info, std::uintptr_t userParam);
typedef ErrCode (*AudioEventNotifier)(AUDIO_Event event, std::uintptr_t userParam);
typedef ErrCode (*DirectSAcquisitionProc)(std::uint32_t requestId, void* buffer,
                                          std::uint32_t bufferSize, std::uint32_t* returnedSize,
                                          std::uint32_t flags, std::uintptr_t userParam,
                                          std::int32_t* optional, std::uint32_t* optionalOutput);
typedef ErrCode (*DirectSSTCProc)(std::uint32_t stcArgument, std::uint32_t* output1,
                                  std::uint32_t* output2, std::uintptr_t userParam);
typedef ErrCode (*AdditionalAudioCallback)(std::uint32_t argument, std::uintptr_t userParam);

extern int AudioFd;  // -1 while closed
extern char DebugPrintBuffer[256];
extern std::uint32_t AudioDebugLevel;

// 0 when the node is (or now is) open, -1 when it cannot be opened.
int AudioInitialize(void);
// 0, or -1 when the node cannot be opened or the request fails (errno set).
int do_audio_ioctl(std::uint32_t request, void* block);
// Closes the node; returns -1.
int AudioTerminate(void);

std::uint32_t QVA_Setup(void);
std::uint32_t QVA_ShutDown(void);
int QVA_nOpenStreams(std::uint32_t* a, std::uint32_t* b, std::uint32_t* c);
std::uint32_t QVA_Open(HAStream* handle, std::uint32_t openKind, std::uint32_t input,
                       const AUDIOPortsParam* ports);
std::uint32_t QVA_Close(HAStream handle);
std::uint32_t QVA_GetPlayState(HAStream handle, std::uint32_t* state);
std::uint32_t QVA_Ioctl(HAStream handle, QVA_IOCTL_PARAM* param);
void QVA_DbgPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The service tasks; the argument is the context.
void AudioUserTask(std::uintptr_t context);
void GetInfoUserTask(std::uintptr_t context);
void EventNotifierTask(std::uintptr_t context);
void AdditionalAudioTask(std::uintptr_t context);

}  // extern "C"
