// load, unload, status.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "halyard/board/board.h"
#include "halyard/hostroot.h"
#include "verbs.h"

namespace {

// A board belongs in a scratch root: with HALYARD_ROOT unset (or "/") the
// board's names would be made in, and removed from, the host's own /dev.
constexpr const char* kNoRoot = ": HALYARD_ROOT is not set (or is /); set it to the board's root directory";

int LoadVerb(const std::vector<std::string>& args) {
  if (!args.empty()) return qvboard::Error("load takes no arguments");
  // Must come before Load, which would otherwise make its names in the host's /dev.
  if (halyard::HostRoot().empty()) return qvboard::Error(std::string("load") + kNoRoot);
  if (halyard::board::Load() != 0) {
    // EEXIST gets its own message because the cure differs: unload first, rather than look into
    // the directory.
    if (errno == EEXIST) return qvboard::Error("load: a board is already loaded in " + halyard::board::BoardDir());
    return qvboard::Error("load: " + halyard::board::BoardDir() + ": " + std::strerror(errno));
  }
  std::printf("board loaded in %s\n", halyard::board::BoardDir().c_str());
  return 0;
}

int UnloadVerb(const std::vector<std::string>& args) {
  if (!args.empty()) return qvboard::Error("unload takes no arguments");
  // The same guard as in LoadVerb, here so that nothing is removed from the host's /dev.
  if (halyard::HostRoot().empty()) return qvboard::Error(std::string("unload") + kNoRoot);
  // The error number tells a board that was not there from a removal that failed.
  if (halyard::board::Unload() != 0)
    return qvboard::Error(errno == ENOENT ? "unload: no board is loaded"
                                          : std::string("unload: ") + std::strerror(errno));
  std::printf("board unloaded\n");
  return 0;
}

// Needs no root check, as it only reports. The text is printed in both cases, and the exit code
// lets a script test for a board without reading it.
int StatusVerb(const std::vector<std::string>& args) {
  if (!args.empty()) return qvboard::Error("status takes no arguments");
  std::fputs(halyard::board::Status().c_str(), stdout);
  return halyard::board::IsLoaded() ? 0 : 1;
}

}  // namespace

QVBOARD_VERB(load, {"load", "", "create the board under $HALYARD_ROOT/dev (loads the drivers)", LoadVerb})
QVBOARD_VERB(unload, {"unload", "", "remove the board", UnloadVerb})
QVBOARD_VERB(status, {"status", "", "print the board's state (exit 1 when not loaded)", StatusVerb})
