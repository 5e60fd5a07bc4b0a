#include "halyard/hostroot.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace halyard {

std::string HostRoot() {
  const char* env = std::getenv("HALYARD_ROOT");
  if (env == nullptr) return {};
  std::string root(env);
  while (!root.empty() && root.back() == '/') root.pop_back();
  return root;
}

std::string HostPath(std::string_view path) {
  if (path.empty() || path.front() != '/') return std::string(path);
  return HostRoot() + std::string(path);
}

bool HostPathBuf(char* out, std::size_t size, const char* path) {
  if (size == 0) return false;
  std::string full = HostPath(path != nullptr ? path : "");
  if (full.size() + 1 > size) {
    out[0] = '\0';
    return false;
  }
  std::memcpy(out, full.c_str(), full.size() + 1);
  return true;
}

key_t HostIpcKey(key_t key) {
  std::string root = HostRoot();
  if (root.empty() || key == 0) return key;
  std::string text = root + "#" + std::to_string(static_cast<long long>(key));
  std::uint32_t h = 2166136261u;
  for (unsigned char c : text) {
    h ^= c;
    h *= 16777619u;
  }
  h &= 0x7fffffffu;
  return static_cast<key_t>(h == 0 ? 1 : h);
}

}  // namespace halyard
