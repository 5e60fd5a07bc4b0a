#include "projconf.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "halyard/bigendian.h"
#include "halyard/bytereader.h"
#include "halyard/fullio.h"

namespace halyard::projconf {

namespace {

// Part of the file format: files are readable only with the same key.
constexpr std::uint8_t kKey[5] = {0x5A, 0xC3, 0x17, 0x8E, 0x61};

constexpr std::size_t kUsernameAt = 8;
constexpr std::size_t kPasswordAt = 72;
constexpr std::size_t kPcfAt = 136;

// Reads exactly n bytes; a file that ends early gives false.
bool ReadExactly(int fd, void* out, std::size_t n) { return ReadFull(fd, out, n) == static_cast<ssize_t>(n); }

template <std::size_t N>
void Noisify(char (&field)[N]) {
  std::size_t used = TextLength(field) + 1;
  if (used < N) _noisify(field, used, N);
}

}  // namespace

void Scramble(std::uint8_t* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) bytes[i] ^= kKey[i % sizeof kKey];
}

void Pack(const projconf_record& r, std::uint8_t (&bytes)[kRecordSize]) {
  PutBE32(bytes, ntohl(r.address));
  PutBE16(bytes + 4, r.port);
  PutBE16(bytes + 6, r.unused);
  std::memcpy(bytes + kUsernameAt, r.username, sizeof r.username);
  std::memcpy(bytes + kPasswordAt, r.password, sizeof r.password);
  std::memcpy(bytes + kPcfAt, r.pcf_filename, sizeof r.pcf_filename);
}

void Unpack(const std::uint8_t (&bytes)[kRecordSize], projconf_record* r) {
  ByteReader in(bytes, sizeof bytes);
  r->address = htonl(in.be32());
  r->port = in.be16();
  r->unused = in.be16();
  in.bytes(r->username, sizeof r->username);
  in.bytes(r->password, sizeof r->password);
  in.bytes(r->pcf_filename, sizeof r->pcf_filename);
}

char* _noisify(char* text, std::size_t used, std::size_t size) {
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  for (std::size_t i = used; i < size; ++i) {
    int a = std::rand();
    int b = std::rand();
    text[i] = static_cast<char>((a ^ b) & 0xFF);
  }
  return text;
}

int _projconf_load_1_0(int fd, projconf_record* record) {
  std::uint8_t bytes[kRecordSize];
  if (!ReadExactly(fd, bytes, sizeof bytes)) return -1;
  std::uint8_t extra;
  if (read(fd, &extra, 1) != 0) return -1;  // exactly one record follows
  Scramble(bytes, sizeof bytes);
  Unpack(bytes, record);
  return 0;
}

int projconf_load(const char* path, projconf_record* record) {
  int fd = open(path, O_RDONLY);
  if (fd < 0) return -1;
  std::uint8_t header[kHeaderSize];
  int result = -1;
  if (ReadExactly(fd, header, sizeof header) && std::memcmp(header, _projconf_magic, 4) == 0) {
    std::memset(record, 0, sizeof *record);
    if (GetBE32(header + 4) == kVersion_1_0) result = _projconf_load_1_0(fd, record);
  }
  close(fd);
  return result;
}

int projconf_create(const char* path, const projconf_record* record) {
  projconf_record work = *record;
  Noisify(work.username);
  Noisify(work.password);
  Noisify(work.pcf_filename);
  std::uint8_t file[kHeaderSize + kRecordSize];
  std::memcpy(file, _projconf_magic, 4);
  PutBE32(file + 4, kVersion_1_0);
  std::uint8_t body[kRecordSize];
  Pack(work, body);
  Scramble(body, sizeof body);
  std::memcpy(file + kHeaderSize, body, sizeof body);

  // A new file beside the old one, renamed over it once complete.
  std::string temp = std::string(path) + ".XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) return -1;
  bool ok = fchmod(fd, 0600) == 0 && WriteFull(fd, file, sizeof file) && fsync(fd) == 0;
  int saved = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (ok && rename(temp.c_str(), path) != 0) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    unlink(temp.c_str());
    errno = saved;
    return -1;
  }
  return 0;
}

}  // namespace halyard::projconf
