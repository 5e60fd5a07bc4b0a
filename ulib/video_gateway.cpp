#include "video_gateway.h"

#include <assert.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "halyard/board/board.h"
#include "halyard/hostroot.h"
#include "sysinit.h"

extern "C" {

int do_video_ioctl(std::uint32_t request, void* block) {
  if (VideoDeviceHandle < 0) return -1;
  return halyard::board::Request(VideoDeviceHandle, request, block);
}

int GetMajor(const char* name) {
  if (name == nullptr) __assert_fail("Device", "Linux/ulib/video_library", 2550, __func__);
  std::FILE* file = std::fopen(halyard::HostPath("/proc/devices").c_str(), "r");
  if (file == nullptr) __assert_fail("file", "Linux/ulib/video_library", 2554, __func__);
  // The name and its line end: "12 qvvideo\n" matches "qvvideo", "qvvideo2" does not.
  std::size_t len = std::strlen(name);
  char* wanted = static_cast<char*>(std::malloc(len + 2));
  int major = -1;
  if (wanted != nullptr) {
    std::memcpy(wanted, name, len);
    wanted[len] = '\n';
    wanted[len + 1] = '\0';
    char line[81];
    while (std::fgets(line, sizeof line, file) != nullptr) {
      char* at = std::strstr(line, wanted);
      if (at == nullptr) continue;
      *at = '\0';
      major = std::atoi(line);
      break;
    }
    std::free(wanted);
  }
  std::fclose(file);
  return major;
}

}  // extern "C"
