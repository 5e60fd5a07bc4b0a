// screenshot main|aux FILE.png: writes what a display unit shows now.
#include "halyard/board/screen.h"
#include "verbs.h"

namespace {

namespace screen = halyard::board::screen;

int ScreenshotVerb(const std::vector<std::string>& args) {
  if (args.size() != 2 || (args[0] != "main" && args[0] != "aux"))
    return qvboard::Error("usage: screenshot main|aux FILE.png");
  // The check above leaves only two names, so whatever is not main is aux, unit 1.
  const std::uint32_t unit = args[0] == "main" ? 0 : 1;
  screen::Picture picture;
  // The picture is composed before the file is touched, so a display that is off leaves an
  // existing file as it was. Any status other than these two is reported as no board, so a new one
  // needs its own case.
  switch (screen::Compose(unit, &picture)) {
    case screen::Status::kComposed: break;
    case screen::Status::kUnitOff: return qvboard::Error("screenshot: the " + args[0] + " display is off");
    default: return qvboard::Error("screenshot: no board is loaded");
  }
  std::string error;
  if (!screen::WritePng(picture, args[1], &error)) return qvboard::Error("screenshot: " + args[1] + ": " + error);
  return 0;
}

}  // namespace

QVBOARD_VERB(screenshot, {"screenshot", "main|aux FILE.png", "write what a display shows as a PNG picture",
                          ScreenshotVerb})
