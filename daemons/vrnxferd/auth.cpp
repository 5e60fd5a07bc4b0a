#include "auth.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "halyard/fullio.h"

AuthUser _authUsers[kAuthUserCount];

void authParse(const char* text, std::size_t len) {
  std::memset(_authUsers, 0, sizeof _authUsers);
  std::string_view rest(text, len);
  std::size_t filled = 0;
  while (!rest.empty() && filled < kAuthUserCount) {
    std::size_t eol = rest.find('\n');
    std::string_view line = rest.substr(0, eol);
    rest = eol == std::string_view::npos ? std::string_view{} : rest.substr(eol + 1);
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view name = line.substr(0, std::min(colon, kAuthNameSize - 1));
    std::string_view hash = line.substr(colon + 1, kAuthHashSize - 1);
    AuthUser& u = _authUsers[filled++];
    std::memcpy(u.name, name.data(), name.size());
    std::memcpy(u.hash, hash.data(), hash.size());
  }
}

int authInit(const char* path) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  static char text[kAuthFileLimit];
  const ssize_t got = halyard::ReadFull(fd, text, sizeof text);
  close(fd);
  if (got < 0) return -1;
  authParse(text, static_cast<std::size_t>(got));
  return 0;
}

int authCmp(const char* name, const char* hash) {
  std::string_view n(name, strnlen(name, kAuthNameSize - 1));
  std::string_view h(hash, strnlen(hash, kAuthHashSize - 1));
  for (const AuthUser& u : _authUsers) {
    std::string_view un(u.name, strnlen(u.name, sizeof u.name));
    std::string_view uh(u.hash, strnlen(u.hash, sizeof u.hash));
    if (un.empty() || uh.empty()) continue;
    if (un == n && uh == h) return 0;
  }
  return -1;
}
