// The MNG animation loader: open (with or without preloading, frames in
// device memory or the heap, INDEX8 or RGB32), every frame fetched, frame 0
// detached and freed as the player does, close. The first byte holds the
// choice; the file follows.
#include "QVMng.h"
#include "QVPixMapCreate.h"
#include "support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  halyard::fuzz::QuietStdout();
  halyard::fuzz::BringUpLibrary();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  halyard::fuzz::Input in(data, size);
  const std::uint8_t choice = in.U8();
  const halyard::fuzz::Bytes file = in.Rest();
  const std::string path = halyard::fuzz::WriteRootFile("/udma/mng/in.mng", file.data(), file.size());
  MngHandle* h = nullptr;
  std::uint32_t count = 0;
  const std::uint8_t format = (choice & 0x04) != 0 ? RGB32 : INDEX8;
  if (OpenMNG(path.c_str(), choice & 0x01, (choice >> 1) & 0x01, format, &count, &h) != noError) return 0;
  // Uncounted mode decodes a frame per request: a few of them.
  const std::uint32_t frames = count != 0 ? count : 3;
  QVPixMap* first = nullptr;
  for (std::uint32_t i = 0; i < frames; ++i) {
    QVPixMap* p = nullptr;
    std::uint32_t delay = 0;
    if (GetMNGPixMap(h, i, &p, &delay) != noError) break;
    if (i == 0) first = p;
    std::uint32_t ticks = 0;
    GetMNGFrameDelayInTicks(h, i, &ticks);
  }
  const bool detached = count != 0 && first != nullptr && DetachMNGPixMap(h, first, 0) == noError;
  CloseMNG(h);
  if (detached) FreeQVPixMap(first);
  return 0;
}
