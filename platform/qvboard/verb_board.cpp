// load, unload, status.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "halyard/board/board.h"
#include "verbs.h"

namespace {

int LoadVerb(const std::vector<std::string>& args) {
  if (!args.empty()) return qvboard::Error("load takes no arguments");
  if (halyard::board::Load() != 0)
    return qvboard::Error("load: " + halyard::board::BoardDir() + ": " + std::strerror(errno));
  std::printf("board loaded in %s\n", halyard::board::BoardDir().c_str());
  return 0;
}

int UnloadVerb(const std::vector<std::string>& args) {
  if (!args.empty()) return qvboard::Error("unload takes no arguments");
  if (halyard::board::Unload() != 0)
    return qvboard::Error(errno == ENOENT ? "unload: no board is loaded"
                                          : std::string("unload: ") + std::strerror(errno));
  std::printf("board unloaded\n");
  return 0;
}

int StatusVerb(const std::vector<std::string>& args) {
  if (!args.empty()) return qvboard::Error("status takes no arguments");
  std::fputs(halyard::board::Status().c_str(), stdout);
  return halyard::board::IsLoaded() ? 0 : 1;
}

}  // namespace

QVBOARD_VERB(load, {"load", "", "create the board under $HALYARD_ROOT/dev (loads the drivers)", LoadVerb})
QVBOARD_VERB(unload, {"unload", "", "remove the board", UnloadVerb})
QVBOARD_VERB(status, {"status", "", "print the board's state (exit 1 when not loaded)", StatusVerb})
