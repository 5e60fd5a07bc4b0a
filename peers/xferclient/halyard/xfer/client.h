// A client of vrnxferd's file transfer protocol, written from the wire
// format, as a transfer client on the network speaks it: a 56-byte login
// block, then 16-byte command headers; replies are a 16-byte status,
// answers a 16-byte header and their data. Big-endian throughout.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace xfer {

// Command codes and login modes as a client speaks them.
enum : std::uint32_t {
  kAuth = 0xF001FFFF,
  kVersion = 0xF002FFFF,
  kOpen = 0xF003FFFF,
  kPut = 0xF004FFFF,
  kStat = 0xF005FFFF,
  kDiskSpace = 0xF006FFFF,
  kCrc = 0xF007FFFF,
  kSessionWord = 0xF008FFFF,
  kMkdir = 0xF009FFFF,
  kRemove = 0xF00AFFFF,
  kRename = 0xF00BFFFF,
  kQuit = 0xFFFFFFFF,
};
enum : std::uint32_t { kClear = 0, kHashed = 1 };
enum : std::uint32_t { kCreate = 0x02, kWrite = 0x08, kReadWrite = 0x10, kTrunc = 0x20, kAppend = 0x40 };

// What came back for a command: a status reply (status != 0 or no data
// expected) or an answer with its data.
struct Response {
  bool ok = false;  // a complete reply or answer arrived
  std::int32_t status = 0;
  std::vector<std::uint8_t> data;
};

// Fills buf with up to len bytes of an upload's data; the count, 0 at the
// end, or -1 on failure.
using Source = std::function<ssize_t(void* buf, std::size_t len)>;

class Client {
 public:
  Client() = default;
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Connects to port of the IPv4 address (dotted text); false on failure
  // (errno tells why; EINVAL for an address that does not parse).
  bool Connect(int port, const std::string& address = "127.0.0.1");
  void Close();
  int fd() const { return fd_; }
  // Ends the sending side: the server sees the end of the stream.
  void ShutdownWrite();

  // Raw sends; false when the connection refused them.
  bool Send(const void* data, std::size_t len);
  bool Send(std::string_view bytes) { return Send(bytes.data(), bytes.size()); }
  bool SendHeader(std::uint32_t code, std::uint64_t len);
  // The login block; user and secret are copied into their fields as given
  // (cut to 16 and 20 bytes), so a field may fill its width without a NUL.
  bool SendLogin(std::uint32_t mode, std::string_view user, std::string_view secret);

  // Reads a 16-byte reply; with expectData, a status-0 header is followed
  // by the data length it announces.
  Response Read(bool expectData);
  // True when the server closes the connection within the wait.
  bool WaitClosed(int seconds = 10);
  // True when the connection was reset before a single byte came back.
  bool ResetBeforeAnswer() const { return reset_ && received_ == 0; }

  // Whole commands.
  // Sends the login block and then asks for the version: a live session
  // answers it (and ends), a refused login answers with its status.
  Response LoginCheck(std::uint32_t mode, std::string_view user, std::string_view secret);
  bool Open(std::uint32_t flags, std::uint32_t mode, std::string_view path);
  Response Put(std::uint64_t offset, const std::vector<std::uint8_t>& data);
  // An upload of length bytes taken from source as they are sent.
  Response Put(std::uint64_t offset, std::uint64_t length, const Source& source);
  // An upload of the length bytes of a regular file from its current
  // position, handed from the page cache to the socket without a copy.
  Response PutFile(std::uint64_t offset, int fd, std::uint64_t length);
  Response Stat();
  Response DiskSpace();
  Response Crc(std::uint64_t offset, std::uint64_t count);
  bool SessionWord(std::uint32_t value);
  Response PathCommand(std::uint32_t code, std::string_view path);
  Response Rename(std::string_view from, std::string_view to);
  Response Quit();

 private:
  bool ReadExact(void* buf, std::size_t len);
  bool SendPutHeader(std::uint64_t offset, std::uint64_t length);
  int fd_ = -1;
  bool reset_ = false;         // a send or receive met a reset connection
  std::size_t received_ = 0;   // bytes read from the server
};

// The big-endian word at `at` of an answer's data.
std::uint32_t Word(const std::vector<std::uint8_t>& data, std::size_t at);
std::uint64_t Word64(const std::vector<std::uint8_t>& data, std::size_t at);

// What a status means, in words.
const char* StatusText(std::int32_t status);

}  // namespace xfer
