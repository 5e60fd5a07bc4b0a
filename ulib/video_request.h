// The one step every video context operation shares: send a block, and on
// a failed request print the operation's message with the system's error.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "video_gateway.h"

inline bool SendVideoRequest(std::uint32_t request, void* block, const char* message) {
  if (do_video_ioctl(request, block) >= 0) return true;
  if (message != nullptr) std::printf(message, std::strerror(errno));
  return false;
}

inline constexpr const char* kVideoLibraryFile = "Linux/ulib/video_library";
