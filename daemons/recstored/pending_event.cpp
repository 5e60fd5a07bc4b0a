#include "pending_event.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "db_file.h"
#include "halyard/bytereader.h"

namespace {

constexpr char kMagic[4] = {'R', 'P', 'E', 'V'};
constexpr std::size_t kHead = 12;
constexpr std::size_t kMaxText = 1 << 16;

}  // namespace

int pending_event_open(pending_event* p, const char* path, std::uint32_t last_number) {
  p->stored.clear();
  p->fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (p->fd < 0) return -1;
  off_t size = db_file_size(p->fd);
  if (size < static_cast<off_t>(kHead)) return 0;
  std::vector<std::uint8_t> file(static_cast<std::size_t>(size < static_cast<off_t>(kHead + kMaxText)
                                                              ? size
                                                              : static_cast<off_t>(kHead + kMaxText)));
  if (db_read_at(p->fd, file.data(), file.size(), 0) != 0) return 0;
  halyard::ByteReader r(file.data(), file.size());
  char magic[4];
  r.bytes(magic, sizeof magic);
  std::uint32_t before = r.be32();
  std::uint32_t len = r.be32();
  const std::uint8_t* text = r.view(len);
  // A record written after the one the file names is that message's.
  if (r.ok() && std::memcmp(magic, kMagic, sizeof magic) == 0 && last_number != before)
    p->stored.assign(text, text + len);
  return 0;
}

int pending_event_begin(pending_event* p, std::uint32_t last_number, const void* text, std::size_t len) {
  if (p->fd < 0) return -1;
  std::vector<std::uint8_t> file(kHead + len);
  std::memcpy(file.data(), kMagic, sizeof kMagic);
  halyard::PutBE32(file.data() + 4, last_number);
  halyard::PutBE32(file.data() + 8, static_cast<std::uint32_t>(len));
  if (len != 0) std::memcpy(file.data() + kHead, text, len);
  return db_write_at(p->fd, file.data(), file.size(), 0);
}

bool pending_event_already_stored(pending_event* p, const void* text, std::size_t len) {
  if (p->stored.empty()) return false;
  bool same = p->stored.size() == len && std::memcmp(p->stored.data(), text, len) == 0;
  p->stored.clear();
  return same;
}

void pending_event_close(pending_event* p) {
  if (p->fd < 0) return;
  // Should this fail, the note names a message already taken off: harmless.
  [[maybe_unused]] int emptied = ftruncate(p->fd, 0);
  close(p->fd);
  p->fd = -1;
}
