// A pixmap in device memory as the display composer reads it: each row
// turned into 8-bit ARGB through the pixmap's format and colour table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace halyard::board::screen {

// Where a pixmap lies and how it is laid out, as the display list or the
// plane composer recorded it.
struct PixmapLayout {
  std::uint8_t fmt = 0;  // code in bits 0-6, bit 7 premultiplied
  std::uint8_t psize = 0;
  std::uint32_t pitch = 0;  // 32-bit words
  std::int32_t w = 0, h = 0;
  std::uint32_t bufferOffset = 0;
  bool hasClut = false;
  std::uint32_t clutOffset = 0;  // the table's RGB32 half
};

// Pixels come out as A << 24 | R << 16 | G << 8 | B with alpha 0 (clear)
// to 255 (opaque); with a premultiplied format the colours are already
// multiplied by the alpha.
class PixmapSource {
 public:
  // false when the layout is not one the display shows (a video frame
  // format, a pixel size that does not fit the format, a buffer or colour
  // table outside device memory).
  bool Open(const std::uint8_t* memory, std::size_t memorySize, const PixmapLayout& layout);
  std::int32_t width() const { return w_; }
  std::int32_t height() const { return h_; }
  bool premultiplied() const { return premultiplied_; }
  // Row `y` (0 .. height-1) into out[0 .. width-1].
  void Row(std::int32_t y, std::uint32_t* out) const;

 private:
  std::uint32_t Value(const std::uint8_t* row, std::int32_t x) const;
  std::uint32_t Indexed(std::uint32_t index) const;

  const std::uint8_t* base_ = nullptr;
  const std::uint8_t* clut_ = nullptr;  // RGB32 words
  std::uint32_t entries_ = 0;
  std::uint32_t pitchBytes_ = 0, psize_ = 0;
  std::uint8_t code_ = 0;
  bool premultiplied_ = false;
  std::int32_t w_ = 0, h_ = 0;
};

// The alpha of an RGB32-style colour word (0 clear, 128 or more opaque)
// on the 0 to 255 scale.
inline std::uint32_t Alpha128(std::uint32_t a) { return a >= 128 ? 255 : (a * 255 + 64) / 128; }

}  // namespace halyard::board::screen
