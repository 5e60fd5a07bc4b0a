// The audio node and its requests 0 to 5; request 6 is in
// audio_services.cpp with the callback services.
#include "audio_gateway.h"

#include <fcntl.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "halyard/board/board.h"
#include "node_gateway.h"

namespace audio = halyard::board::audio;

extern "C" {

// Wraps requests to the audio driver's node as plain calls that share one descriptor, opened on
// demand by the first request and closed by AudioTerminate. Each wrapper fills a block on its
// stack, sends it through do_audio_ioctl and reads the driver's answer out of the same block. A
// request that could not be made gives generalError, or -1 for the stream counts; otherwise the
// driver's own result comes back.
int AudioFd = -1;
char DebugPrintBuffer[256];
std::uint32_t AudioDebugLevel = 0;

int AudioInitialize(void) {
  if (AudioFd >= 0) return 0;
  AudioFd = halyard::board::Open(audio::kNode, O_RDWR);
  return AudioFd >= 0 ? 0 : -1;
}

int do_audio_ioctl(std::uint32_t request, void* block) {
  std::fflush(stdout);
  if (AudioInitialize() != 0) return -1;
  if (halyard::ulib::RequestOnNode(AudioFd, audio::kNode, O_RDWR, request, block) < 0) return -1;
  std::fflush(stdout);
  return 0;
}

int AudioTerminate(void) {
  if (AudioFd >= 0) halyard::board::Close(AudioFd);
  // Back to -1, so that a later request opens the node again instead of using a closed descriptor.
  AudioFd = -1;
  return -1;
}

std::uint32_t QVA_Setup(void) {
  audio::ResultBlock b{0};
  if (do_audio_ioctl(audio::kSetup, &b) < 0) return generalError;
  return b.result;
}

std::uint32_t QVA_ShutDown(void) {
  audio::ResultBlock b{0};
  if (do_audio_ioctl(audio::kShutDown, &b) < 0) return generalError;
  return b.result;
}

int QVA_nOpenStreams(std::uint32_t* a, std::uint32_t* b, std::uint32_t* c) {
  audio::CountsBlock block{};
  if (do_audio_ioctl(audio::kOpenStreams, &block) < 0) return -1;
  // Ends as the count stored through the last non-null pointer: with counts 2, 5, 7 and c null the
  // call returns 5, with all three null 0.
  int last = 0;
  std::uint32_t* out[] = {a, b, c};
  for (int i = 0; i < 3; ++i) {
    if (out[i] == nullptr) continue;
    *out[i] = block.count[i];
    last = static_cast<int>(block.count[i]);
  }
  return last;
}

std::uint32_t QVA_Open(HAStream* handle, std::uint32_t openKind, std::uint32_t input,
                       const AUDIOPortsParam* ports) {
  if (handle == nullptr)
    AssertPrint("Linux/ulib/audio_library", 130, "Pointer to stream handle cannot be NULL\n");
  // Allocated before the request, so that running out of memory cannot leave a stream open in the
  // driver without a handle.
  auto* record = static_cast<QVAStreamRecord*>(std::malloc(sizeof(QVAStreamRecord)));
  if (record == nullptr) return outOfOSResourcesError;
  audio::OpenBlock b{0, openKind, input, reinterpret_cast<halyard::board::Addr>(ports), 0};
  if (do_audio_ioctl(audio::kOpen, &b) < 0) {
    std::free(record);
    return generalError;
  }
  *record = QVAStreamRecord{b.stream, 0, 0, 0};
  *handle = record;
  // The caller now owns the record until QVA_Close frees it; its three zero words fill as
  // QVA_Ioctl registers callbacks.
  return b.result;
}

std::uint32_t QVA_GetPlayState(HAStream handle, std::uint32_t* state) {
  if (state == nullptr)
    AssertPrint("Linux/ulib/audio_library", 178, "PlayState parameter is not allocated\n");
  audio::PlayStateBlock b{handle->streamId, 0, 0};
  // On this path *state keeps its old value.
  if (do_audio_ioctl(audio::kPlayState, &b) < 0) return generalError;
  *state = b.state;
  return b.result;
}

void QVA_DbgPrint(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // Longer text is cut to 255 characters and the terminating null.
  std::vsnprintf(DebugPrintBuffer, sizeof DebugPrintBuffer, format, args);
  va_end(args);
  std::fputs(DebugPrintBuffer, stdout);
}

}  // extern "C"
