// fail [NODE:]REQUEST ERRNO [COUNT]: the next COUNT (1) calls of a request
// fail with ERRNO. REQUEST is a number (0x20002), or "open" / "map";
// NODE is a node name (QVOsal or /dev/QVOsal), every node when left out.
// ERRNO is a number or a name (EIO), or STOP: the calling process stops
// itself there (to be killed at that point). "fail clear" drops pending
// failures.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "halyard/board/board.h"
#include "verbs.h"

namespace {

struct ErrnoName {
  const char* name;
  int value;
};
constexpr ErrnoName kErrnos[] = {
    {"EPERM", EPERM},   {"ENOENT", ENOENT}, {"EINTR", EINTR},   {"EIO", EIO},
    {"ENXIO", ENXIO},   {"EBADF", EBADF},   {"EAGAIN", EAGAIN}, {"ENOMEM", ENOMEM},
    {"EACCES", EACCES}, {"EFAULT", EFAULT}, {"EBUSY", EBUSY},   {"EEXIST", EEXIST},
    {"ENODEV", ENODEV}, {"EINVAL", EINVAL}, {"ENFILE", ENFILE}, {"EMFILE", EMFILE},
    {"ENOTTY", ENOTTY}, {"ENOSPC", ENOSPC}, {"ERANGE", ERANGE}, {"ENOSYS", ENOSYS},
    {"ETIMEDOUT", ETIMEDOUT},
};

bool ParseNumber(const std::string& s, unsigned long* out) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  *out = std::strtoul(s.c_str(), &end, 0);
  return errno == 0 && *end == '\0';
}

bool ParseErrno(const std::string& s, int* out) {
  if (s == "STOP") {
    *out = halyard::board::kFaultStop;
    return true;
  }
  for (const ErrnoName& e : kErrnos) {
    if (s == e.name) {
      *out = e.value;
      return true;
    }
  }
  unsigned long v;
  if (!ParseNumber(s, &v) || v == 0 || v > 4095) return false;
  *out = static_cast<int>(v);
  return true;
}

int FailVerb(const std::vector<std::string>& args) {
  if (args.size() == 1 && args[0] == "clear") {
    halyard::board::ClearFaults();
    return 0;
  }
  if (args.size() < 2 || args.size() > 3) return qvboard::Error("usage: fail [NODE:]REQUEST ERRNO [COUNT]");
  std::string node, req = args[0];
  if (auto colon = req.rfind(':'); colon != std::string::npos) {
    node = req.substr(0, colon);
    req = req.substr(colon + 1);
    if (node.empty()) return qvboard::Error("fail: empty node name");
    if (node[0] != '/') node = "/dev/" + node;
  }
  unsigned long number;
  if (req == "open") {
    number = halyard::board::kFaultOpen;
  } else if (req == "map") {
    number = halyard::board::kFaultMap;
  } else if (!ParseNumber(req, &number) || number > 0xFFFFFFFFul) {
    return qvboard::Error("fail: bad request '" + req + "'");
  }
  int err;
  if (!ParseErrno(args[1], &err)) return qvboard::Error("fail: bad errno '" + args[1] + "'");
  unsigned long count = 1;
  if (args.size() == 3 && (!ParseNumber(args[2], &count) || count == 0 || count > 1000000))
    return qvboard::Error("fail: bad count '" + args[2] + "'");
  if (halyard::board::InjectFault(node.c_str(), static_cast<std::uint32_t>(number), err,
                                  static_cast<std::uint32_t>(count)) != 0)
    return qvboard::Error(errno == ENOENT ? "fail: no board is loaded"
                                          : std::string("fail: ") + std::strerror(errno));
  return 0;
}

}  // namespace

QVBOARD_VERB(fail, {"fail", "[NODE:]REQUEST ERRNO [COUNT] | clear",
                    "make the next COUNT calls of a request (or open, map) fail with ERRNO (STOP: stop the caller there)",
                    FailVerb})
