#include "file_utils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Index of the last separator of path, or -1.
long LastSeparator(const char* path) {
  long last = -1;
  for (long i = 0; path[i] != '\0'; ++i) {
    if (IsSeparator(path[i])) last = i;
  }
  return last;
}

// Copies len bytes of src and a NUL into dst, or into a new buffer of
// at least `room` bytes when dst is null.
char* Emit(char* dst, const char* src, std::size_t len, std::size_t room) {
  if (dst == nullptr) {
    dst = static_cast<char*>(std::malloc(room > len ? room : len + 1));
    if (dst == nullptr) return nullptr;
  }
  std::memcpy(dst, src, len);
  dst[len] = '\0';
  return dst;
}

int message_level = 0;

}  // namespace

char* get_directory_from_path(char* dst, std::size_t size, const char* path) {
  long last = LastSeparator(path);
  if (last < 0) return Emit(dst, "", 0, 1);
  long len = last;
  while (len > 0 && IsSeparator(path[len - 1])) --len;
  if (dst != nullptr && len > static_cast<long>(size) - 4) {
    warning_message("Error::get_directory_from_path index_path (%d) > maxchar (%d)\n",
                    static_cast<int>(len), static_cast<int>(size) - 4);
    return nullptr;
  }
  char* out = Emit(dst, path, static_cast<std::size_t>(len), len + 2);
  if (out != nullptr) {
    out[len] = '/';
    out[len + 1] = '\0';
  }
  return out;
}

char* get_filename_from_path(char* dst, std::size_t size, const char* path) {
  long last = LastSeparator(path);
  const char* name = path + last + 1;
  long len = static_cast<long>(std::strlen(name));
  if (dst != nullptr && len > static_cast<long>(size) - 2) {
    if (last < 0) {
      warning_message("Error::get_filename_from_path pathlen (%d) > maxchar (%d)\n",
                      static_cast<int>(len), static_cast<int>(size) - 2);
    } else {
      warning_message("Error::get_filename_from_path result_pathlen (%d) > maxchar (%d)\n",
                      static_cast<int>(len), static_cast<int>(size) - 2);
    }
    return nullptr;
  }
  return Emit(dst, name, static_cast<std::size_t>(len), len + 1);
}

int get_extension_from_path(char* dst, std::size_t size, const char* path) {
  if (dst == nullptr) return -1;
  const char* dot = std::strrchr(path, '.');
  const char* slash = std::strrchr(path, '/');
  const char* text = path;
  if (dot != nullptr && (slash == nullptr || dot > slash)) {
    text = dot + 1;
  } else if (slash != nullptr) {
    text = "";
  }
  long len = static_cast<long>(std::strlen(text));
  if (len > static_cast<long>(size) - 2) {
    if (dot == nullptr) {
      warning_message("Error::get_extension_from_path pathlen(%d) > maxchar (%d)\n",
                      static_cast<int>(len), static_cast<int>(size) - 2);
    } else {
      warning_message("Error::get_extension_from_path result_pathlen(%d) > maxchar (%d)\n",
                      static_cast<int>(len), static_cast<int>(size) - 2);
    }
    return -1;
  }
  Emit(dst, text, static_cast<std::size_t>(len), 0);
  return 0;
}

char* get_absolute_path(char* dst, std::size_t size, const char* dir, const char* name) {
  std::size_t dir_len = std::strlen(dir);
  std::size_t name_len = std::strlen(name);
  std::size_t kept = dir_len;
  while (kept > 0 && dir[kept - 1] == '/') --kept;
  std::size_t joined = kept + (dir_len > 0 ? 1 : 0) + name_len;
  if (dst != nullptr && static_cast<long>(joined) > static_cast<long>(size) - 3) {
    warning_message("Error::get_absolute_path resulting_pathlen (%d) > maxchar (%d)\n",
                    static_cast<int>(joined), static_cast<int>(size) - 3);
    return nullptr;
  }
  if (dst == nullptr) {
    dst = static_cast<char*>(std::malloc(dir_len + name_len + 16));
    if (dst == nullptr) return nullptr;
  }
  std::memcpy(dst, dir, kept);
  std::size_t at = kept;
  if (dir_len > 0) dst[at++] = '/';
  std::memcpy(dst + at, name, name_len);
  dst[at + name_len] = '\0';
  to_forward_slashes(dst);
  return dst;
}

const char* lookup_filename(const char* path) {
  if (path[0] == '\0') return path;
  long last = LastSeparator(path + 1);
  return last < 0 ? path : path + 1 + last + 1;
}

