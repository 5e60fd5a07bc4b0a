// The request gateway to the video driver ("/dev/QVVideo"), opened by
// library bring-up as VideoDeviceHandle, and the driver major-number lookup.
#pragma once

#include <cstdint>

#include "std_assert.h"

extern "C" {

// -1 while VideoDeviceHandle is closed, else the request's value (negative
// on failure with errno set).
int do_video_ioctl(std::uint32_t request, void* block);

// The major number that "/proc/devices" lists for `name`, or -1.
int GetMajor(const char* name);

}  // extern "C"

// The standard assertion of the video modules, reported from the library's
// own file name so that messages read the same on every build.
#define QV_VIDEO_ASSERT(expr, text)                                                                         \
  ((expr) ? static_cast<void>(0)                                                                            \
          : __assert_fail((text), "Linux/ulib/video_library", __LINE__, __func__))
