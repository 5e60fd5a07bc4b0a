// Alpha masks from pictures: each RGB32 pixel's alpha becomes its luminance
// on the chip's 0 to 128 scale (white 128, black 0), colours unchanged.
#pragma once

#include "QVPixMap.h"

extern "C" void QVLuminanceToAlpha(QVPixMap* pixmap);
