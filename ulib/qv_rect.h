// The rectangle and point records every graphics operation names its areas with.
#pragma once

#include <cstdint>

extern "C" {

struct QV_RECT {
  int32_t x, y, w, h;  // half-open: x <= px < x + w, y <= py < y + h
};

struct QV_POINT {
  int32_t x, y;
};

}  // extern "C"
