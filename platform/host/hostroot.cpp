#include "halyard/hostroot.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace halyard {

namespace {

// The root's text as given and the directory it names.
struct Resolved {
  std::string given;
  std::string root;
  const Resolved* previous;
};

// Read without a lock by every thread. An entry is never freed, since a
// reader may still hold one that was replaced: each keeps the one it
// replaced (a root changes rarely: once a test in a test program).
std::atomic<const Resolved*> resolved{nullptr};

// The absolute, canonical path of `given`: relative to the working
// directory, symbolic links followed, "//", "." and ".." gone, no trailing
// slash. A part that does not exist yet is taken as written. "" for "/".
std::string Resolve(const std::string& given) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path path = fs::absolute(given, ec);
  if (ec) path = given;
  fs::path canonical = fs::weakly_canonical(path, ec);
  path = ec ? path.lexically_normal() : canonical;
  std::string root = path.string();
  while (!root.empty() && root.back() == '/') root.pop_back();
  return root;
}

// Seen before main(), while the working directory is still the one the
// program was started in: a daemon that changes to "/" keeps its root.
[[maybe_unused]] const bool resolved_at_start = [] {
  HostRoot();
  return true;
}();

}  // namespace

std::string HostRoot() {
  const char* env = std::getenv("HALYARD_ROOT");
  if (env == nullptr || *env == '\0') return {};
  const Resolved* seen = resolved.load(std::memory_order_acquire);
  if (seen != nullptr && seen->given == env) return seen->root;
  auto* fresh = new Resolved{env, Resolve(env), seen};
  while (!resolved.compare_exchange_weak(seen, fresh, std::memory_order_acq_rel, std::memory_order_acquire))
    fresh->previous = seen;
  return fresh->root;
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
