// The PNG loader on a stream from memory (header only or whole, pixmap in
// device memory or in the heap) and, from a file, the alpha-mask variant.
// The first byte holds the flags; the PNG stream follows.
#include "QVPixMapCreate.h"
#include "QVPng.h"
#include "support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  halyard::fuzz::QuietStdout();
  halyard::fuzz::BringUpLibrary();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  halyard::fuzz::Input in(data, size);
  const std::uint8_t flags = in.U8();
  const halyard::fuzz::Bytes stream = in.Rest();
  QVPixMap map{};
  if ((flags & 0x04) != 0) {
    const std::string path = halyard::fuzz::WriteRootFile("/udma/png/in.png", stream.data(), stream.size());
    GetPNGAlpha(path.c_str(), &map);
  } else {
    GetPNGfromMemory(stream.data(), &map, flags & 0x01, (flags >> 1) & 0x01, stream.size());
  }
  // A load that failed half way leaves what it attached, for FreePNG.
  FreePNG(&map);
  return 0;
}
