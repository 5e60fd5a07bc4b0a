#pragma once

#include <cstdint>

#include "halyard/board/screen.h"
#include "halyard/board/video.h"

namespace halyard::board::screen {

// Draws the video plane of `unit` (the contexts shown on it) onto the
// picture, which is the unit's output size.
void ComposeVideo(std::uint32_t unit, const video::UnitOutput& output, Picture& picture);

}  // namespace halyard::board::screen
