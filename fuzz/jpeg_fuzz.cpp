// The JPEG loader in each of its output formats, device memory or heap,
// and the alpha-mask variant. The first byte holds the choice; the file
// follows.
#include "QVJpeg.h"
#include "QVPixMapCreate.h"
#include "support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  halyard::fuzz::QuietStdout();
  halyard::fuzz::BringUpLibrary();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static constexpr std::uint8_t kFormats[] = {RGB32, RGB24, INDEX8, YCbCr, YCbCr_PLANAR};
  halyard::fuzz::Input in(data, size);
  const std::uint8_t choice = in.U8();
  const halyard::fuzz::Bytes file = in.Rest();
  const std::string path = halyard::fuzz::WriteRootFile("/udma/jpeg/in.jpg", file.data(), file.size());
  QVPixMap* map = nullptr;
  ErrCode r;
  if ((choice & 0x80) != 0)
    r = GetJPEGAlpha(path.c_str(), &map);
  else
    r = GetJPEG(path.c_str(), &map, kFormats[choice % 5], (choice >> 3) & 1, static_cast<std::uint8_t>(choice * 7));
  halyard::fuzz::Check(r == noError || map == nullptr, "a failed load hands out no pixmap");
  FreeQVPixMap(map);
  return 0;
}
