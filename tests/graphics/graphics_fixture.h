// A brought-up library on a fresh board, pixmaps that free themselves, and
// a pixel reader that knows the buffer layout independently of the board.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "QVPixMapCreate.h"
#include "library_fixture.h"
#include "sysinit.h"

namespace halyard::testing {

class GraphicsTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    Ravelin_Init();
    ASSERT_EQ(QVSys_Inited, 1);
  }
  void TearDown() override {
    Ravelin_Terminate();
    LibraryTest::TearDown();
  }
};

// A pixmap made by CreateQVPixMap (device memory unless flags say otherwise),
// cleared to `clear` when asked.
struct PixMap {
  PixMap(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t fmt, uint8_t flags = kQVPixMapInDeviceMemory,
         bool doClear = true, uint32_t clear = 0) {
    result = CreateQVPixMap(x, y, w, h, fmt, nullptr, doClear ? 1 : 0, clear, flags, &p, "test %d", 1);
  }
  ~PixMap() { FreeQVPixMap(p); }
  PixMap(const PixMap&) = delete;
  PixMap& operator=(const PixMap&) = delete;
  QVPixMap* operator->() const { return p; }
  QV_RECT* rect() const { return QVPixMapRect(p); }
  QVPixMap* p = nullptr;
  ErrCode result;
};

// Pixel (col, row) of the buffer: 32 and 16 bits native words, 24 bits
// three bytes high first, 8 bits a byte, smaller pixels packed from the
// high bits of each byte.
inline uint32_t PixelAt(const QVPixMap* p, int col, int row) {
  const auto* line = static_cast<const uint8_t*>(p->baseAddr) + static_cast<size_t>(row) * p->pitch * 4;
  switch (p->psize) {
    case 32: { uint32_t v; std::memcpy(&v, line + 4 * col, 4); return v; }
    case 24: return uint32_t{line[3 * col]} << 16 | uint32_t{line[3 * col + 1]} << 8 | line[3 * col + 2];
    case 16: { uint16_t v; std::memcpy(&v, line + 2 * col, 2); return v; }
    case 8: return line[col];
    default: {
      const int perByte = 8 / p->psize;
      const int shift = 8 - p->psize * (col % perByte + 1);
      return (line[col / perByte] >> shift) & ((1u << p->psize) - 1);
    }
  }
}

}  // namespace halyard::testing
