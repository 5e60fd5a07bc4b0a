#include "xfer_client.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace xfer {

namespace {

// Connections an upload may use when each is reset before the server says a word.
constexpr int kUploadAttempts = 5;

}  // namespace

bool SameBytes(const std::vector<std::uint8_t>& want, const std::string& got) {
  return want.size() == got.size() && (want.empty() || std::memcmp(want.data(), got.data(), got.size()) == 0);
}

int Upload(int port, std::string_view user, std::string_view password, std::string_view path,
           const std::vector<std::uint8_t>& data, std::uint32_t mode, int* attempts) {
  int status = 1;
  for (int attempt = 1; attempt <= kUploadAttempts; ++attempt) {
    if (attempts != nullptr) *attempts = attempt;
    Client c;
    if (c.Connect(port) && c.SendLogin(kClear, user, password) && c.Open(kCreate | kWrite | kTrunc, mode, path)) {
      Response r = c.Put(0, data);
      status = r.ok ? r.status : 1;
    } else {
      status = 1;
    }
    // A reset before any answer is how a crowded listen queue drops a
    // connection whose handshake it finished with a SYN cookie but had no
    // room to queue: no session saw it. The upload truncates and starts at
    // offset 0, so making it again is safe.
    if (status != 1 || !c.ResetBeforeAnswer()) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(50 * attempt));
  }
  return status;
}

std::uint32_t ReferenceCrc(const std::uint8_t* data, std::size_t len) {
  std::uint32_t crc = 0;
  for (std::size_t i = 0; i < len; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ ((crc & 1) ? 0xEDB88320u : 0);
  }
  return ~crc;
}

std::vector<std::uint8_t> Pattern(std::size_t len, std::uint32_t seed) {
  std::vector<std::uint8_t> v(len);
  std::uint32_t x = seed * 2654435761u + 1;
  for (auto& b : v) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<std::uint8_t>(x);
  }
  return v;
}

}  // namespace xfer
