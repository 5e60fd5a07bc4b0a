// The projector configuration file: "VRNI", format version, and the
// configuration record combined with a fixed 5-byte key. The combination is
// the file format, not encryption: anyone with the key reads the password.
#pragma once

#include <cstddef>
#include <cstdint>

namespace halyard::projconf {

inline constexpr const char* kConfigPath = "/varnholt/etc/0/projconf.bin";
inline constexpr char _projconf_magic[4] = {'V', 'R', 'N', 'I'};
inline constexpr std::uint32_t kVersion_1_0 = 0x00010000;
inline constexpr std::size_t kHeaderSize = 8;
inline constexpr std::size_t kRecordSize = 1160;

// Texts end with a zero inside their field, except one that fills it.
struct projconf_record {
  std::uint32_t address;  // IPv4, network byte order; 0 = not configured
  std::uint16_t port;
  std::uint16_t unused;
  char username[64];
  char password[64];
  char pcf_filename[1024];
};
static_assert(sizeof(projconf_record) == kRecordSize);

// 0, or -1 (errno set where a call failed). A wrong magic leaves the record
// as it was; any later failure leaves it cleared.
int projconf_load(const char* path, projconf_record* record);
int _projconf_load_1_0(int fd, projconf_record* record);

// Writes the file from the record (filler after each text); 0 or -1 with
// errno. The file is replaced whole, so a failed write keeps the old one.
int projconf_create(const char* path, const projconf_record* record);

// Fills text[used..size) with bytes from a freshly seeded generator.
char* _noisify(char* text, std::size_t used, std::size_t size);

// The record in its file order (big-endian port), and back.
void Pack(const projconf_record& record, std::uint8_t (&bytes)[kRecordSize]);
void Unpack(const std::uint8_t (&bytes)[kRecordSize], projconf_record* record);
// Combines the bytes with the format's key; its own inverse.
void Scramble(std::uint8_t* bytes, std::size_t size);

// Length of a text in its field.
template <std::size_t N>
std::size_t TextLength(const char (&field)[N]) {
  std::size_t n = 0;
  while (n < N && field[n] != '\0') ++n;
  return n;
}

}  // namespace halyard::projconf
