#include "halyard/xfer/client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "halyard/bigendian.h"
#include "halyard/fullio.h"

namespace xfer {

using halyard::PutBE32;
using halyard::PutBE64;

namespace {

// No read waits longer than this; the server's own time-out is 30 s.
constexpr int kReadLimitMs = 60 * 1000;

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

std::uint32_t Word(const std::vector<std::uint8_t>& d, std::size_t at) {
  return (std::uint32_t{d[at]} << 24) | (std::uint32_t{d[at + 1]} << 16) | (std::uint32_t{d[at + 2]} << 8) |
         d[at + 3];
}
std::uint64_t Word64(const std::vector<std::uint8_t>& d, std::size_t at) {
  return (std::uint64_t{Word(d, at)} << 32) | Word(d, at + 4);
}

const char* StatusText(std::int32_t status) {
  switch (status) {
    case 0: return "success";
    case -1: return "login refused";
    case -2: return "a receive failed or came short, or the upload did not complete";
    case -3: return "the answer could not be sent";
    case -4: return "bad parameters or not allowed now";
    case -5: return "upload offset not a multiple of 8192";
    case -6: return "seek failed";
    case -99: return "a system call failed, the login root could not be entered, or the command is unknown";
    default: return "unknown status";
  }
}

Client::~Client() { Close(); }

void Client::ShutdownWrite() { shutdown(fd_, SHUT_WR); }

bool Client::Connect(int port, const std::string& address) {
  Close();
  reset_ = false;
  received_ = 0;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  if (inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1) {
    errno = EINVAL;
    return false;
  }
  fd_ = socket(AF_INET, SOCK_STREAM, 0);
  if (fd_ < 0) return false;
  if (connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    int err = errno;
    Close();
    errno = err;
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
  const halyard::FullResult r = halyard::MoveFull(
      len, [&](std::size_t done, std::size_t left) { return send(fd_, p + done, left, MSG_NOSIGNAL); });
  if (r.failed && IsReset(errno)) reset_ = true;
  return !r.failed && r.done == len;
}

bool Client::SendHeader(std::uint32_t code, std::uint64_t len) {
  std::uint8_t h[16] = {};
  PutBE32(h, code);
  PutBE64(h + 8, len);
  return Send(h, sizeof h);
}

bool Client::SendLogin(std::uint32_t mode, std::string_view user, std::string_view secret) {
  std::uint8_t b[56] = {};
  PutBE32(b, kAuth);
  PutBE32(b + 16, mode);
  std::memcpy(b + 20, user.data(), std::min<std::size_t>(user.size(), 16));
  std::memcpy(b + 36, secret.data(), std::min<std::size_t>(secret.size(), 20));
  return Send(b, sizeof b);
}

bool Client::ReadExact(void* buf, std::size_t len) {
  auto p = static_cast<char*>(buf);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadLimitMs);
  const halyard::FullResult r = halyard::MoveFull(len, [&](std::size_t done, std::size_t left) -> ssize_t {
    if (!WaitReadable(fd_, deadline)) {
      errno = ETIMEDOUT;
      return -1;
    }
    return recv(fd_, p + done, left, 0);
  });
  received_ += r.done;
  if (r.failed && IsReset(errno)) reset_ = true;
  return !r.failed && r.done == len;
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
  PutBE32(body.data(), flags);
  PutBE32(body.data() + 4, mode);
  std::memcpy(body.data() + 8, path.data(), path.size());
  return SendHeader(kOpen, body.size()) && Send(body.data(), body.size());
}

Response Client::Put(std::uint64_t offset, const std::vector<std::uint8_t>& data) {
  std::size_t sent = 0;
  return Put(offset, data.size(), [&](void* buf, std::size_t len) {
    std::size_t n = std::min(len, data.size() - sent);
    std::memcpy(buf, data.data() + sent, n);
    sent += n;
    return static_cast<ssize_t>(n);
  });
}

bool Client::SendPutHeader(std::uint64_t offset, std::uint64_t length) {
  std::uint8_t h[24] = {};
  PutBE32(h, kPut);
  PutBE64(h + 8, 8 + length);
  PutBE64(h + 16, offset);
  // Header and offset in one send: the server takes each with one receive.
  return Send(h, sizeof h);
}

Response Client::Put(std::uint64_t offset, std::uint64_t length, const Source& source) {
  // A send the server refused (it answers and closes) leaves its reply to read.
  if (!SendPutHeader(offset, length)) return Read(false);
  std::vector<std::uint8_t> chunk(std::min<std::uint64_t>(length, 1u << 20));
  for (std::uint64_t left = length; left > 0;) {
    ssize_t n = source(chunk.data(), std::min<std::uint64_t>(left, chunk.size()));
    if (n <= 0) return {};  // the data ran short: the server waits out its time-out
    if (!Send(chunk.data(), static_cast<std::size_t>(n))) return Read(false);
    left -= static_cast<std::uint64_t>(n);
  }
  return Read(false);
}

Response Client::PutFile(std::uint64_t offset, int fd, std::uint64_t length) {
  if (!SendPutHeader(offset, length)) return Read(false);
  for (std::uint64_t left = length; left > 0;) {
    ssize_t n = sendfile(fd_, fd, nullptr, std::min<std::uint64_t>(left, 1u << 30));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && IsReset(errno)) reset_ = true;
    if (n < 0) return Read(false);
    if (n == 0) return {};  // the file ran short: the server waits out its time-out
    left -= static_cast<std::uint64_t>(n);
  }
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
  PutBE32(b, kCrc);
  PutBE64(b + 8, 16);
  PutBE64(b + 16, offset);
  PutBE64(b + 24, count);
  if (!Send(b, sizeof b)) return {};
  return Read(true);
}

bool Client::SessionWord(std::uint32_t value) {
  std::uint8_t b[4];
  PutBE32(b, value);
  return SendHeader(kSessionWord, sizeof b) && Send(b, sizeof b);
}

Response Client::PathCommand(std::uint32_t code, std::string_view path) {
  if (!SendHeader(code, path.size()) || !Send(path)) return {};
  return Read(true);
}

Response Client::Rename(std::string_view from, std::string_view to) {
  std::vector<std::uint8_t> body(8 + from.size() + 1 + to.size());
  PutBE32(body.data(), static_cast<std::uint32_t>(from.size() + 1));
  std::memcpy(body.data() + 8, from.data(), from.size());
  std::memcpy(body.data() + 8 + from.size() + 1, to.data(), to.size());
  if (!SendHeader(kRename, body.size()) || !Send(body.data(), body.size())) return {};
  return Read(true);
}

Response Client::Quit() {
  if (!SendHeader(kQuit, 0)) return {};
  return Read(false);
}

}  // namespace xfer