const char* find_extension(const char* path) {
  const char* dot = std::strrchr(path, '.');
  if (dot == nullptr) return nullptr;
  long last = LastSeparator(path);
  return dot - path > last ? dot + 1 : nullptr;
}

void to_forward_slashes(char* path) {
  for (; *path != '\0'; ++path) {
    if (*path == '\\') *path = '/';
  }
}

int count_separators(const char* path) {
  int n = 0;
  for (; path != nullptr && *path != '\0'; ++path) n += IsSeparator(*path);
  return n;
}

int same_file(const char* a, const char* b) {
  struct stat sa {}, sb {};
  if (stat(a, &sa) == 0 && stat(b, &sb) == 0) {
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino ? 0 : -1;
  }
  std::size_t la = std::strlen(a), lb = std::strlen(b);
  while (la > 0 && a[la - 1] == '/') --la;
  while (lb > 0 && b[lb - 1] == '/') --lb;
  return la == lb && std::strncmp(a, b, la) == 0 ? 0 : -1;
}

int test_existing_file(const char* path) {
  struct stat st {};
  return stat(path, &st) == 0 && S_ISREG(st.st_mode) ? 0 : -1;
}

int test_existing_directory(const char* path) {
  struct stat st {};
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode) ? 0 : -1;
}

int test_existing_path(const char* path) {
  struct stat st {};
  return stat(path, &st) == 0 ? 0 : -1;
}

int touch_file(const char* path) {
  int fd = open(path, O_WRONLY | O_CREAT, 0644);
  if (fd < 0) return -1;
  return close(fd) == 0 ? 0 : -1;
}

int make_directory(const char* path, mode_t mode) { return mkdir(path, mode); }
int remove_directory(const char* path) { return rmdir(path); }
int rename_file(const char* to, const char* from) { return std::rename(from, to); }

int copy_file(const char* to, const char* from) {
  int in = open(from, O_RDONLY);
  if (in < 0) return -1;
  struct stat sin {}, sout {};
  // Copying a file onto itself would truncate it before reading it.
  if (fstat(in, &sin) != 0 ||
      (stat(to, &sout) == 0 && sin.st_dev == sout.st_dev && sin.st_ino == sout.st_ino)) {
    close(in);
    return -1;
  }
  int out = open(to, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0) {
    close(in);
    return -1;
  }
  int result = 0;
  char buf[65536];
  for (;;) {
    ssize_t got = read(in, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got < 0) result = -1;
      break;
    }
    for (ssize_t done = 0; done < got && result == 0;) {
      ssize_t put = write(out, buf + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) result = -1;
      else done += put;
    }
    if (result != 0) break;
  }
  close(in);
  if (close(out) != 0) result = -1;
  return result;
}

int move_file(const char* to, const char* from) {
  if (rename_file(to, from) == 0) return 0;
  if (copy_file(to, from) != 0) return -1;
  unlink(from);
  return 0;
}

std::int64_t make_offset64(std::uint32_t high, std::uint32_t low) {
  return static_cast<std::int64_t>((std::uint64_t{high} << 32) | low);
}

char* uuid_to_urn(char* buf, const std::uint8_t u[16]) {
  std::snprintf(buf, 46,
                "urn:uuid:%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                u[0], u[1], u[2], u[3], u[4], u[5], u[6], u[7], u[8], u[9], u[10], u[11], u[12],
                u[13], u[14], u[15]);
  return buf;
}

int uuid_text_valid(const char* text) {
  if (text == nullptr || std::strlen(text) != 36) return -1;
  for (int i = 0; i < 36; ++i) {
    bool dash_place = i == 8 || i == 13 || i == 18 || i == 23;
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (dash_place ? c != '-' : !std::isxdigit(c)) return -1;
  }
  return 0;
}

std::uint8_t* uuid_from_text(std::uint8_t buf[16], const char* text) {
  if (uuid_text_valid(text) != 0) return nullptr;
  auto nibble = [](char c) {
    return static_cast<std::uint8_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
  };
  int byte = 0;
  for (int i = 0; i < 36; i += 2) {
    if (text[i] == '-') ++i;
    buf[byte++] = static_cast<std::uint8_t>(nibble(text[i]) << 4 | nibble(text[i + 1]));
  }
  return buf;
}

void set_message_level(int level) { message_level = level; }
int get_message_level() { return message_level; }

void level_message(int level, const char* fmt, ...) {
  if (level > message_level) return;
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(stderr, fmt, ap);
  va_end(ap);
}

void warning_message(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(stderr, fmt, ap);
  va_end(ap);
}

void fatal_message(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(stderr, fmt, ap);
  va_end(ap);
  std::abort();
}

void assert_message(const char* expression, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: FXASSERT(%s) failed.\n", file, line, expression);
}
