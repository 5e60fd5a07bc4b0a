#include "myserial.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <new>

serial_handle* serial_create_handle() {
  auto* sh = new (std::nothrow) serial_handle{};
  if (sh == nullptr) return nullptr;
  sh->fd = -1;
  return sh;
}

void serial_delete_handle(serial_handle* sh) { delete sh; }

struct termios serial_line_settings(const struct termios& saved) {
  struct termios t;
  std::memset(&t, 0, sizeof t);
  // 8 data bits, odd parity, one stop bit, receiver on, no modem control.
  t.c_cflag = CS8 | PARENB | PARODD | CREAD | CLOCAL;
  // No ISTRIP: 9-pin data and checksums use bit 7.
  t.c_iflag = IGNBRK | INPCK | IXANY;
  t.c_oflag = 0;
  t.c_lflag = 0;
  t.c_line = saved.c_line;
  // A read returns what has arrived, or nothing after 0.1 s of silence.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 1;
  cfsetispeed(&t, B38400);
  cfsetospeed(&t, B38400);
  return t;
}

int serial_connect(serial_handle* sh, const char* path) {
  std::memset(sh, 0, sizeof *sh);
  sh->fd = open(path, O_RDWR | O_NOCTTY | O_SYNC);
  if (sh->fd < 0) {
    sh->fd = -1;
    return -1;
  }
  tcgetattr(sh->fd, &sh->saved);
  struct termios t = serial_line_settings(sh->saved);
  tcsetattr(sh->fd, TCSANOW, &t);
  fcntl(sh->fd, F_SETFL, 0);
  sh->read_timeout_ms = 60;
  sh->write_timeout_ms = 60;
  return 0;
}

int serial_disconnect(serial_handle* sh) {
  if (sh->fd >= 0) {
    tcsetattr(sh->fd, TCSANOW, &sh->saved);
    close(sh->fd);
  }
  sh->fd = -1;
  return -1;
}

int serial_set_timeout(serial_handle* sh, std::uint32_t read_ms, std::uint32_t write_ms) {
  sh->read_timeout_ms = read_ms;
  sh->write_timeout_ms = write_ms;
  return 0;
}

int serial_flush_input(serial_handle* sh) {
  tcflush(sh->fd, TCIFLUSH);
  return 0;
}

int serial_flush_output(serial_handle* sh) {
  tcflush(sh->fd, TCOFLUSH);
  return 0;
}

ssize_t serial_read(serial_handle* sh, void* buffer, std::size_t size) {
  return read(sh->fd, buffer, size);
}

ssize_t serial_write(serial_handle* sh, const void* data, std::size_t length) {
  return write(sh->fd, data, length);
}

void serial_diagnostic(serial_handle*) {}
