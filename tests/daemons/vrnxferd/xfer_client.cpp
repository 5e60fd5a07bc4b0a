#include "xfer_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace xfer {

namespace {

void Put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}
void Put64(std::uint8_t* p, std::uint64_t v) {
  Put32(p, static_cast<std::uint32_t>(v >> 32));
  Put32(p + 4, static_cast<std::uint32_t>(v));
}

// No read of a test waits longer than this; the server's own time-out is 30 s.
constexpr int kReadLimitMs = 60 * 1000;

// Connections an upload may use when each is reset before the server says a word.
constexpr int kUploadAttempts = 5;

bool IsReset(int err) { return err == ECONNRESET || err == EPIPE; }

// Waits for input; an interrupted wait goes on with the time that is left.
bool WaitReadable(int fd, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd pfd{fd, POLLIN, 0};
    int r = poll(&pfd, 1, static_cast<int>(left.count()));
    if (r > 0) return true;
    if (r == 0 || errno != EINTR) return false;
  }
}

}  // namespace

bool SameBytes(const std::vector<std::uint8_t>& want, const std::string& got) {
  return want.size() == got.size() && (want.empty() || std::memcmp(want.data(), got.data(), got.size()) == 0);
}

std::uint32_t Word(const std::vector<std::uint8_t>& d, std::size_t at) {
  return (std::uint32_t{d[at]} << 24) | (std::uint32_t{d[at + 1]} << 16) | (std::uint32_t{d[at + 2]} << 8) |
         d[at + 3];
}
std::uint64_t Word64(const std::vector<std::uint8_t>& d, std::size_t at) {
  return (std::uint64_t{Word(d, at)} << 32) | Word(d, at + 4);
}

Client::~Client() { Close(); }

void Client::ShutdownWrite() { shutdown(fd_, SHUT_WR); }

bool Client::Connect(int port) {
  Close();
  reset_ = false;
  received_ = 0;
  fd_ = socket(AF_INET, SOCK_STREAM, 0);
  if (fd_ < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    Close();
    return false;
  }
  return true;
}

void Client::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

bool Client::Send(const void* data, std::size_t len) {
  auto p = static_cast<const char*>(data);
  while (len > 0) {
    ssize_t n = send(fd_, p, len, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && IsReset(errno)) reset_ = true;
    if (n <= 0) return false;
    p += n;
    len -= static_cast<std::size_t>(n);
  }
  return true;
}

bool Client::SendHeader(std::uint32_t code, std::uint64_t len) {
  std::uint8_t h[16] = {};
  Put32(h, code);
  Put64(h + 8, len);
  return Send(h, sizeof h);
}

bool Client::SendLogin(std::uint32_t mode, std::string_view user, std::string_view secret) {
  std::uint8_t b[56] = {};
  Put32(b, kAuth);
  Put32(b + 16, mode);
  std::memcpy(b + 20, user.data(), std::min<std::size_t>(user.size(), 16));
  std::memcpy(b + 36, secret.data(), std::min<std::size_t>(secret.size(), 20));
  return Send(b, sizeof b);
}

bool Client::ReadExact(void* buf, std::size_t len) {
  auto p = static_cast<char*>(buf);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadLimitMs);
  while (len > 0) {
    if (!WaitReadable(fd_, deadline)) return false;
    ssize_t n = recv(fd_, p, len, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && IsReset(errno)) reset_ = true;
    if (n <= 0) return false;
    received_ += static_cast<std::size_t>(n);
    p += n;
    len -= static_cast<std::size_t>(n);
  }
  return true;
}

Response Client::Read(bool expectData) {
  Response r;
  std::uint8_t h[16];
  if (!ReadExact(h, sizeof h)) return r;
  std::vector<std::uint8_t> head(h, h + 16);
  r.status = static_cast<std::int32_t>(Word(head, 0));
  if (expectData && r.status == 0) {
    std::uint64_t len = Word64(head, 8);
    if (len > (1u << 20)) return r;
    r.data.resize(len);
    if (len > 0 && !ReadExact(r.data.data(), len)) return r;
  } else {
    // A status reply carries 12 zero bytes after the status.
    for (int i = 4; i < 16; ++i) {
      if (h[i] != 0) return r;
    }
  }
  r.ok = true;
  return r;
}

bool Client::WaitClosed(int seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  char buf[4096];
  for (;;) {
    if (!WaitReadable(fd_, deadline)) return false;
    ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n == 0 || (n < 0 && errno == ECONNRESET)) return true;
    if (n < 0 && errno != EINTR) return false;
  }
}

Response Client::LoginCheck(std::uint32_t mode, std::string_view user, std::string_view secret) {
  if (!SendLogin(mode, user, secret)) return {};
  // A good login has no reply: ask for the version to see the session live.
  if (!SendHeader(kVersion, 0)) return {};
  return Read(true);
}

bool Client::Open(std::uint32_t flags, std::uint32_t mode, std::string_view path) {
  std::vector<std::uint8_t> body(8 + path.size());
  Put32(body.data(), flags);
  Put32(body.data() + 4, mode);
  std::memcpy(body.data() + 8, path.data(), path.size());
  return SendHeader(kOpen, body.size()) && Send(body.data(), body.size());
}

Response Client::Put(std::uint64_t offset, const std::vector<std::uint8_t>& data) {
  std::uint8_t h[24] = {};
  Put32(h, kPut);
  Put64(h + 8, 8 + data.size());
  Put64(h + 16, offset);
  // Header and offset in one send: the server takes each with one receive.
  if (!Send(h, sizeof h)) return Read(false);
  if (!data.empty() && !Send(data.data(), data.size())) return Read(false);
  return Read(false);
}

Response Client::Stat() {
  if (!SendHeader(kStat, 0)) return {};
  return Read(true);
}

Response Client::DiskSpace() {
  if (!SendHeader(kDiskSpace, 0)) return {};
  return Read(true);
}

Response Client::Crc(std::uint64_t offset, std::uint64_t count) {
  std::uint8_t b[32] = {};
  Put32(b, kCrc);
  Put64(b + 8, 16);
  Put64(b + 16, offset);
  Put64(b + 24, count);
  if (!Send(b, sizeof b)) return {};
  return Read(true);
}

Response Client::PathCommand(std::uint32_t code, std::string_view path) {
  if (!SendHeader(code, path.size()) || !Send(path)) return {};
  return Read(true);
}

Response Client::Rename(std::string_view from, std::string_view to) {
  std::vector<std::uint8_t> body(8 + from.size() + 1 + to.size());
  Put32(body.data(), static_cast<std::uint32_t>(from.size() + 1));
  std::memcpy(body.data() + 8, from.data(), from.size());
  std::memcpy(body.data() + 8 + from.size() + 1, to.data(), to.size());
  if (!SendHeader(kRename, body.size()) || !Send(body.data(), body.size())) return {};
  return Read(true);
}

Response Client::Quit() {
  if (!SendHeader(kQuit, 0)) return {};
  return Read(false);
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
